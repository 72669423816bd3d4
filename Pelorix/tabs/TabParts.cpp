/*
 * Turns the tab pages' plain models into the build calls of the kit's components and holds pieces
 * the pages share: a tile strip, a list card and the subscription that reruns a page's refresh.
 * The strip must be made before it is set, since set adds tiles to the widget that make creates. A
 * subscription is an object owned by its page; it gathers the changes that arrive while the page
 * is hidden and hands them over in one call at the next show event. The text helpers place a line
 * by its baseline rather than by its top.
 */
#include "tabs/TabParts.h"

#include "ui/Draw.h"
#include "store/Store.h"
#include "tabs/KeyedRows.h"
#include "ui/CardTitle.h"
#include "ui/FeedEmpty.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/TileRow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace TabParts {

StatTile::Model tile(const TileModel& model)
{
    // An empty icon string goes to the kit as no icon, not as an icon with an empty name.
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
    // The keys are made for the whole list in one go, because a repeat shows only against the ids
    // before it: a, b, a become a, b, a#2. They stay in row order, so keys[i] belongs to rows[i].
    const QStringList keys = uniqueKeys(ids);
    QList<std::pair<QString, ListRow::Model>> out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out.append({keys[i], row(rows[i].second)});
    return out;
}

TileRow* Tiles::make()
{
    // The strip has no parent yet; the caller puts it into a layout, which gives it an owner.
    strip = new TileRow;
    return strip;
}

void Tiles::set(const QList<TileModel>& models)
{
    // The strip only grows: a first call with 4 models makes four tiles, and later calls with 4
    // reuse them.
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
    // scroll is declared ahead of rows, so a member initializer would hand it an unset pointer;
    // here in the body rows exists.
    scroll = new InnerScroll(env, rows);
    body()->addWidget(scroll, 1);
    // The filler and the scroll have the same stretch and are never visible together, so the card
    // fills its column in either state.
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    filler->hide();
    body()->addWidget(filler, 1);
}

void ListCard::setNotice(const std::optional<FeedNotice>& notice)
{
    // Made at the first notice and put ahead of the filler, which keeps it at the top of the free
    // space; later calls only show or hide it.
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

namespace {

// Runs a page's refresh for the Store's changes while the page is in sight, and once for the
// changes it missed when it comes back into sight.
class Follower : public QObject {
public:
    // The page is the parent, so the follower is deleted with it, and the connection ends then
    // because the follower is its context object.
    Follower(Store& store, QWidget* page, std::function<void(Store::Fields)> refresh,
             Store::Fields fields)
        : QObject(page), page(page), refresh(std::move(refresh))
    {
        connect(&store, &Store::changed, this, [this, fields](Store::Fields changed) {
            // Fields outside the followed set are dropped first, so a change of those alone
            // neither refreshes the page nor counts as missed.
            changed &= fields;
            if (!changed)
                return;
            if (outOfSight())
                missed |= changed;
            else
                this->refresh(changed);
        });
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // missed is emptied before the call, so a show event raised during the refresh finds
        // nothing left to run.
        if (watched == page && event->type() == QEvent::Show && missed)
            refresh(std::exchange(missed, {}));
        return false;
    }

private:
    // Hidden once shown: its window closed. A page not shown yet (one of the pictures' before
    // its shot) follows every change.
    bool outOfSight() const
    {
        // isVisible is false both for a closed page and for one never shown; the window's
        // attribute, set by Qt at an explicit show or hide, tells the two apart.
        return !page->isVisible() && page->window()->testAttribute(Qt::WA_WState_ExplicitShowHide);
    }

    QWidget* page;
    std::function<void(Store::Fields)> refresh;
    Store::Fields missed;
};

} // namespace

void follow(Store& store, QWidget* page, const std::function<void(Store::Fields)>& refresh,
            Store::Fields fields)
{
    // No pointer is kept, as the page owns the object. The first refresh below runs whether or not
    // the page is visible.
    new Follower(store, page, refresh, fields);
    refresh(fields);
}

void follow(Store& store, QWidget* page, const std::function<void()>& refresh, Store::Fields fields)
{
    follow(
        store, page, [refresh](Store::Fields) { refresh(); }, fields);
}

QWidget* padded(QWidget* content, const QMargins& margins)
{
    // Adding content to the layout makes the box its parent, so the two are deleted together.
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
    // Draw::text takes a rectangle, so the baseline is turned into a top edge: baseline 20 with an
    // ascent of 12 starts it at 8. AlignTop is needed for the text to land back on that baseline.
    const QFontMetricsF fm(font);
    return Draw::text(p, QRectF(x, baseline - fm.ascent(), width, fm.height()), text, font,
                      Palette::color(tint), alignment | Qt::AlignTop);
}

} // namespace TabParts
