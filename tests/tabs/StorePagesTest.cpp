#include "tabs/AgentsTab.h"
#include "tabs/BotsTab.h"
#include "tabs/DisksTab.h"
#include "tabs/MailTab.h"
#include "tabs/RoutersTab.h"
#include "tabs/ServersTab.h"
#include "tabs/SitesTab.h"
#include "tabs/SitesTable.h"
#include "tabs/VPNTab.h"
#include "tabs/VPSCard.h"

#include "PageShots.h"
#include "config/DashboardTab.h"
#include "platform/MinuteClock.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/Header.h"
#include "support/TestSupport.h"
#include "ui/GroupedList.h"
#include "ui/Label.h"
#include "ui/Surfaces.h"
#include "ui/StatTile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Lets the queued work and the Store's coalesced `changed` run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A Store of the demonstration values in a home of its own.
class DemoStore : public testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<Store>();
        store->loadDemo();
        settle();
    }
    void TearDown() override { store.reset(); }

    TempHome home;
    std::unique_ptr<Store> store;
};

} // namespace

// Each page built on the Store shows the demonstration: its tiles and the records of its lists,
// as a reader hears them.
TEST_F(DemoStore, RendersTheSixPages)
{
    struct Page {
        QString name;
        std::function<QWidget*(ViewEnv)> make;
        QStringList shown;
    };
    const Page pages[] = {
        {u"store-sites"_s, [&](ViewEnv env) { return new SitesTab(*store, env); },
         {u"Работают"_s, u"Сайты"_s, u"shop.example.org"_s, u"status.example.org"_s}},
        {u"store-mail"_s, [&](ViewEnv env) { return new MailTab(*store, env); },
         {u"Почтовый сервер"_s, u"mail.example.net"_s, u"hello@example.org"_s, u"Веб-почта"_s}},
        {u"store-routers"_s, [&](ViewEnv env) { return new RoutersTab(*store, env); },
         {u"Домашняя сеть"_s, u"Дача"_s, u"MacBook Air"_s, u"Приставка"_s}},
        {u"store-disks"_s, [&](ViewEnv env) { return new DisksTab(*store, env); },
         {u"Тома Mac"_s, u"Внешний диск"_s, u"Основной сервер"_s, u"Виртуальные машины"_s}},
        {u"store-bots"_s, [&](ViewEnv env) { return new BotsTab(*store, env); },
         {u"Ботов в сети"_s, u"Бот-календарь"_s, u"demo-notes"_s, u"Ночной бэкап"_s}},
        {u"store-agents"_s, [&](ViewEnv env) { return new AgentsTab(*store, env); },
         {u"Агентов"_s, u"Поток данных"_s, u"Менеджер"_s, u"Дизайнер"_s}},
    };
    for (const auto& [name, make, shown] : pages) {
        SCOPED_TRACE(name.toStdString());
        for (const auto& shot : PageShots::renderAll(name, make))
            EXPECT_FALSE(shot.image.isNull());
        const QStringList heard = PageShots::heard(make);
        PageShots::expectHeard(heard, shown);
        // Every tile's caption and figure too.
        std::unique_ptr<QWidget> page(make(ViewEnv{true, true}));
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* tile = dynamic_cast<StatTile*>(w))
                PageShots::expectHeard(heard, {tile->model().title, tile->model().value});
    }
}

// Live, the lists scroll inside their cards; in a short window the thumb shows.
TEST_F(DemoStore, LivePagesScrollInsideTheirCards)
{
    const ViewEnv live{true, false};
    QWidget* pages[] = {new SitesTab(*store, live), new MailTab(*store, live),
                        new RoutersTab(*store, live), new DisksTab(*store, live),
                        new BotsTab(*store, live), new AgentsTab(*store, live)};
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    int i = 0;
    for (QWidget* page : pages) {
        const QImage image = PageShots::render(page, QSize(1600, 560));
        ASSERT_FALSE(image.isNull());
        if (!dir.isEmpty())
            image.save(dir + u"/live-"_s + QString::number(i++) + u".png"_s);
    }
}

// Ages count against the Store's clock, so a fixed clock holds for the pages too.
TEST(StoreClock, PagesCountAgesAgainstTheStoresClock)
{
    TempHome home;
    Store::Services services = Store::Services::live();
    const QDateTime fixed(QDate(2026, 3, 10), QTime(12, 0));
    services.now = [fixed] { return fixed; };
    Store store(services);
    store.loadDemo();
    RoutersTab page(store, ViewEnv{true, true});
    const auto& rows = page.model().devices.rows;
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().seen, u"был 5 ч назад"_s); // the console, seen 5 h before the clock
}

// At midnight the hosting words change on the same turn of the minute clock as the header's
// time, both counted against the Store's clock.
TEST(StoreClock, TheHostingWordsTurnWithTheHeadersClock)
{
    TempHome home;
    Store::Services services = Store::Services::live();
    QDateTime clock(QDate(2026, 3, 10), QTime(23, 59, 58));
    services.now = [&clock] { return clock; };
    Store store(services);
    store.loadDemo();
    ModuleExtras extras = store.extras();
    HostingAccount hosting;
    hosting.name = u"beget"_s;
    hosting.provider = u"Beget"_s;
    hosting.plan = u"Blog"_s;
    hosting.paidUntil = QDateTime(QDate(2026, 3, 11), QTime(0, 20));
    extras.hostings = {hosting};
    store.applyExtras(extras);
    settle();
    Header header(store, UserDefaults::shared());
    ServersTab page(store, ViewEnv{true, true});
    const auto shows = [&page](const QString& text) {
        for (const QWidget* w : page.findChildren<QWidget*>())
            if (const auto* label = dynamic_cast<const Label*>(w); label && label->text() == text)
                return true;
        return false;
    };
    EXPECT_EQ(header.clock()->text(), u"23:59"_s);
    EXPECT_TRUE(shows(u"оплачен до завтра"_s));

    clock = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0, 5));
    emit MinuteClock::shared().turned();
    EXPECT_EQ(header.clock()->text(), u"00:00"_s);
    EXPECT_TRUE(shows(u"оплачен до сегодня"_s)) << "no wait for the next sample";
    EXPECT_FALSE(shows(u"оплачен до завтра"_s));
}

// A page whose window was closed is not rebuilt for the Store's changes; shown again, it shows
// the latest of them at once.
TEST_F(DemoStore, AClosedWindowsPageCatchesUpWhenShown)
{
    SitesTab page(*store, ViewEnv{true, false});
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1200, 700);
    page.show();
    settle();
    page.hide();
    GroupedList* list = page.sitesTable()->list();
    const auto response = [&](int i) {
        return static_cast<SiteRow*>(list->rows()[i])->model().response;
    };
    ASSERT_EQ(list->rows().size(), 5);
    const QString before = response(1);
    ASSERT_NE(before, u"нет ответа"_s);

    QList<ProbeResult> sites = store->sites();
    sites[1].ok = false;
    sites[1].ms.reset();
    store->applySites(sites);
    settle();
    EXPECT_EQ(response(1), before) << "rebuilt while out of sight";

    sites[2].ok = false;
    sites[2].ms.reset();
    store->applySites(sites);
    settle();
    page.show();
    EXPECT_EQ(response(1), u"нет ответа"_s);
    EXPECT_EQ(response(2), u"нет ответа"_s);
}

TEST_F(DemoStore, ANewProbeUpdatesTheRowsInPlace)
{
    SitesTab page(*store, ViewEnv{true, true});
    GroupedList* list = page.sitesTable()->list();
    ASSERT_EQ(list->rows().size(), 5);
    const QList<QWidget*> before = list->rows();

    QList<ProbeResult> sites = store->sites();
    sites[1].ok = false;
    sites[1].ms.reset();
    store->applySites(sites);
    settle();

    EXPECT_EQ(list->rows(), before); // the same row widgets, so hover and scroll stay
    const auto& row = static_cast<SiteRow*>(list->rows()[1])->model();
    EXPECT_EQ(row.response, u"нет ответа"_s);
    EXPECT_EQ(row.dot, Level::bad);
}

namespace {

QByteArray configWith(const QByteArray& ssh, const QByteArray& vpn)
{
    return "{\"vps\": {\"name\": \"VPS\", \"ssh\": \"" + ssh +
           "\", \"key\": \"~/.ssh/id\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], "
           "\"vpn\": " +
           vpn + ", \"subscriptions\": []}";
}

bool showsText(const QWidget& page, const QString& text)
{
    for (const QWidget* w : page.findChildren<QWidget*>())
        if (auto* label = dynamic_cast<const Label*>(w))
            if (label->text() == text && label->isVisibleTo(&page))
                return true;
    return false;
}

} // namespace

// A reload of config.json reaches the pages that read it at once, not at the next probe.
TEST(ConfigReload, ReachesTheServersAndVPNPages)
{
    TempHome home;
    const QString file = u"Library/Application Support/Pelorix/config.json"_s;
    home.write(file, configWith("root@one.example.net", "[]"));
    Store store;
    ServersTab servers(store, ViewEnv{true, true});
    VPNTab vpn(store, ViewEnv{true, true});
    const VPSCard* card = nullptr;
    for (QWidget* w : servers.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<VPSCard*>(w))
            card = found;
    ASSERT_TRUE(card);

    const struct {
        QByteArray ssh, vpn;
        QString empty;
    } steps[] = {
        {"root@one.example.net", "[]", u"Серверов нет в config.json"_s},
        {"admin@two.example.net",
         "[{\"name\": \"NL\", \"host\": \"nl.example.net\", "
         "\"port\": 443}]",
         u"Проверяю…"_s},
        {"root@one.example.net", "[]", u"Серверов нет в config.json"_s},
    };
    for (const auto& step : steps) {
        home.write(file, configWith(step.ssh, step.vpn));
        store.reloadConfig();
        settle();
        EXPECT_EQ(card->model().sshTarget, QString::fromUtf8(step.ssh));
        EXPECT_TRUE(showsText(vpn, step.empty)) << step.ssh.toStdString();
    }
}

// The bots tile is red exactly when the Store raised a bot issue, so it agrees with the tab's
// dot: a bot that is down is both; bots the server did not report (the VPS did not answer)
// are neither, and the tile says they were not reported.
TEST(BotsTile, AgreesWithTheIssues)
{
    TempHome home;
    home.write(u"Library/Application Support/Pelorix/config.json"_s,
               "{\"vps\": {\"name\": \"VPS\", \"ssh\": \"root@vps.example.net\", \"key\": "
               "\"~/.ssh/id\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], \"vpn\": [], "
               "\"subscriptions\": [], \"bots\": {\"units\": [{\"unit\": \"shop.service\", "
               "\"name\": \"Магазин\"}, {\"unit\": \"calendar.service\", \"name\": "
               "\"Календарь\"}]}}");
    Store store;
    settle();
    ASSERT_TRUE(store.config());
    const QDateTime now = store.now();
    const auto fleetOf = [&](QList<BotState> bots) {
        FleetSnapshot fleet(now);
        fleet.loaded = true;
        fleet.bots = bots;
        return fleet;
    };
    const struct {
        const char* name;
        FleetSnapshot fleet;
        QString value;
        Level level;
    } cases[] = {
        {"all up",
         fleetOf({{u"Магазин"_s, u"shop.service"_s, true, u"active"_s, std::nullopt},
                  {u"Календарь"_s, u"calendar.service"_s, true, u"active"_s, std::nullopt}}),
         u"2 из 2"_s, Level::ok},
        {"one down",
         fleetOf({{u"Магазин"_s, u"shop.service"_s, false, u"failed"_s, std::nullopt},
                  {u"Календарь"_s, u"calendar.service"_s, true, u"active"_s, std::nullopt}}),
         u"1 из 2"_s, Level::bad},
        {"not reported", fleetOf({}), u"—"_s, Level::ok},
    };
    for (const auto& c : cases) {
        Store fresh;
        settle();
        fresh.applyVPS(std::unexpected(RemoteCollector::VPSError::ssh));
        fresh.mergeFleet(c.fleet);
        settle();
        const BotsModel::Model model = BotsTab::build(fresh, true, fresh.now());
        EXPECT_EQ(model.tiles[0].value, c.value) << c.name;
        EXPECT_EQ(model.tiles[0].level, c.level) << c.name;
        Level bots = Level::ok;
        for (const Issue& issue : fresh.issues())
            if (issue.key.startsWith(u"bot."_s))
                bots = std::max(bots, issue.level);
        EXPECT_EQ(model.tiles[0].level, bots) << c.name;
        // The tab's dot is at least as bad as its tile.
        EXPECT_GE(dashboardTabLevels(fresh.issues()).value(DashboardTab::bots, Level::ok),
                  model.tiles[0].level)
            << c.name;
    }
}

// With its ssh menu the VPS card is a stop of the Tab chain named by its title: Return and the
// Menu key open the menu, its ring shows while it holds the focus.
TEST_F(DemoStore, TheVPSCardOpensItsSSHMenuByAKey)
{
    ServersTab page(*store, ViewEnv{true, false});
    page.resize(1300, 900);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    VPSCard* card = nullptr;
    for (QWidget* w : page.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<VPSCard*>(w))
            card = found;
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->model().menu);
    EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(card->accessibleName(), card->model().title);

    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Escape); // a key in use: the ring shows
    EXPECT_TRUE(Surfaces::focusShown(card));
    // From a key the menu opens with its first item chosen, so a reader says it; from the
    // mouse with none.
    QStringList offered;
    QString chosen;
    const auto readMenu = [&offered, &chosen] {
        QTimer::singleShot(0, [&offered, &chosen] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    offered << action->text();
                chosen = menu->activeAction() ? menu->activeAction()->text() : QString();
                menu->close();
            }
        });
    };
    readMenu();
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(offered, (QStringList{u"Открыть SSH в Терминале"_s, u"Скопировать адрес"_s}));
    EXPECT_EQ(chosen, u"Открыть SSH в Терминале"_s);
    offered.clear();
    chosen.clear();
    readMenu();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), card->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card, &menuKey);
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(chosen, u"Открыть SSH в Терминале"_s);
    offered.clear();
    chosen = u"не открылось"_s;
    readMenu();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            card->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card, &click);
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(chosen, QString());
}
