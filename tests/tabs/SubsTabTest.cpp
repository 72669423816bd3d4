#include "tabs/SubsTab.h"

#include "PageShots.h"
#include "store/Store.h"
#include "support/TestSupport.h"
#include "ui/StatTile.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SubsTab, FollowsTheDemoStore)
{
    TempHome home;
    Store store;
    store.loadDemo();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    SubsTab page(store, ViewEnv{true, true});
    QList<StatTile*> tiles; // StatTile has no meta-object of its own: findChildren would take any widget
    for (QWidget* w : page.findChildren<QWidget*>())
        if (auto* tile = dynamic_cast<StatTile*>(w))
            tiles << tile;
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->model().title, u"В месяц"_s);
    EXPECT_NE(tiles[0]->model().value, u"—"_s);

    for (const auto& shot : PageShots::renderAll(u"subs"_s, [&](ViewEnv env) {
             return new SubsTab(store, env);
         }))
        EXPECT_FALSE(shot.image.isNull());
}
