/*
 * Builds the bots page once and then updates it in place from models. Tiles run across the top;
 * below them a split holds the bot column on the left and the scripts card on the right. The
 * constructor that takes a Store builds the page through the other one, then has each update go
 * through build and setModel, so both ways of using the page share one display path.
 */
#include "tabs/BotsTab.h"

#include "tabs/BotCard.h"
#include "tabs/ScriptsCard.h"
#include "tabs/KeyedRows.h"
#include "ui/CardGrid.h"
#include "ui/Label.h"
#include "ui/SplitColumns.h"
#include "ui/ThemeFont.h"
#include "ui/TileRow.h"

#include <QGraphicsOpacityEffect>
#include "store/Store.h"

#include <QVBoxLayout>

BotsTab::BotsTab(ViewEnv env, QWidget* parent)
    : QWidget(parent), waiting(new Card(false, 22)),
      waitingText(new Label({}, ThemeFont::system(13), {ColorRole::muted})),
      bots(new CardGrid(3, env)), scripts(new ScriptsCard(env)), wide(env.wide)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(tiles.make());
    // setModel reads this effect back from the row to dim the tiles, so it must be in place before
    // the first model arrives.
    tiles.row()->setGraphicsEffect(new QGraphicsOpacityEffect(tiles.row()));

    waiting->body()->addWidget(waitingText);
    auto* left = new QWidget;
    auto* stack = new QVBoxLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(waiting);
    stack->addWidget(bots, 1);
    stack->addStretch(0);
    // The same shares as in BotsModel::build, so the split starts at the ratio the first model
    // will set for this width.
    split = new SplitColumns(wide ? 0.68 : 0.58, left, scripts, env);
    column->addWidget(split, 1);
}

void BotsTab::setModel(const BotsModel::Model& model)
{
    tiles.set(model.tiles);
    split->setRatio(model.ratio);
    static_cast<QGraphicsOpacityEffect*>(tiles.row()->graphicsEffect())->setOpacity(model.dim ? 0.7 : 1);
    // The notice card and the grid share one column, and exactly one of them is visible after each
    // model.
    const bool none = model.bots.isEmpty();
    waitingText->setText(model.botsEmpty);
    waiting->setVisible(none);
    bots->setVisible(!none);
    // Cells are matched by key. The cast in the update step holds because the factory beside it
    // makes nothing but BotCards.
    bots->setCells(
        TabParts::keysOf(model.bots), [](qsizetype) { return new BotCard; },
        [&](QWidget* w, qsizetype i) { static_cast<BotCard*>(w)->setModel(model.bots[i], model.dim); });
    scripts->setModel(model.scripts, model.scriptsNotice);
}

BotsModel::Model BotsTab::build(const Store& store, bool wide, const QDateTime& now)
{
    const ModuleExtras& extras = store.extras();
    return BotsModel::build(store.fleet(), store.fleetStale(),
                            store.config() ? &*store.config() : nullptr, store.vpsError(),
                            extras.botLogs, extras.scripts, store.issues(), wide, now);
}

BotsTab::BotsTab(Store& store, ViewEnv env, QWidget* parent) : BotsTab(env, parent)
{
    // The callback holds the store by reference, so the store must outlive the updates. `wide` is
    // the value the page was constructed with.
    TabParts::follow(store, this, [this, &store] { setModel(build(store, wide, store.now())); });
}
