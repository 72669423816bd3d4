#pragma once

#include "store/Store.h"
#include "tabs/KeyedRows.h"
#include "tabs/TabModels.h"
#include "ui/GroupedList.h"
#include "ui/ListRow.h"
#include "ui/Meter.h"
#include "ui/StatTile.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <QFont>
#include <QMargins>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class CardTitle;
class FeedEmpty;
class InnerScroll;
class QPainter;
class QWidget;
class TileRow;

// How the tab pages hand their models to the kit's components, and the little painting the
// rows of several cards share.
namespace TabParts {

StatTile::Model tile(const TileModel& model);
ListRow::Model row(const RowModel& model);
Meter::Model meter(const MeterModel& model);
// Rows of a GroupedList by identity; a repeated identity gets "#2", "#3".
QList<std::pair<QString, ListRow::Model>> listRows(const QList<std::pair<QString, RowModel>>& rows);

// The identities of records that carry an `id`, each once (a repeat gets "#2", "#3").
template <class Row> QStringList keysOf(const QList<Row>& rows)
{
    QStringList ids;
    for (const Row& row : rows)
        ids.append(row.id);
    return uniqueKeys(ids);
}

// One `RowWidget` per row in `list`, kept by identity and given its row.
template <class RowWidget, class Row> void setRows(GroupedList* list, const QList<Row>& rows)
{
    list->setRows(
        keysOf(rows), [](qsizetype) { return new RowWidget; },
        [&rows](QWidget* w, qsizetype i) { static_cast<RowWidget*>(w)->setModel(rows[i]); });
}

// A TileRow with one StatTile per model, made on first use and updated in place after.
class Tiles {
public:
    TileRow* row() const { return strip; }
    TileRow* make();
    void set(const QList<TileModel>& models);

private:
    TileRow* strip = nullptr;
    QList<StatTile*> tiles;
};

// A card of one list: title, optional column header, then the list in an inner scroll, or
// the feed notice and empty space while the feed supplies nothing. Fills its column.
class ListCard : public Card {
public:
    ListCard(const ViewEnv& env, const QString& icon, const QString& title,
             QWidget* header = nullptr, QWidget* parent = nullptr);
    CardTitle* title() const { return heading; }
    GroupedList* list() const { return rows; }
    QWidget* header() const { return top; }
    // The notice in place of the list (and the header) when set.
    void setNotice(const std::optional<FeedNotice>& notice);

private:
    CardTitle* heading;
    QWidget* top;
    InnerScroll* scroll;
    GroupedList* rows;
    FeedEmpty* empty = nullptr;
    QWidget* filler;
};

// Calls `refresh` now and after every change the Store announces of `fields` (any, without
// them), for as long as `page` lives. A page out of sight (its window closed) is not rebuilt:
// what changed meanwhile waits until the page is shown again.
void follow(Store& store, QWidget* page, const std::function<void()>& refresh,
            Store::Fields fields = ~Store::Fields());
// The same, with the fields that changed (all of `fields` the first time).
void follow(Store& store, QWidget* page, const std::function<void(Store::Fields)>& refresh,
            Store::Fields fields);

// `content` inside a box that adds `margins` around it.
QWidget* padded(QWidget* content, const QMargins& margins);

// One line of text with its baseline at `baseline`, cut with "…" to `width`; returns the width
// drawn. Right-aligned texts end at x + width.
double textAt(QPainter& p, double x, double baseline, double width, const QString& text,
              const QFont& font, Tint tint, Qt::Alignment alignment = Qt::AlignLeft);
double ascent(const QFont& font);
double descent(const QFont& font);

} // namespace TabParts
