#include "Sample.h"

#include "support/TestBus.h"
#include "support/TestXvfb.h"

#include "ui/IssueCopyMenu.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The lightest pixel of a row's middle line between two x positions.
int lightest(const QImage& image, int y, int from, int to)
{
    int most = 0;
    for (int x = from; x < to; ++x)
        most = std::max(most, image.pixelColor(x, y).lightness());
    return most;
}

// The lightest pixel of a row's middle line between two x positions, as a colour.
QColor peak(const QImage& image, int y, int from, int to)
{
    QColor most(Qt::black);
    for (int x = from; x < to; ++x)
        if (image.pixelColor(x, y).lightness() > most.lightness())
            most = image.pixelColor(x, y);
    return most;
}

QImage opened(QMenu* menu, QAction* highlighted)
{
    menu->popup(QPoint(200, 200));
    settle();
    menu->setActiveAction(highlighted);
    settle();
    return menu->grab().toImage();
}

// The menu a reader meets: a ticked switch, an unticked one, a command with a mnemonic and a
// shortcut, a disabled command, a divider and the last command.
struct Switches {
    QMenu menu;
    QAction* ticked;
    QAction* unticked;
    QAction* command;

    Switches()
    {
        ticked = menu.addAction(u"Уведомления в Telegram"_s);
        ticked->setCheckable(true);
        ticked->setChecked(true);
        unticked = menu.addAction(u"Открывать при входе в систему"_s);
        unticked->setCheckable(true);
        command = menu.addAction(u"&Перечитать настройки"_s);
        command->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        menu.addAction(u"Отправить тестовое уведомление"_s)->setEnabled(false);
        menu.addSeparator();
        menu.addAction(u"Выйти"_s);
    }
};

} // namespace

// Assistive technology reads the menus as they are drawn: the switches as check boxes with their
// state, ticked or not, the commands as plain items named without their mnemonic mark, the
// divider as a separator; the highlighted item is the focused one, and the reader's toggle
// toggles the switch.
TEST(MenuStyle, SwitchesAreReadAsSwitches)
{
    Switches s;
    s.menu.popup(QPoint(200, 200));
    settle();
    s.menu.setActiveAction(s.unticked);
    settle();
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&s.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    ASSERT_EQ(menu->childCount(), 6);

    struct Row {
        QAccessible::Role role;
        QString name;
        bool checkable, checked, disabled;
    };
    const Row rows[] = {
        {QAccessible::CheckBox, u"Уведомления в Telegram"_s, true, true, false},
        {QAccessible::CheckBox, u"Открывать при входе в систему"_s, true, false, false},
        {QAccessible::MenuItem, u"Перечитать настройки"_s, false, false, false},
        {QAccessible::MenuItem, u"Отправить тестовое уведомление"_s, false, false, true},
        {QAccessible::Separator, QString(), false, false, false},
        {QAccessible::MenuItem, u"Выйти"_s, false, false, false},
    };
    for (int i = 0; i < 6; ++i) {
        QAccessibleInterface* item = menu->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->parent(), menu) << i;
        EXPECT_EQ(menu->indexOfChild(item), i);
        EXPECT_EQ(item->role(), rows[i].role) << i;
        EXPECT_EQ(item->text(QAccessible::Name), rows[i].name) << i;
        EXPECT_EQ(bool(item->state().checkable), rows[i].checkable) << i;
        EXPECT_EQ(bool(item->state().checked), rows[i].checked) << i;
        EXPECT_EQ(bool(item->state().disabled), rows[i].disabled) << i;
        EXPECT_EQ(bool(item->state().focused), i == 1) << i;
        EXPECT_EQ(
            item->rect(),
            s.menu.actionGeometry(s.menu.actions()[i]).translated(s.menu.mapToGlobal(QPoint())))
            << i;
        EXPECT_EQ(menu->childAt(item->rect().center().x(), item->rect().center().y()), item) << i;
    }
    EXPECT_EQ(menu->focusChild(), menu->child(1));
    EXPECT_EQ(menu->child(2)->text(QAccessible::Accelerator),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText));

    // The reader's actions: toggle on a switch, press on a command, none where nothing acts.
    QAccessibleActionInterface* unticked = menu->child(1)->actionInterface();
    ASSERT_NE(unticked, nullptr);
    EXPECT_EQ(unticked->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    unticked->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(s.unticked->isChecked());
    EXPECT_TRUE(menu->child(1)->state().checked);
    int pressed = 0;
    QObject::connect(s.command, &QAction::triggered, [&pressed] { ++pressed; });
    QAccessibleActionInterface* command = menu->child(2)->actionInterface();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    command->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(menu->child(3)->actionInterface()->actionNames().isEmpty());
    EXPECT_TRUE(menu->child(4)->actionInterface()->actionNames().isEmpty());

    // The look picker's choices are one of a kind: radio buttons.
    QMenu view;
    addThemeCommands(&view);
    QAccessibleInterface* looks = QAccessible::queryAccessibleInterface(view.actions()[0]->menu());
    ASSERT_NE(looks, nullptr);
    ASSERT_GE(looks->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(looks->child(i)->role(), QAccessible::RadioButton) << i;
        EXPECT_TRUE(looks->child(i)->state().checkable) << i;
    }
    EXPECT_EQ(looks->parent(), QAccessible::queryAccessibleInterface(&view)->child(0));

    // The copy menu's titles hold outside text: an ampersand in it is read as itself.
    QMenu copy;
    IssueCopyMenu::fill(&copy, {{u"Скопировать: R&D & co"_s, u"R&D & co"_s}});
    QAccessibleInterface* copyItem = QAccessible::queryAccessibleInterface(&copy)->child(0);
    EXPECT_EQ(copyItem->role(), QAccessible::MenuItem);
    EXPECT_EQ(copyItem->text(QAccessible::Name), u"Скопировать: R&D & co"_s);
    s.menu.close();
}

// The same menu read from the desktop's accessibility bus, as a screen reader reads it, with a
// session bus, the at-spi registry and an X server of the test's own.
TEST(MenuStyle, SwitchesReachTheDesktopsBusAsSwitches)
{
    constexpr auto childMode = "PELORIX_MENU_ON_BUS";
    if (qEnvironmentVariableIsSet(childMode)) {
        // A popup window is no child of the application's tree: a reader finds a menu through
        // the menu bar's title, or as the focus moves into it.
        QMainWindow window;
        Switches s;
        s.menu.setTitle(u"Pelorix"_s);
        window.menuBar()->addMenu(&s.menu);
        window.resize(400, 200);
        window.show();
        settle();
        s.menu.popup(window.mapToGlobal(QPoint(0, 30)));
        settle();
        s.menu.setActiveAction(s.unticked);
        settle();
        // Every item of the application's open popup menus, a line each: role, name, states.
        const QString reader = uR"(
import pyatspi, sys, time
def menus(node, depth):
    if depth > 6:
        return []
    found = []
    for child in node:
        if child is None:
            continue
        if child.getRoleName() == "popup menu" and child.childCount > 0:
            found.append(child)
        found += menus(child, depth + 1)
    return found
# The application registers a moment after it starts.
for attempt in range(100):
    found = [m for app in pyatspi.Registry.getDesktop(0)
             if app is not None and app.name == sys.argv[1] for m in menus(app, 0)]
    if found:
        break
    time.sleep(0.2)
for menu in found:
    for item in menu:
        states = item.getState()
        print("%s|%s|%s|%s" % (item.getRoleName(), item.name,
              "checkable" if states.contains(pyatspi.STATE_CHECKABLE) else "",
              "checked" if states.contains(pyatspi.STATE_CHECKED) else ""))
# Then the item the highlight moves to, as the reader hears it.
def heard(event):
    if event.detail1 == 1 and event.source.name:
        print("focus|%s|%s" % (event.source.getRoleName(), event.source.name), flush=True)
        pyatspi.Registry.stop()
pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
from gi.repository import GLib
GLib.timeout_add_seconds(20, pyatspi.Registry.stop)
print("moving", flush=True)
pyatspi.Registry.start()
)"_s;
        QProcess read;
        read.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        read.start(u"/usr/bin/python3"_s, {u"-c"_s, reader, QCoreApplication::applicationName()});
        ASSERT_TRUE(read.waitForStarted(5000));
        // The reader asks this process, so its events go on meanwhile.
        const QDeadlineTimer deadline(60000);
        QByteArray heard;
        bool moved = false;
        while (read.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            read.waitForFinished(20);
            QCoreApplication::processEvents();
            heard += read.readAllStandardOutput();
            if (!moved && heard.contains("moving\n")) {
                s.menu.setActiveAction(s.command);
                moved = true;
            }
        }
        ASSERT_EQ(read.state(), QProcess::NotRunning) << "the reader did not finish";
        heard += read.readAllStandardOutput();
        EXPECT_EQ(QString::fromUtf8(heard).toStdString(),
                  (u"check box|Уведомления в Telegram||checked\n"
                   u"check box|Открывать при входе в систему||\n"
                   u"menu item|Перечитать настройки||\n"
                   u"menu item|Отправить тестовое уведомление||\n"
                   u"separator|||\n"
                   u"menu item|Выйти||\n"
                   u"moving\n"
                   u"focus|menu item|Перечитать настройки\n"_s)
                      .toStdString());
        return;
    }
    // scripts/setup installs both.
    if (!QFile::exists(u"/usr/libexec/at-spi-bus-launcher"_s) ||
        !QFile::exists(u"/usr/lib/python3/dist-packages/pyatspi"_s))
        GTEST_SKIP() << "no at-spi2-core or python3-pyatspi here";
    TestBus bus;
    ASSERT_TRUE(bus.failure().isEmpty()) << bus.failure().toStdString();
    TestXvfb x;
    ASSERT_FALSE(x.display().isEmpty()) << x.failure().toStdString();
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(childMode), u"1"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(env, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}

// The window's menus in both looks, drawn as the picker's list is: the popover surface, rows of
// 28 inside its margin of 5, separators of 9, the highlighted row drawn as the tab strip draws
// its selection (never the accent), every enabled text in the text colour and a disabled one
// muted, checks before the texts and shortcuts after them.
TEST(MenuStyle, MenusAreDrawnAsThePickersList)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QMenu app;
        QAction* station = app.addAction(u"Станция — микрофон Mac"_s);
        station->setCheckable(true);
        station->setChecked(true);
        QAction* login = app.addAction(u"Открывать при входе в систему"_s);
        login->setCheckable(true);
        QAction* reload = app.addAction(u"Перечитать настройки"_s);
        reload->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        app.addAction(u"Отправить тестовое уведомление"_s)->setEnabled(false);
        app.addSeparator();
        app.addAction(u"Выйти"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

        const QImage image = opened(&app, reload);
        keep(image, u"menu-"_s + toString(theme));
        expectPopoverSurface(image, look);
        const double dpr = image.devicePixelRatio();
        EXPECT_EQ(app.height(), 2 * 5 + 5 * 28 + 9) << look;
        auto middle = [&](int row) { return int((5 + 28 * row + 14) * dpr); };
        const int width = image.width();
        const int text = int(30 * dpr);

        // The highlighted row: lighter than the surface, not the accent, its text lit.
        const QColor lit = image.pixelColor(int(8 * dpr), middle(2));
        const QColor plain = image.pixelColor(int(8 * dpr), middle(1));
        EXPECT_LE(distance(plain, Surfaces::popoverFill()), 3) << look;
        EXPECT_GT(lit.lightness(), plain.lightness()) << look;
        EXPECT_GT(distance(lit, Palette::accent()), 80) << look << " " << lit.name().toStdString();
        // Every enabled text in the text colour: the checked one, the unticked one, the
        // highlighted one and the last; the disabled one muted.
        for (const int row : {0, 1, 2, 5}) {
            const int y = row == 5 ? int((5 + 4 * 28 + 9 + 14) * dpr) : middle(row);
            const QColor ink = peak(image, y, text, width / 2);
            EXPECT_LE(distance(ink, Palette::text()), 24)
                << look << " row " << row << " " << ink.name().toStdString();
        }
        const QColor muted = peak(image, middle(3), text, width / 2);
        EXPECT_LE(distance(muted, Palette::muted()), 24)
            << look << " " << muted.name().toStdString();
        EXPECT_GT(distance(muted, Palette::text()), 60) << look;
        // The check only before the chosen one.
        EXPECT_GT(lightest(image, middle(0), int(13 * dpr), int(24 * dpr)), 220)
            << look << ": the check";
        EXPECT_LT(lightest(image, middle(1), int(13 * dpr), int(24 * dpr)), 60)
            << look << ": no check";
        // The shortcut at the row's end.
        EXPECT_GT(lightest(image, middle(2), width * 3 / 4, width - int(8 * dpr)), 120) << look;
        // The separator: a hairline in the middle of its 9, nothing of the accent.
        const int rule = int((5 + 4 * 28 + 4) * dpr);
        EXPECT_GT(image.pixelColor(width / 2, rule).lightness(), plain.lightness()) << look;
        app.close();
    }
    useLook(AppTheme::graphite);
}

// The look's own submenu keeps its checks, and the menu bar shows its hovered title as a
// chosen row, not in the accent.
TEST(MenuStyle, TheLookPickerAndTheMenuBar)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QMainWindow window;
        QMenu* view = window.menuBar()->addMenu(u"Вид"_s);
        addThemeCommands(view);
        view->addAction(u"Обновить данные"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        window.resize(400, 200);
        window.show();
        settle();

        QMenu* looks = view->actions()[0]->menu();
        ASSERT_NE(looks, nullptr);
        const QImage picker = opened(looks, looks->actions()[1]);
        keep(picker, u"menu-looks-"_s + toString(theme));
        expectPopoverSurface(picker, look);
        const double dpr = picker.devicePixelRatio();
        const int chosen = theme == AppTheme::graphite ? 0 : 1;
        for (int row = 0; row < 2; ++row) {
            const int y = int((5 + 28 * row + 14) * dpr);
            EXPECT_EQ(lightest(picker, y, int(13 * dpr), int(24 * dpr)) > 220, row == chosen)
                << look << " " << row;
        }
        looks->close();

        QMenuBar* bar = window.menuBar();
        const QRect title = bar->actionGeometry(bar->actions()[0]);
        QMouseEvent move(QEvent::MouseMove, title.center(), bar->mapToGlobal(title.center()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        settle();
        const QImage strip = bar->grab().toImage();
        keep(strip, u"menubar-"_s + toString(theme));
        const QColor hovered = strip.pixelColor(QPoint(title.left() + 5, title.center().y()) *
                                                strip.devicePixelRatio());
        const QColor ground = strip.pixelColor(QPoint(title.right() + 20, title.center().y()) *
                                               strip.devicePixelRatio());
        EXPECT_GT(hovered.lightness(), ground.lightness()) << look;
        EXPECT_GT(distance(hovered, Palette::accent()), 80)
            << look << " " << hovered.name().toStdString();
    }
    useLook(AppTheme::graphite);
}
