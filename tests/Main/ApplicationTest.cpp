// The application's commands over a Store of fakes: the menus and their visibility, the manual
// refresh, the noise-suppression switch, the configuration command, and the window in both
// looks.
#include "Main/AppMenus.h"
#include "Main/Application.h"
#include "Main/DashboardWindow.h"
#include "Main/PelorixApp.h"

#include "demo/DemoData.h"
#include "platform/UserDefaults.h"
#include "ViewStoreTest.h"
#include "ui/MenuBarPanel.h"
#include "ui/ThemeState.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;
using AppMenus::Command;

namespace {

class ApplicationTest : public ViewStoreTest {
protected:
    // The texts of the shown items of a menu, separators as "—".
    static QStringList shownItems(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            if (a->isVisible())
                out << (a->isSeparator() ? u"—"_s : a->text());
        return out;
    }
};

void shoot(const QImage& image, const QString& name)
{
    for (const QString& dir : {qEnvironmentVariable("PELORIX_RENDER_DIR"), u"/tmp/pelorix-shots"_s}) {
        if (dir.isEmpty())
            continue;
        QDir().mkpath(dir);
        image.save(dir + u'/' + name + u".png"_s);
    }
}

} // namespace

TEST_F(ApplicationTest, MenuItemsTheirShortcutsAndWhenTheyShow)
{
    const QList<AppMenus::Item> items = AppMenus::applicationItems();
    QStringList texts;
    for (const AppMenus::Item& item : items)
        texts << item.text;
    EXPECT_EQ(texts, (QStringList{u"Станция — микрофон Mac"_s, u"Шумоподавление Станции"_s,
                                  u"Открывать при входе в систему"_s, u"Уведомления в Telegram"_s,
                                  u"Отправить тестовое уведомление"_s,
                                  u"Изменить подписки и сайты…"_s, u"Перечитать настройки"_s,
                                  u"Выйти"_s}));
    EXPECT_EQ(items[6].shortcut, QKeySequence(u"Ctrl+Shift+R"_s));
    EXPECT_EQ(AppMenus::viewItems().first().text, u"Обновить данные"_s);
    EXPECT_EQ(AppMenus::viewItems().first().shortcut, QKeySequence(u"Ctrl+R"_s));

    const struct {
        Command command;
        bool none, station, telegram;
    } rules[] = {
        {Command::stationInput, false, true, false},  {Command::noiseSuppression, false, true, false},
        {Command::telegramAlerts, false, false, true}, {Command::testMessage, false, false, true},
        {Command::launchAtLogin, true, true, true},    {Command::editConfig, true, true, true},
        {Command::reloadConfig, true, true, true},     {Command::refresh, true, true, true},
    };
    for (const auto& r : rules) {
        EXPECT_EQ(AppMenus::shown(r.command, false, false), r.none) << int(r.command);
        EXPECT_EQ(AppMenus::shown(r.command, true, false), r.station) << int(r.command);
        EXPECT_EQ(AppMenus::shown(r.command, false, true), r.telegram) << int(r.command);
    }
}

TEST_F(ApplicationTest, StationAndTelegramItemsComeWithTheirSectionsOnReload)
{
    writeConfig();
    Store& s = make();
    QMenuBar bar;
    AppMenus::Bar menus(&bar, s, {});
    EXPECT_EQ(shownItems(menus.applicationMenu()),
              (QStringList{u"Открывать при входе в систему"_s, u"Изменить подписки и сайты…"_s,
                           u"Перечитать настройки"_s, u"—"_s, u"Выйти"_s}));
    // Hidden, never greyed out (Qt disables a hidden action itself, so that its key is dead).
    for (const QAction* a : menus.applicationMenu()->actions()) {
        if (a->isVisible()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    }
    EXPECT_EQ(shownItems(menus.viewMenu()).last(), u"Обновить данные"_s);
    EXPECT_EQ(shownItems(menus.viewMenu()).first(), u"Оформление"_s);

    writeConfig("\"station\": {\"host\": \"station.lan\"}, \"telegram\": {\"chat\": 7, \"env\": \"~/.env\"}");
    s.reloadConfig();
    settle();
    EXPECT_EQ(shownItems(menus.applicationMenu()).size(), 9);
    EXPECT_TRUE(menus.action(Command::stationInput)->isVisible());
    EXPECT_TRUE(menus.action(Command::noiseSuppression)->isVisible());
    EXPECT_TRUE(menus.action(Command::telegramAlerts)->isVisible());
    EXPECT_TRUE(menus.action(Command::testMessage)->isVisible());
    // The marks follow the Store.
    EXPECT_TRUE(menus.action(Command::noiseSuppression)->isChecked());
    EXPECT_FALSE(menus.action(Command::telegramAlerts)->isChecked());
    s.setTelegramAlerts(true);
    settle();
    EXPECT_TRUE(menus.action(Command::telegramAlerts)->isChecked());

    // A screen reader hears every switch as one, ticked or not, in words («—» a comma); a
    // command is no switch.
    menus.applicationMenu()->popup(QPoint(100, 100));
    settle();
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(menus.applicationMenu());
    ASSERT_NE(menu, nullptr);
    int switches = 0;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        const QString name = item->text(QAccessible::Name);
        const bool isSwitch =
            name == u"Станция, микрофон Mac"_s || name == u"Шумоподавление Станции"_s ||
            name == u"Открывать при входе в систему"_s || name == u"Уведомления в Telegram"_s;
        switches += isSwitch;
        EXPECT_EQ(item->state().checkable, isSwitch) << name.toStdString();
        // The bus drops the checkable state of a plain item; a check box keeps its meaning.
        EXPECT_EQ(item->role() == QAccessible::CheckBox, isSwitch) << name.toStdString();
        if (name == u"Уведомления в Telegram"_s) {
            EXPECT_TRUE(item->state().checked);
        }
        if (name == u"Открывать при входе в систему"_s) {
            EXPECT_FALSE(item->state().checked);
        }
    }
    EXPECT_EQ(switches, 4);
    menus.applicationMenu()->close();

    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        UserDefaults::shared().setValue(u"theme"_s, look);
        for (QMenu* menu : {menus.applicationMenu(), menus.viewMenu()}) {
            menu->adjustSize();
            shoot(menu->grab().toImage(), u"menu-"_s + (menu == menus.viewMenu() ? u"view-"_s : u"app-"_s) + look);
        }
    }
}

TEST_F(ApplicationTest, RefreshAllStartsEachReadByItsRuleButNotTheExtras)
{
    writeConfig();
    Store& s = make();
    drain();
    const auto before = world.calls;
    const auto more = [&](const QString& read) {
        const auto was = before.find(read);
        return world.count(read) - (was == before.end() ? 0 : was->second);
    };

    // The first refresh sets the busy flags; the second, before any result is back, finds
    // them set and starts only the subscriptions (with their backups read) again. The reads
    // wait at their gates: one that finished at once would be applied before the second.
    std::vector<std::shared_ptr<Gate>> gates;
    for (const QString& read : {u"mac"_s, u"vps"_s, u"fleet"_s, u"ai"_s})
        gates.push_back(world.hold(read, world.count(read) + 1));
    PelorixApp::refreshAll(s);
    PelorixApp::refreshAll(s);
    for (const auto& gate : gates)
        gate->open();
    drain();
    EXPECT_EQ(more(u"mac"_s), 1);
    EXPECT_EQ(more(u"vps"_s), 1);
    EXPECT_EQ(more(u"fleet"_s), 1);
    EXPECT_EQ(more(u"ai"_s), 3);
    EXPECT_EQ(more(u"tm"_s), 2);
    EXPECT_EQ(more(u"specs"_s) + more(u"feeds"_s) + more(u"iCloud"_s), 0);
}

TEST_F(ApplicationTest, RefreshAllWithoutAConfigurationSkipsTheFleet)
{
    world.configError = ConfigStore::Error{ConfigStore::Error::Kind::decode, u"сломан"_s};
    Store& s = make();
    drain();
    const int tm = world.count(u"tm"_s);
    PelorixApp::refreshAll(s);
    drain();
    EXPECT_EQ(world.count(u"fleet"_s), 0);
    EXPECT_EQ(world.count(u"vps"_s), 0);
    EXPECT_EQ(world.count(u"mac"_s), 1);
    EXPECT_EQ(world.count(u"tm"_s), tm + 1);
}

TEST_F(ApplicationTest, NoiseSuppressionIsRememberedBeforeTheStationStreams)
{
    writeConfig("\"station\": {\"host\": \"station.lan\"}");
    Store& s = make();
    ASSERT_TRUE(s.stationNoiseSuppression()); // on while the preference is absent
    PelorixApp::setNoiseSuppression(s, false, *defaults);
    settle();
    EXPECT_FALSE(s.stationNoiseSuppression());
    EXPECT_EQ(defaults->value(u"stationNoiseSuppression"_s), QVariant(false));
    EXPECT_TRUE(micCalls().contains(u"noise off"_s));
    // The next run starts with it.
    store.reset();
    EXPECT_FALSE(make().stationNoiseSuppression());
}

TEST_F(ApplicationTest, EditingTheConfigurationOpensTheFileOrShowsItsFolder)
{
    QList<QUrl> opened;
    QStringList shown;
    bool managerAnswers = true;
    PelorixApp::Desktop desktop;
    desktop.openUrl = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    desktop.showItems = [&](const QStringList& paths, std::function<void(bool)> done) {
        shown << paths;
        done(managerAnswers);
    };
    const QString folder = home.path() + u"/Library/Application Support/Pelorix"_s;

    // No folder yet: it is made and shown, and no config.json appears.
    PelorixApp::openConfig(desktop);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + u"/config.json"_s));
    EXPECT_EQ(shown, QStringList{folder});
    EXPECT_TRUE(opened.isEmpty());

    // No file manager answers: the folder is opened instead.
    managerAnswers = false;
    PelorixApp::openConfig(desktop);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // With the file, the file itself is opened.
    writeConfig();
    opened.clear();
    shown.clear();
    PelorixApp::openConfig(desktop);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder + u"/config.json"_s)});
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ApplicationTest, TheWindowWithItsMenusInBothLooks)
{
    writeConfig();
    // The start's readings bring the demonstration's computer, at the time of the picture.
    world.mac = DemoData::mac();
    world.clock = QDateTime::currentDateTime();
    Application::Options options;
    options.demo = true;
    options.tray = false;
    options.defaults = defaults.get();
    options.services = [this] { return services(); };
    Application app(options);
    DashboardWindow* window = app.window();
    EXPECT_EQ(window->windowTitle(), u"Pelorix"_s);
    EXPECT_EQ(window->minimumSize(), QSize(980, 720));
    // The panel is no window in view; a wide dashboard is.
    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        UserDefaults::shared().setValue(u"theme"_s, look);
        window->resize(1600, 1000);
        window->show();
        settle();
        const QImage image = window->grab().toImage();
        EXPECT_EQ(image.width(), 1600);
        shoot(image, u"window-"_s + look);
    }
    // Hidden, not closed: without a tray icon closing the window ends the program.
    window->hide();
    settle();
}
