/*
 * Builds the subscriptions page over a Store and checks the text it shows, the pictures it renders
 * and the accounts it reads. A TempHome comes before the Store, and the demonstration is loaded
 * before the page is built, so the page is judged on known values. The second test puts the same
 * accounts file under an ordinary Store and a demonstration one and compares the counts.
 */
#include "tabs/SubsTab.h"

#include "PageShots.h"
#include "tabs/AntigravityAccountsCard.h"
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
    // Lets work queued by the loading run before the page is built; 5 ms caps a pass, so the wait
    // stays short.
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
    // A reader hears every tile, the cards and the demonstration's payments.
    QStringList shown{u"Подписки и сроки"_s, u"Лимиты ИИ"_s, u"Хостинг"_s, u"Домен"_s, u"Claude"_s};
    for (const StatTile* tile : tiles)
        shown << tile->model().title << tile->model().value << tile->model().sub;
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) { return new SubsTab(store, env); }),
                           shown);
}

// Over the demonstration data the accounts card reads none of the tool's files.
TEST(SubsTab, TheDemonstrationReadsNoAccounts)
{
    TempHome home;
    // One account is on disk in both rounds, so a count of 0 comes from the demonstration and not
    // from a missing file.
    home.write(u".antigravity_tools/accounts.json"_s,
               R"({"version":3,"accounts":[{"id":"6f1d2c3b-4a59-4e8f-9d0c-1b2a3f4e5d6c",)"
               R"("email":"ann@example.com"}]})");
    for (const bool demo : {false, true}) {
        Store store;
        if (demo)
            store.loadDemo();
        SubsTab page(store, ViewEnv{true, false});
        auto* card = page.findChild<AntigravityAccountsCard*>();
        ASSERT_NE(card, nullptr);
        bool loaded = false;
        // Connected before load(), so the signal is caught even if it is emitted during that call.
        QObject::connect(card, &AntigravityAccountsCard::loaded, [&] { loaded = true; });
        card->load();
        ASSERT_TRUE(spinUntil([&] { return loaded; }));
        EXPECT_EQ(card->accounts().size(), demo ? 0 : 1) << demo;
    }
}
