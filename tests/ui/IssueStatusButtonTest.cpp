#include "ui/IssueStatusButton.h"

#include "Sample.h"
#include "health/IssueGuide.h"
#include "store/StoreFixture.h"
#include "support/AccessibleTree.h"
#include "support/SteppedAnimations.h"
#include "support/TestXvfb.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/DashboardView.h"
#include "ui/Header.h"
#include "ui/IssueCopyMenu.h"
#include "ui/IssueRow.h"
#include "ui/Label.h"
#include "ui/Palette.h"
#include "ui/Readable.h"
#include "ui/Surfaces.h"
#include "ui/ThinScrollView.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace Qt::StringLiterals;

namespace {

QList<Issue> issues(int bad, int warn)
{
    QList<Issue> out;
    for (int i = 0; i < bad; ++i)
        out << Issue{u"site.bad%1.test"_s.arg(i), u"Сайт %1 не открывается"_s.arg(i), Level::bad, {}};
    for (int i = 0; i < warn; ++i)
        out << Issue{u"vpn.node%1"_s.arg(i), u"Узел %1 медленный"_s.arg(i), Level::warn, {}};
    return out;
}

class IssuePillTest : public StoreTest {};

} // namespace

TEST(IssueStatusButton, BadgeNounAndAccessibilityByCount)
{
    struct Case {
        int bad, warn;
        QString badge;
        double padding;
        ColorRole role;
        QString text;
        QString accessible;
    };
    const Case cases[] = {
        {0, 1, u"1"_s, 0, ColorRole::warn, u"предупреждение"_s, u"1 проблема"_s},
        {1, 4, u"5"_s, 0, ColorRole::bad, u"проблем"_s, u"5 проблем"_s},
        {2, 0, u"2"_s, 0, ColorRole::bad, u"проблемы"_s, u"2 проблемы"_s},
        {0, 12, u"12"_s, 4, ColorRole::warn, u"предупреждений"_s, u"12 проблем"_s},
        {0, 21, u"21"_s, 4, ColorRole::warn, u"предупреждение"_s, u"21 проблема"_s},
        {0, 22, u"22"_s, 4, ColorRole::warn, u"предупреждения"_s, u"22 проблемы"_s},
        {1, 110, u"111"_s, 4, ColorRole::bad, u"проблем"_s, u"111 проблем"_s},
        {0, 111, u"111"_s, 4, ColorRole::warn, u"предупреждений"_s, u"111 проблем"_s},
    };
    for (const Case& c : cases) {
        const IssueStatusButton::Model m = IssueStatusButton::build(issues(c.bad, c.warn));
        const std::string what = std::to_string(c.bad) + " bad, " + std::to_string(c.warn) + " warn";
        EXPECT_EQ(m.badge, c.badge) << what;
        EXPECT_EQ(m.badgePadding, c.padding) << what;
        EXPECT_EQ(m.badgeRole, c.role) << what;
        EXPECT_EQ(m.text, c.text) << what;
        EXPECT_EQ(m.textTint.role, ColorRole::text) << what;
        EXPECT_EQ(m.leadingPadding, 9) << what;
        EXPECT_EQ(m.accessibleName, c.accessible) << what;
    }

    const IssueStatusButton::Model none = IssueStatusButton::build({});
    EXPECT_TRUE(none.badge.isEmpty());
    EXPECT_EQ(none.text, u"Всё в порядке"_s);
    EXPECT_EQ(none.textTint.role, ColorRole::secondary);
    EXPECT_EQ(none.leadingPadding, 14);
    EXPECT_EQ(none.accessibleName, u"Проблем нет"_s);
}

TEST(IssueCopyMenu, ItemsByNumberOfIssues)
{
    EXPECT_TRUE(IssueCopyMenu::items({}).isEmpty());

    // One issue: its line, not a report.
    const QList<Issue> one = issues(0, 1);
    EXPECT_EQ(IssueCopyMenu::items(one), (QList<IssueCopyMenu::Item>{{u"Скопировать"_s, one[0].text}}));

    const QList<Issue> three = issues(1, 2);
    const QList<IssueCopyMenu::Item> items = IssueCopyMenu::items(three);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], (IssueCopyMenu::Item{u"Скопировать все для Claude"_s, IssueGuide::report(three)}));
    EXPECT_TRUE(items[1].separator);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[2 + i], (IssueCopyMenu::Item{u"Скопировать: "_s + three[i].text, three[i].text}));
}

TEST(IssueCopyMenu, LongTextsAreCutByUserPerceivedCharacters)
{
    const QString sixty = QString(60, u'ж');
    EXPECT_EQ(IssueCopyMenu::cut(sixty), sixty);
    EXPECT_EQ(IssueCopyMenu::cut(sixty + u'ж'), QString(59, u'ж') + u'…');

    // "е" with a combining accent is one character in two code units; a flag is one in four.
    const QString accented = u"е\u0301"_s;
    QString sixtyAccented;
    for (int i = 0; i < 60; ++i)
        sixtyAccented += accented;
    EXPECT_EQ(IssueCopyMenu::cut(sixtyAccented), sixtyAccented);
    EXPECT_EQ(IssueCopyMenu::cut(sixtyAccented + accented), sixtyAccented.left(2 * 59) + u'…');
    const QString flag = u"\U0001F1F7\U0001F1FA"_s;
    EXPECT_EQ(IssueCopyMenu::cut(QString(58, u'a') + flag + flag + flag), QString(58, u'a') + flag + u'…');

    // The menu title carries the cut text; the item copies the whole line.
    const Issue longOne{u"vpn.a"_s, QString(61, u'я'), Level::warn, {}};
    const QList<IssueCopyMenu::Item> items = IssueCopyMenu::items({longOne, issues(0, 1)[0]});
    EXPECT_EQ(items[2].title, u"Скопировать: "_s + QString(59, u'я') + u'…');
    EXPECT_EQ(items[2].copies, longOne.text);
}

TEST(IssueCopyMenu, AnItemClearsTheClipboardAndPutsItsText)
{
    QGuiApplication::clipboard()->setText(u"старое"_s);
    QMenu menu;
    IssueCopyMenu::fill(&menu, {{u"A & B"_s, u"текст А"_s}, {{}, {}, true}, {u"Б"_s, u"текст Б"_s}});
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[0]->text(), u"A && B"_s); // no shortcut letter from outside text
    actions[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"текст Б"_s);
}

TEST_F(IssuePillTest, TheIssuePillOpensAndClosesItsPopoverFreshEachTime)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_FALSE(s.issues().isEmpty());

    IssueStatusButton pill(s, *defaults);
    pill.show();
    EXPECT_EQ(pill.model(), IssueStatusButton::build(s.issues()));
    EXPECT_EQ(pill.accessibleName(), IssueStatusButton::build(s.issues()).accessibleName);
    EXPECT_EQ(pill.toolTip(), u"Показать текущие проблемы"_s);

    pill.click();
    settle();
    ASSERT_TRUE(pill.isPresented());
    ActiveIssuesPopover* popover = pill.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->shownIssues(), s.issues());
    EXPECT_TRUE(popover->expandedKeys().isEmpty());
    // Opened by a click the popover holds no focus; ↓ starts at its first row.
    EXPECT_FALSE(popover->isAncestorOf(QApplication::focusWidget()));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(popover->window(), &down);
    EXPECT_EQ(QApplication::focusWidget(), popover->rows()[0]->header());
    EXPECT_TRUE(Surfaces::focusShown(popover->rows()[0]->header())) << "the keyboard's focus shows";
    popover->toggle(s.issues()[0].key);
    EXPECT_TRUE(popover->row(s.issues()[0].key)->model().open);

    pill.click();
    settle();
    EXPECT_FALSE(pill.isPresented());
    EXPECT_EQ(pill.popover(), nullptr);

    pill.click();
    settle();
    ASSERT_TRUE(pill.isPresented());
    EXPECT_TRUE(pill.popover()->expandedKeys().isEmpty()) << "each opening starts with all rows closed";
    EXPECT_FALSE(pill.popover()->row(s.issues()[0].key)->model().open);

    // Closed by the toolkit (a click outside): closed at once, and the next click opens it.
    pill.popover()->window()->close();
    EXPECT_FALSE(pill.isPresented());
    pill.click();
    EXPECT_TRUE(pill.isPresented());
    settle();
    pill.setPresented(false);
    settle();
}

// A secondary click opens the copy menu under the pill, as its popover opens, not over it at
// the pointer; the menu is drawn in the look in both looks.
TEST_F(IssuePillTest, TheCopyMenuOpensUnderThePillInTheLook)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 2);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* pill = new IssueStatusButton(s, *defaults, &window);
        pill->move(40, 40);
        window.resize(600, 400);
        window.show();
        settle();

        QRect opened;
        QImage picture;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = menu->geometry();
            menu->setActiveAction(menu->actions().at(0));
            QApplication::processEvents();
            picture = menu->grab().toImage();
            menu->close();
        });
        const QPoint at = pill->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, pill->mapToGlobal(at));
        QApplication::sendEvent(pill, &click);
        ASSERT_FALSE(picture.isNull()) << look;
        keep(picture, u"copy-menu-"_s + toString(theme));

        const QRect under(pill->mapToGlobal(QPoint()), pill->size());
        EXPECT_FALSE(opened.intersects(under)) << look;
        EXPECT_EQ(opened.top(), under.bottom() + 1 + 2) << look;
        EXPECT_EQ(opened.left(), under.left()) << look;
        expectPopoverSurface(picture, look);
        const QColor lit = picture.pixelColor(QPoint(8, 5 + 14) * picture.devicePixelRatio());
        EXPECT_GT(lit.lightness(), Surfaces::popoverFill().lightness()) << look;
        EXPECT_GT(distance(lit, Palette::accent()), 80) << look << " " << lit.name().toStdString();
    }
    useLook(AppTheme::graphite);
}

namespace {

// A key pressed and let go where the keyboard is: the focus widget, else the open popup.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (QWidget* popup = QApplication::activePopupWidget(); popup && !(target && popup->isAncestorOf(target)))
        target = popup;
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &up);
    settle();
}

// Whether the widget shows the look's focus ring: accent pixels along its left edge's middle.
bool showsFocusRing(QWidget* w)
{
    const QImage image = w->grab().toImage();
    const int y = image.height() / 2;
    for (int x = 0; x < std::min(4, image.width()); ++x)
        if (distance(image.pixelColor(x, y), Palette::accent()) < 40)
            return true;
    return false;
}

} // namespace

// The window's keyboard reaches the pill with Tab, and from there everything of the popover:
// Return opens it with the focus on the first row, the arrows go from row to row, Return opens
// a row whose buttons follow in the chain, and Esc closes it and gives the focus back. Here and
// on an X server of its own.
TEST_F(IssuePillTest, TheKeyboardWalksThePillAndThePopover)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 3);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* before = new QPushButton(u"Раньше"_s, &window);
        auto* pill = new IssueStatusButton(s, *defaults, &window);
        pill->move(120, 40);
        window.resize(700, 500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << look;
        settle();
        before->setFocus(Qt::OtherFocusReason);
        EXPECT_FALSE(showsFocusRing(pill)) << look;
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), pill) << look;
        EXPECT_TRUE(showsFocusRing(pill)) << look;
        keep(pill->grab().toImage(), u"pill-focused-"_s + toString(theme));
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(pill);
        EXPECT_EQ(named->text(QAccessible::Name), pill->model().accessibleName);
        EXPECT_TRUE(named->state().focusable);
        EXPECT_TRUE(named->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        press(Qt::Key_Return);
        ASSERT_TRUE(pill->isPresented()) << look;
        ActiveIssuesPopover* popover = pill->popover();
        const QList<IssueRow*> rows = popover->rows();
        EXPECT_EQ(QApplication::focusWidget(), rows[0]->header()) << look;
        EXPECT_TRUE(showsFocusRing(rows[0]->header())) << look;
        keep(popover->window()->grab().toImage(), u"popover-first-row-"_s + toString(theme));
        press(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), rows[1]->header()) << look;
        press(Qt::Key_Up);
        press(Qt::Key_Up); // the first row stays
        EXPECT_EQ(QApplication::focusWidget(), rows[0]->header()) << look;
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_TRUE(rows[1]->model().open) << look;
        EXPECT_EQ(QApplication::focusWidget(), rows[1]->header()) << look;
        // The open row's buttons follow its header; then the next row.
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), rows[1]->copyButton()) << look;
        EXPECT_TRUE(showsFocusRing(rows[1]->copyButton())) << look;
        keep(popover->window()->grab().toImage(), u"popover-keyboard-"_s + toString(theme));
        QWidget* afterCopy = rows[1]->openTabButton() ? rows[1]->openTabButton() : rows[2]->header();
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), afterCopy) << look;
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), rows[1]->copyButton()) << look;
        // Return presses a copy button as Space does.
        QGuiApplication::clipboard()->clear();
        press(Qt::Key_Return);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), IssueGuide::report({rows[1]->issue()})) << look;
        // ↑ from a row's button goes to the row above; Space closes a row.
        press(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), rows[0]->header()) << look;
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        EXPECT_FALSE(rows[1]->model().open) << look;
        // The copy-all button comes before the rows; the list's scroll area is no stop.
        for (int i = 0; i < 40 && QApplication::focusWidget() != popover->copyAllButton(); ++i) {
            press(Qt::Key_Tab);
            EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget())) << look;
        }
        EXPECT_EQ(QApplication::focusWidget(), popover->copyAllButton()) << look;
        press(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), rows[0]->header()) << look;

        press(Qt::Key_Escape);
        EXPECT_FALSE(pill->isPresented()) << look;
        EXPECT_EQ(QApplication::focusWidget(), pill) << look;
        EXPECT_TRUE(showsFocusRing(pill)) << look;
        // Space opens it as well, and toggles it closed from the pill.
        press(Qt::Key_Space);
        EXPECT_TRUE(pill->isPresented()) << look;
        press(Qt::Key_Escape);
        EXPECT_FALSE(pill->isPresented()) << look;
        settle();
    }
    useLook(AppTheme::graphite);
    // Once more on a real X server, where the popover grabs the keyboard and the window
    // manager's focus rules apply.
    if (qEnvironmentVariableIsSet("PELORIX_WALK_ON_X")) {
        EXPECT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        return;
    }
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    QProcessEnvironment onX;
    onX.insert(u"PELORIX_WALK_ON_X"_s, u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(onX, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}

// The Menu key and Shift+F10 open the copy menu under the pill, its first item highlighted.
TEST_F(IssuePillTest, TheMenuKeyAndShiftF10OpenTheCopyMenu)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 2);
    QWidget window;
    auto* pill = new IssueStatusButton(s, *defaults, &window);
    pill->move(40, 40);
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    pill->setFocus(Qt::TabFocusReason);
    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        int menus = 0;
        QString active;
        QRect opened;
        // The menu shows on the next turn of the loop; it is read and closed from there.
        std::function<void()> look = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                QTimer::singleShot(5, look);
                return;
            }
            ++menus;
            for (int i = 0; i < 5 && !menu->activeAction(); ++i)
                QApplication::processEvents();
            opened = menu->geometry();
            active = menu->activeAction() ? menu->activeAction()->text() : QString();
            menu->close();
        };
        QTimer::singleShot(0, look);
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(pill, &down);
        // A context menu request from the platform right after the key opens no second menu.
        const QPoint at = pill->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, pill->mapToGlobal(at));
        QApplication::sendEvent(pill, &request);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_EQ(menus, 1) << key;
        EXPECT_EQ(active, u"Скопировать все для Claude"_s) << key;
        EXPECT_EQ(opened.top(), QRect(pill->mapToGlobal(QPoint()), pill->size()).bottom() + 1 + 2) << key;
    }
}

// From the window's start Tab comes to the pill within the first stops, each of them named.
TEST_F(IssuePillTest, TabFromTheWindowsStartReachesThePill)
{
    Store& s = make();
    s.loadDemo();
    settle();
    DashboardView::Options options;
    options.pages.make = [](DashboardTab, ViewEnv, QWidget* parent) { return new QWidget(parent); };
    options.defaults = defaults.get();
    DashboardView view(s, options);
    view.resize(1257, 707);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    settle();
    IssueStatusButton* pill = view.header()->issuePill();
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    int stops = 0;
    for (; stops < 4 && QApplication::focusWidget() != pill; ++stops) {
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &view, &tab);
        settle();
        if (QWidget* at = QApplication::focusWidget(); at && at != pill) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name).isEmpty())
                << at->metaObject()->className();
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), pill) << "after " << stops << " stops";
    EXPECT_TRUE(showsFocusRing(pill));
}

namespace {

// Runs the current test once more on an X server of its own, where the popover is a real
// popup window; true in that run.
bool onX(const char* mode)
{
    if (qEnvironmentVariableIsSet(mode)) {
        EXPECT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        return true;
    }
    TestXvfb x;
    EXPECT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    if (!x.failure().isEmpty())
        return false;
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(mode), u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(env, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
    return false;
}

} // namespace

// Open, the popover is a dialog named «Проблемы» among the application's children, with the
// application as its parent: review and "where am I" find it, its heading, its counts, its rows
// and its hint, and the focused row climbs to it by indexes that hold. The counts' dots say
// nothing their nouns do not. Closed, it is gone from there.
TEST_F(IssuePillTest, TheOpenPopoverIsADialogOfTheApplication)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 2);
    QWidget window;
    auto* pill = new IssueStatusButton(s, *defaults, &window);
    window.resize(600, 400);
    window.show();
    settle();
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->role(), QAccessible::Application);
    const auto dialogs = [app] {
        QList<QAccessibleInterface*> out;
        for (int i = 0; i < app->childCount(); ++i)
            if (QAccessibleInterface* c = app->child(i); c && c->role() == QAccessible::Dialog)
                out << c;
        return out;
    };
    EXPECT_TRUE(dialogs().isEmpty());

    pill->setPresented(true);
    settle();
    ActiveIssuesPopover* popover = pill->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_EQ(dialogs().size(), 1);
    QAccessibleInterface* dialog = dialogs().first();
    EXPECT_EQ(dialog->object(), popover->window());
    EXPECT_EQ(dialog->text(QAccessible::Name), u"Проблемы"_s);
    ASSERT_NE(dialog->parent(), nullptr);
    EXPECT_EQ(dialog->parent()->object(), qApp);
    EXPECT_EQ(app->child(app->indexOfChild(dialog)), dialog);

    const QList<AccessibleTree::Node> nodes = AccessibleTree::read(popover->window());
    const std::string tree = AccessibleTree::dump(nodes).toStdString();
    QStringList heard;
    for (const AccessibleTree::Node& n : nodes)
        heard << n.name;
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const AccessibleTree::Node& n) {
        return n.role == QAccessible::Heading && n.name == u"Проблемы"_s;
    })) << tree;
    for (const ActiveIssuesPopover::Count& c : ActiveIssuesPopover::counts(s.issues()))
        EXPECT_TRUE(heard.contains(Readable::spoken(c.text))) << c.text.toStdString() << "\n"
                                                              << tree;
    for (const IssueRow* row : popover->rows())
        EXPECT_TRUE(heard.contains(Readable::spoken(row->model().accessibleName))) << tree;
    EXPECT_TRUE(heard.contains(Readable::spoken(ActiveIssuesPopover::hint()))) << tree;
    for (const AccessibleTree::Node& n : nodes)
        EXPECT_TRUE(!n.name.isEmpty() || n.node->childCount() > 0)
            << "an unnamed shape, role " << n.role << "\n" << tree;

    popover->focusFirst();
    QAccessibleInterface* at = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_EQ(at->text(QAccessible::Name), popover->rows()[0]->model().accessibleName);
    bool throughDialog = false;
    for (int depth = 0; at->parent() && depth < 64; ++depth) {
        QAccessibleInterface* up = at->parent();
        const int index = up->indexOfChild(at);
        ASSERT_GE(index, 0) << "depth " << depth << ", role " << up->role();
        EXPECT_EQ(up->child(index), at) << "depth " << depth;
        throughDialog = throughDialog || up == dialog;
        at = up;
    }
    EXPECT_TRUE(throughDialog);
    EXPECT_EQ(at->role(), QAccessible::Application);

    pill->setPresented(false);
    settle();
    EXPECT_TRUE(dialogs().isEmpty());
}

namespace {

// What is off in the frame the popover's window is painting: it must be as tall as its content,
// which ends with the hint (no band under it), with each row at its own height and the next one
// 6 below (no body over the rows under it). Empty when nothing is.
std::string offFrame(ActiveIssuesPopover* popover)
{
    std::ostringstream off;
    const QWidget* window = popover->window();
    const int content = popover->heightForWidth(ActiveIssuesPopover::width);
    if (popover->y() + popover->height() != window->height())
        off << "content ends at " << popover->y() + popover->height() << " in a window of " << window->height() << "; ";
    if (popover->height() != content)
        off << "content " << popover->height() << " high for " << content << "; ";
    for (const QWidget* w : popover->findChildren<QWidget*>())
        if (auto* hint = dynamic_cast<const Label*>(w); hint && hint->text() == ActiveIssuesPopover::hint())
            if (const int bottom = hint->mapTo(popover, QPoint(0, hint->height())).y(); bottom + 18 != popover->height())
                off << "the hint ends " << popover->height() - bottom << " above the content's end; ";
    // A list that fits its room shows all its content: none runs past it under a scroll thumb.
    if (const ThinScrollView* list = popover->scrollView(); list && list->area())
        if (const int content = list->area()->widget()->height(), shown = list->area()->viewport()->height();
            content > shown && shown < ActiveIssuesPopover::listCap)
            off << "the list's content is " << content << " high in a list of " << shown << "; ";
    const QList<IssueRow*> rows = popover->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i]->openness() > 0 && rows[i]->body()->isHidden())
            off << "row " << i << " is open " << rows[i]->openness() << " with its body hidden; ";
        if (rows[i]->height() != rows[i]->heightForWidth(rows[i]->width()))
            off << "row " << i << " " << rows[i]->height() << " high for " << rows[i]->heightForWidth(rows[i]->width()) << "; ";
        if (i + 1 < rows.size() && rows[i + 1]->y() != rows[i]->y() + rows[i]->height() + 6)
            off << "row " << i + 1 << " at " << rows[i + 1]->y() << " under a row ending at " << rows[i]->y() + rows[i]->height() << "; ";
    }
    return off.str();
}

// Looks at every paint inside `window` while it lives, told which widget paints.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void(const QObject*)> look) : window(window), look(std::move(look))
    {
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && window && watched->isWidgetType() &&
            (watched == window || window->isAncestorOf(static_cast<QWidget*>(watched))))
            look(watched);
        return false;
    }

private:
    QPointer<QWidget> window;
    std::function<void(const QObject*)> look;
};

} // namespace

// While a row opens or closes on its 0.22 s curve, by a click or by Return, every frame of the
// popover's window holds the content laid out for that frame: the window takes each step's
// height in the same frame as its rows, not one later; the row only opens while opening and only
// closes while closing, its body shown all the while; the list never runs past itself. Here and
// on an X server of its own. With PELORIX_RENDER_DIR set, the screen after each step is kept there
// as a picture (popover-frames-…).
TEST_F(IssuePillTest, ThePopoversWindowFollowsARowFrameByFrame)
{
    const bool x = qEnvironmentVariableIsSet("PELORIX_FRAMES_ON_X");
    const bool keepFrames = qEnvironmentVariableIsSet("PELORIX_RENDER_DIR");
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 3);
    Motion motion;
    const struct {
        const char* way;
        const char* file;
        std::function<void(QAbstractButton*)> press;
    } ways[] = {
        {"by Return", "return",
         [](QAbstractButton* header) {
             header->setFocus(Qt::TabFocusReason);
             QTest::keyClick(header, Qt::Key_Return);
         }},
        {"by a click", "click",
         [](QAbstractButton* header) {
             QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header->rect().center());
         }},
    };
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic})
        for (const auto& way : ways) {
            const std::string look = toString(theme).toStdString() + ", " + way.way;
            useLook(theme);
            // Under all of the popover, so that what its window uncovers is this window's.
            QWidget window;
            auto* pill = new IssueStatusButton(s, *defaults, &window);
            pill->move(120, 20);
            window.resize(700, 800);
            window.show();
            settle();
            pill->setPresented(true);
            settle();
            ActiveIssuesPopover* popover = pill->popover();
            ASSERT_NE(popover, nullptr);
            ASSERT_EQ(offFrame(popover), "") << look;
            IssueRow* row = popover->rows()[1];
            QList<std::string> off;
            int frames = 0;
            const int closedHeight = popover->window()->height();
            std::set<int> heights;
            bool opening = true;
            double last = row->openness();
            // What the screen shows once a step is painted.
            int kept = 0;
            const auto keepFrame = [&] {
                if (!keepFrames)
                    return;
                const QWidget* w = popover->window();
                const QRect around(w->geometry().topLeft() - QPoint(10, 10), QSize(w->width() + 20, 700));
                keep(QGuiApplication::primaryScreen()
                         ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                         .toImage(),
                     u"popover-frames-%1-%2%3-%4"_s.arg(toString(theme), QString::fromLatin1(way.file),
                                                         x ? u"-x"_s : u""_s)
                         .arg(kept++, 3, 10, QChar(u'0')));
            };
            FrameWatch watch(popover->window(), [&](const QObject* painted) {
                ++frames;
                heights.insert(popover->window()->height());
                const double now = row->openness();
                if (opening ? now < last : now > last)
                    off << std::string(opening ? "opening" : "closing") + ", the row went from " +
                               std::to_string(last) + " to " + std::to_string(now);
                last = now;
                if (std::string o = offFrame(popover); !o.empty())
                    off << "at " + std::to_string(now) + ": " + o;
                // On X, what the shrinking window uncovers shows the window under it already,
                // not what the popover drew there.
                if (x && painted == popover->window()) {
                    const QWidget* w = popover->window();
                    const QRect band(w->x(), w->y() + w->height(), w->width(), 40);
                    const QImage shown = QGuiApplication::primaryScreen()
                                             ->grabWindow(0, band.x(), band.y(), band.width(), band.height())
                                             .toImage()
                                             .convertToFormat(QImage::Format_RGB32);
                    const QImage under = window.grab(QRect(window.mapFromGlobal(band.topLeft()), band.size()))
                                             .toImage()
                                             .convertToFormat(QImage::Format_RGB32);
                    int stale = 0;
                    for (int py = 0; py < std::min(shown.height(), under.height()); ++py)
                        for (int px = 0; px < std::min(shown.width(), under.width()); ++px)
                            stale += distance(shown.pixelColor(px, py), under.pixelColor(px, py)) > 8;
                    if (stale > 0)
                        off << "at " + std::to_string(now) + ": " + std::to_string(stale) +
                                   " pixels under the window still show the popover";
                }
            });
            for (const bool open : {true, false}) {
                const int before = frames;
                opening = open;
                SteppedAnimations clock;
                way.press(row->header());
                QCoreApplication::processEvents();
                keepFrame();
                for (int step = 0; row->openness() != (open ? 1.0 : 0.0) && step < 200; ++step) {
                    clock.step();
                    keepFrame();
                }
                settle();
                EXPECT_EQ(row->model().open, open) << look;
                EXPECT_GE(frames - before, 3) << look << (open ? " opening" : " closing");
            }
            EXPECT_GE(heights.size(), 4u) << look << ": the window moved through heights between";
            EXPECT_EQ(popover->window()->height(), closedHeight) << look;
            EXPECT_TRUE(off.isEmpty()) << look << (x ? " on X" : "") << ":\n" << [&] {
                std::string all;
                for (const std::string& o : off)
                    all += o + "\n";
                return all;
            }();
            pill->setPresented(false);
            settle();
        }
    useLook(AppTheme::graphite);
    onX("PELORIX_FRAMES_ON_X");
}

// Opened by a click, the popover holds no focus, and Esc still closes it and puts the focus on
// the pill, with its ring, where a reader hears it: here and on an X server of its own.
TEST_F(IssuePillTest, EscClosesAClickedPopoverAndFocusesThePill)
{
    Store& s = make();
    s.loadDemo();
    settle();
    QWidget window;
    auto* before = new QPushButton(u"Раньше"_s, &window);
    auto* pill = new IssueStatusButton(s, *defaults, &window);
    pill->move(120, 40);
    window.resize(700, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    const auto click = [pill] {
        QTest::mouseClick(pill, Qt::LeftButton, Qt::NoModifier, pill->rect().center());
        settle();
    };
    before->setFocus(Qt::OtherFocusReason);
    click();
    ASSERT_TRUE(pill->isPresented());
    EXPECT_FALSE(pill->popover()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), pill) << "a click leaves no focus on the pill";
    press(Qt::Key_Escape);
    EXPECT_FALSE(pill->isPresented());
    EXPECT_EQ(QApplication::focusWidget(), pill);
    EXPECT_TRUE(showsFocusRing(pill));

    // The same once ↓ went into the list.
    before->setFocus(Qt::OtherFocusReason);
    click();
    ASSERT_TRUE(pill->isPresented());
    press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), pill->popover()->rows()[0]->header());
    press(Qt::Key_Escape);
    EXPECT_FALSE(pill->isPresented());
    EXPECT_EQ(QApplication::focusWidget(), pill);
    onX("PELORIX_ESC_ON_X");
}
