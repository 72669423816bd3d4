#pragma once

#include "ui/Keyed.h"
#include "ui/ListRow.h"
#include "ui/Readable.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class Label;
class QVBoxLayout;
class RowWalk;

// A rounded block of rows on the tile background, a hairline between neighbours (none above
// the first or below the last), or only the empty text when there are no rows. Rows are kept
// by identity. The rows are one stop whose rows the arrows walk (RowWalk).
//
//     list->setListRows({{u"nginx"_s, ListRow::build(Level::ok, u"nginx"_s, {}, {})}, ...});
//     list->setRows(keys, make, update);   // rows of another kind
class GroupedList : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit GroupedList(const QString& empty = {}, QWidget* parent = nullptr);
    void setEmptyText(const QString& empty);

    void setRows(const QStringList& keys, const std::function<QWidget*(qsizetype)>& make,
                 const std::function<void(QWidget*, qsizetype)>& refresh);
    void setListRows(const QList<std::pair<QString, ListRow::Model>>& rows);
    const QList<QWidget*>& rows() const { return shown; }
    RowWalk* walk() const { return walker; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* column;
    Label* emptyText;
    KeyedWidgets keyed;
    QList<QWidget*> shown;
    RowWalk* walker;
};
