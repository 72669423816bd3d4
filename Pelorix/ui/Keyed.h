#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Child widgets kept by the identity of what they show (an issue key, a host, a unit), so a
// new sample updates rows in place and never resets a hover or a scroll position.
//
//     rows.sync(keys, [&](qsizetype i) { return new ListRow; },
//               [&](QWidget* w, qsizetype i) { static_cast<ListRow*>(w)->setModel(models[i]); });
//
// `sync` returns the widgets in the order of `keys`; the caller puts them into its layout.
// Widgets of keys no longer listed are deleted. Keys must be unique.
class KeyedWidgets {
public:
    QList<QWidget*> sync(const QStringList& keys, const std::function<QWidget*(qsizetype)>& make,
                         const std::function<void(QWidget*, qsizetype)>& update)
    {
        QHash<QString, QPointer<QWidget>> next;
        QList<QWidget*> ordered;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QPointer<QWidget> w = byKey.take(keys[i]);
            if (!w)
                w = make(i);
            update(w, i);
            next.insert(keys[i], w);
            ordered << w;
        }
        for (const QPointer<QWidget>& stale : std::as_const(byKey))
            if (stale) {
                stale->hide();
                stale->deleteLater();
            }
        byKey = std::move(next);
        return ordered;
    }

    qsizetype size() const { return byKey.size(); }

private:
    QHash<QString, QPointer<QWidget>> byKey;
};
