#include "tabs/TabParts.h"

#include "ui/Draw.h"
#include "store/Store.h"
#include "tabs/KeyedRows.h"
#include "ui/CardTitle.h"
#include "ui/FeedEmpty.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/TileRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace TabParts {

StatTile::Model tile(const TileModel& model)
{
    return StatTile::build(model.title, model.value, model.sub, model.level,
                           model.icon.isEmpty() ? std::nullopt : std::optional(model.icon));
}

ListRow::Model row(const RowModel& model)
{
    return ListRow::build(model.level, model.title, model.subtitle, model.value);
}

Meter::Model meter(const MeterModel& model)
{
    return Meter::build(model.label, model.value, model.text, model.warnAt, model.level);
}

QList<std::pair<QString, ListRow::Model>> listRows(const QList<std::pair<QString, RowModel>>& rows)
{
    QStringList ids;
    for (const auto& [id, row] : rows)
        ids.append(id);
    const QStringList keys = uniqueKeys(ids);
    QList<std::pair<QString, ListRow::Model>> out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out.append({keys[i], row(rows[i].second)});
    return out;
}

TileRow* Tiles::make()
{
    strip = new TileRow;
    return strip;
}

void Tiles::set(const QList<TileModel>& models)
{
    while (tiles.size() < models.size()) {
        tiles.append(new StatTile);
        strip->addTile(tiles.last());
    }
    for (qsizetype i = 0; i < models.size(); ++i)
        tiles[i]->setModel(tile(models[i]));
}

ListCard::ListCard(const ViewEnv& env, const QString& icon, const QString& title,
                   QWidget* header, QWidget* parent)
    : Card(true, 22, parent), heading(new CardTitle(icon, title, {})), top(header),
      rows(new GroupedList), filler(new QWidget)
{
    body()->addWidget(heading);
    if (header)
        body()->addWidget(header);
    scroll = new InnerScroll(env, rows);
    body()->addWidget(scroll, 1);
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    filler->hide();
    body()->addWidget(filler, 1);
}

void ListCard::setNotice(const std::optional<FeedNotice>& notice)
{
    if (notice && !empty) {
        empty = new FeedEmpty(notice->what, notice->feed);
        body()->insertWidget(body()->indexOf(filler), empty);
    }
    if (empty)
        empty->setVisible(notice.has_value());
    filler->setVisible(notice.has_value());
    scroll->setVisible(!notice);
    if (top)
        top->setVisible(!notice);
}

void follow(Store& store, QWidget* page, const std::function<void()>& refresh)
{
    QObject::connect(&store, &Store::changed, page, [refresh] { refresh(); });
    refresh();
}

QWidget* padded(QWidget* content, const QMargins& margins)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(content);
    return box;
}

double ascent(const QFont& font)
{
    return QFontMetricsF(font).ascent();
}

double descent(const QFont& font)
{
    return QFontMetricsF(font).descent();
}

double textAt(QPainter& p, double x, double baseline, double width, const QString& text,
              const QFont& font, Tint tint, Qt::Alignment alignment)
{
    const QFontMetricsF fm(font);
    return Draw::text(p, QRectF(x, baseline - fm.ascent(), width, fm.height()), text, font,
                      Palette::color(tint), alignment | Qt::AlignTop);
}

} // namespace TabParts
