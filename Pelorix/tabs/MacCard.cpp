#include "tabs/MacCard.h"
#include "tabs/KeyedRows.h"

#include "tabs/MacCardParts.h"
#include "ui/CardTitle.h"
#include "ui/InnerScroll.h"
#include "ui/Label.h"
#include "ui/Palette.h"
#include "ui/RowWalk.h"
#include "ui/Sparkline.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A tile of the bottom row: caption, figure in its level colour, one line of detail. It reads
// as a StatTile does, named by its caption.
Tile* makeTile(QList<Label*>& titles, QList<Label*>& values, QList<Label*>& subs)
{
    auto* tile = new Tile(16, 14);
    tile->body()->setSpacing(3);
    auto* t = new Label({}, ThemeFont::system(11.5, QFont::DemiBold), {ColorRole::muted});
    auto* v = new Label({}, ThemeFont::mono(21, QFont::Bold));
    auto* s = new Label({}, ThemeFont::system(11.5), {ColorRole::secondary});
    tile->body()->addWidget(t);
    tile->body()->addWidget(v);
    tile->body()->addWidget(s);
    Readable::hideFromReaders(t);
    titles << t;
    values << v;
    subs << s;
    return tile;
}

} // namespace

MacCard::MacCard(ViewEnv env, QWidget* parent) : Card(true, 22, parent)
{
    title = new CardTitle(u"laptopcomputer"_s, u"MacBook"_s, {});
    body()->addWidget(title);
    waiting = new Label(u"Собираю данные…"_s, ThemeFont::system(13), {ColorRole::muted});
    body()->addWidget(waiting);

    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Memory: figures, bar, legend and the day's history, 12 apart.
    auto* memory = new QVBoxLayout;
    memory->setSpacing(12);
    figures = new MacFigures;
    bar = new MemoryBar;
    legend = new MemoryLegend;
    history = new Sparkline;
    memory->addWidget(figures);
    memory->addWidget(bar);
    memory->addWidget(legend, 0, Qt::AlignLeft);
    memory->addWidget(history);
    column->addLayout(memory);
    column->addSpacing(14);

    // Applications: the head stays, the rows scroll.
    column->addWidget(new AppListHeader);
    auto* list = new QWidget;
    // The rows stand from the top: an application more or fewer at the end repaints the room
    // it takes or leaves, not the rows above it.
    list->setAttribute(Qt::WA_StaticContents);
    appLayout = new QVBoxLayout(list);
    appLayout->setContentsMargins(0, 0, 0, 0);
    // A row more makes the list as tall as its rows at once: laid out at its old height first,
    // every row would be squeezed and moved, and the whole list repainted twice.
    appLayout->setSizeConstraint(QLayout::SetMinimumSize);
    appLayout->setSpacing(3);
    appLayout->addStretch();
    // The ring of a row goes round its share bar, a point past it on either side.
    appWalk = new RowWalk(list, [this] { return appOrder; }, {{2, 1, 2, 1}, 12});
    // Its title is painted in the header row above it, not a heading of its own.
    Readable::nameList(list, AppListHeader::title());
    scroll = new InnerScroll(env, list);
    column->addWidget(scroll, 1);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        bottomTiles << makeTile(tileTitles, tileValues, tileSubs);
        tiles->addWidget(bottomTiles.last(), 1);
    }
    column->addSpacing(18);
    column->addLayout(tiles);

    body()->addWidget(content, 1);
    body()->addStretch(); // keeps the waiting text at the top
    content->hide();
}

void MacCard::setModel(const MacCardModel& model)
{
    if (model == current)
        return;
    current = model;
    title->setTrailing(model.trailing);
    waiting->setVisible(model.waiting);
    content->setVisible(!model.waiting);
    if (model.waiting)
        return;
    figures->setModel(model.used, model.total, model.stats);
    bar->setParts(model.parts, model.usedBytes);
    bar->setUsed(model.used + u' ' + model.total, model.usedShare);
    legend->setParts(model.parts);
    history->setModel(
        {model.memory.label, model.memory.values, model.memory.minSpan, model.memory.unit});

    QStringList keys;
    for (const auto& app : model.apps)
        keys << app.name;
    const QList<QWidget*> rows = apps.sync(
        uniqueKeys(keys), [](qsizetype) { return new AppRow; },
        [&](QWidget* w, qsizetype i) { static_cast<AppRow*>(w)->setModel(model.apps[i], i == 0); });
    // Only rows out of place are placed again: re-placing every row, even where it stands,
    // would make the layout place and repaint them all.
    if (rows != appOrder) {
        for (QWidget* w : std::as_const(appOrder))
            if (!rows.contains(w))
                appLayout->removeWidget(w);
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (appLayout->indexOf(rows[i]) != i) {
                appLayout->removeWidget(rows[i]);
                appLayout->insertWidget(int(i), rows[i]);
            }
        appOrder = rows;
        appWalk->refresh();
    }

    for (qsizetype i = 0; i < model.tiles.size() && i < tileTitles.size(); ++i) {
        const TileModel& t = model.tiles[i];
        tileTitles[i]->setText(t.title);
        bottomTiles[i]->setName(t.title);
        tileValues[i]->setText(t.value);
        tileValues[i]->setTint({Palette::levelRole(t.level)});
        tileSubs[i]->setText(t.sub);
    }
}
