#pragma once

#include <QBoxLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

// Row identities for KeyedWidgets, which needs each once: a repeated name gets "#2", "#3".
inline QStringList uniqueKeys(const QStringList& names)
{
    QStringList keys;
    for (const QString& name : names) {
        QString key = name;
        for (int n = 2; keys.contains(key); ++n)
            key = name + u'#' + QString::number(n);
        keys << key;
    }
    return keys;
}

// Puts the kept rows into `layout` in the order given.
inline void placeInOrder(QBoxLayout* layout, const QList<QWidget*>& rows)
{
    for (QWidget* w : rows)
        layout->removeWidget(w);
    for (QWidget* w : rows) {
        layout->addWidget(w);
        w->show();
    }
}
