/*
 * Checks the dashboard window: which tab it shows, how it follows its width, how it moves focus
 * and how it fades between pages. The fixture's dashboard() builds a view over a fresh store and
 * hands it a page factory that records its calls, so a test can tell a rebuilt page from one that
 * was kept. Tests then act through clicks, keys, resizes or the stored "dashboardTab" value, let
 * events run with settle(), and compare the view's tab, the strip's selection and the recorded
 * calls. The first two tests need no window, as they ask static functions of the view.
 */
#include "ui/DashboardView.h"

#include "Sample.h"
#include "store/StoreFixture.h"
#include "ui/Header.h"
#include "ui/TabBar.h"

#include "ui/IssueStatusButton.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A page that says which tab and environment it was made for.
struct Made {
    DashboardTab tab;
    ViewEnv env;
};

// Owns the view under test and the record of what it asked of its page callbacks. Those callbacks
// capture this fixture, so the view has to be gone before the fixture is.
class DashboardTest : public StoreTest {
protected:
    DashboardView& dashboard(std::optional<DashboardTab> pinned = std::nullopt, bool withSetEnv = false)
    {
        Store& s = make();
        settle();
        DashboardView::Options options;
        // Runs each time the view wants a page. The page is a child of the given parent, which
        // therefore owns it, and its object name is the tab's, which is how later checks recognise
        // it.
        options.pages.make = [this](DashboardTab tab, ViewEnv env, QWidget* parent) {
            made.append({tab, env});
            auto* page = new QWidget(parent);
            page->setObjectName(toString(tab));
            if (withControl)
                new QPushButton(u"Кнопка"_s, page);
            return page;
        };
        // Left unset by default, which makes the view replace its page when the environment
        // changes instead of telling the existing one.
        if (withSetEnv)
            options.pages.setEnv = [this](QWidget* page, DashboardTab tab, ViewEnv env) {
                told.append({tab, env});
                EXPECT_EQ(page->objectName(), toString(tab));
            };
        options.pinnedTab = pinned;
        options.defaults = defaults.get();
        view = std::make_unique<DashboardView>(s, options);
        // Sized before it is shown and well past the 1290 threshold, so the first page is made for
        // a wide environment.
        view->resize(1600, 1000);
        view->show();
        settle();
        return *view;
    }
    void TearDown() override
    {
        // The view was given the store and a raw pointer to the defaults, so it goes before the
        // base class tears down its own state.
        view.reset();
        StoreTest::TearDown();
    }

    std::unique_ptr<DashboardView> view;
    // One entry per page made, in order; its size is how tests count rebuilds.
    QList<Made> made;
    // One entry per environment passed to a page that was kept; stays empty unless dashboard() was
    // asked for setEnv.
    QList<Made> told;
    bool withControl = false; // each page holds a button that takes the focus
};

} // namespace

TEST(DashboardFrame, SelectedTabFromPinAndPreference)
{
    const std::optional<DashboardTab> none;
    EXPECT_EQ(DashboardView::selectedTab(none, QVariant()), DashboardTab::mac);
    EXPECT_EQ(DashboardView::selectedTab(none, u"sites"_s), DashboardTab::sites);
    EXPECT_EQ(DashboardView::selectedTab(none, u"agents"_s), DashboardTab::agents);
    // Matching is case-sensitive: "Sites" is as unknown as "telegram", and both fall back to the
    // first tab.
    EXPECT_EQ(DashboardView::selectedTab(none, u"Sites"_s), DashboardTab::mac);
    EXPECT_EQ(DashboardView::selectedTab(none, u"telegram"_s), DashboardTab::mac);
    EXPECT_EQ(DashboardView::selectedTab(none, u""_s), DashboardTab::mac);
    // A pin wins even over a valid stored tab.
    EXPECT_EQ(DashboardView::selectedTab(DashboardTab::vpn, u"sites"_s), DashboardTab::vpn);
}

TEST(DashboardFrame, WideFrom1290)
{
    EXPECT_FALSE(DashboardView::isWide(1289));
    EXPECT_TRUE(DashboardView::isWide(1290));
    EXPECT_TRUE(DashboardView::isWide(1600));
}

TEST_F(DashboardTest, ChoosingATabRemembersItAndMakesAFreshPage)
{
    DashboardView& d = dashboard();
    EXPECT_EQ(d.pageTab(), DashboardTab::mac);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.last().env.wide);

    d.tabBar()->button(DashboardTab::routers)->click();
    settle();
    EXPECT_EQ(defaults->value(u"dashboardTab"_s).toString(), u"routers"_s);
    EXPECT_EQ(d.pageTab(), DashboardTab::routers);
    EXPECT_EQ(d.page()->objectName(), u"routers"_s);
    EXPECT_EQ(made.size(), 2);
    EXPECT_TRUE(d.tabBar()->button(DashboardTab::routers)->model().selected);

    // The popover's rows move the frame through the same preference.
    defaults->setValue(u"dashboardTab"_s, u"servers"_s);
    settle();
    EXPECT_EQ(d.pageTab(), DashboardTab::servers);

    // Ctrl+0 is the tenth tab.
    for (QShortcut* key : d.findChildren<QShortcut*>())
        if (key->key() == QKeySequence(Qt::CTRL | Qt::Key_0))
            emit key->activated();
    // Read without settle(): the page has to have changed by the time the shortcut's signal
    // returns.
    EXPECT_EQ(d.pageTab(), DashboardTab::agents);
    EXPECT_EQ(d.findChildren<QShortcut*>().size(), 12); // and the two that cycle
}

// Ctrl+Tab and Ctrl+PgDn go to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to the one before,
// round the ends, wherever the focus is; the window starts on the tab strip.
TEST_F(DashboardTest, TheKeyboardCyclesTheTabs)
{
    DashboardView& d = dashboard();
    d.activateWindow();
    // Without an active window there is no focus widget, and the key clicks below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.tabBar()->button(DashboardTab::mac));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        DashboardTab shown;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, DashboardTab::vpn},
        {Qt::Key_PageDown, Qt::ControlModifier, DashboardTab::servers},
        {Qt::Key_PageUp, Qt::ControlModifier, DashboardTab::vpn},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, DashboardTab::mac},
        // X delivers Shift+Tab as Backtab.
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, DashboardTab::agents},
        {Qt::Key_Tab, Qt::ControlModifier, DashboardTab::mac},
        {Qt::Key_0, Qt::ControlModifier, DashboardTab::agents},
        {Qt::Key_1, Qt::ControlModifier, DashboardTab::mac},
    };
    // Each row starts from the tab the row before it left, so their order matters: mac, vpn,
    // servers, vpn, mac, then back round the end to agents and forward again to mac.
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        settle();
        EXPECT_EQ(d.pageTab(), step.shown) << toString(step.shown).toStdString();
        EXPECT_EQ(d.tabBar()->selection(), step.shown);
    }
    // The strip kept the focus and moved it to the new tab.
    EXPECT_EQ(QApplication::focusWidget(), d.tabBar()->button(DashboardTab::mac));
}

TEST_F(DashboardTest, APinnedTabStaysWhateverIsChosen)
{
    DashboardView& d = dashboard(DashboardTab::disks);
    EXPECT_EQ(d.pageTab(), DashboardTab::disks);
    d.tabBar()->button(DashboardTab::sites)->click();
    settle();
    // The click is still stored for unpinned windows; just this view's page and strip hold to the
    // pin.
    EXPECT_EQ(defaults->value(u"dashboardTab"_s).toString(), u"sites"_s);
    EXPECT_EQ(d.pageTab(), DashboardTab::disks);
    EXPECT_EQ(d.tabBar()->selection(), DashboardTab::disks);
}

TEST_F(DashboardTest, WideAndNarrowFollowTheWidth)
{
    // Starts at 1600, so 1289 crosses the threshold once and 1290 crosses it back: two calls to
    // setEnv and still one page.
    DashboardView& d = dashboard(std::nullopt, true);
    d.resize(1289, 900);
    settle();
    EXPECT_FALSE(d.env().wide);
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.last().env.wide);
    d.resize(1290, 900);
    settle();
    EXPECT_TRUE(d.env().wide);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.last().env.wide);
    EXPECT_EQ(made.size(), 1) << "a page that takes the environment is kept";

    // Without a way to tell it, the page is made anew.
    view.reset();
    // The view built on this store is already gone. The record is emptied too, so the count of two
    // below is the new view's own: one page at 1600 and its replacement at 1000.
    store.reset();
    made.clear();
    DashboardView& plain = dashboard();
    plain.resize(1000, 900);
    settle();
    ASSERT_EQ(made.size(), 2);
    EXPECT_FALSE(made.last().env.wide);
}

TEST_F(DashboardTest, TabMarksFollowTheIssues)
{
    DashboardView& d = dashboard();
    store->loadDemo();
    settle();
    const QHash<DashboardTab, Level> levels = dashboardTabLevels(store->issues());
    // With no levels at all the loop would compare ok with ok for each tab and prove nothing.
    ASSERT_FALSE(levels.isEmpty());
    for (DashboardTab tab : allDashboardTabs()) {
        const TabButton::Model& m = d.tabBar()->button(tab)->model();
        EXPECT_EQ(m.level, levels.value(tab, Level::ok)) << toString(tab).toStdString();
    }
}

// With motion a new page fades in over a picture of the old one as the window showed it;
// under Reduce Motion it is there at once.
TEST_F(DashboardTest, ANewPageFadesInOverTheOldOne)
{
    DashboardView& d = dashboard();
    // Finds the fading picture by its traits: a visible direct child of the window that lets the
    // mouse through.
    const auto fades = [&d] {
        QList<QWidget*> out;
        for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->isVisible())
                out << w;
        return out;
    };
    d.tabBar()->button(DashboardTab::vpn)->click();
    settle();
    EXPECT_TRUE(fades().isEmpty());

    // Declared after the first switch, so that one ran without motion and had to leave no picture
    // behind.
    Motion on;
    // Below the strip, inside the frame's padding.
    const int top = d.tabBar()->geometry().bottom() + 1 + 14;
    // The page's area has 20 pixels of padding at the left, right and bottom: a 1600 wide window
    // leaves 1560. The 1 in top is there because QRect::bottom() is the last row inside the strip,
    // not the one after it.
    const QRect page(20, top, d.width() - 40, d.height() - top - 20);
    d.tabBar()->button(DashboardTab::sites)->click();
    // Looked for straight after the click, as letting events run first could let the fade finish.
    const QList<QWidget*> shown = fades();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->geometry(), page);
    EXPECT_TRUE(spinUntil([&] { return fades().isEmpty(); }));
}

// However a tab is chosen and wherever the focus was (the strip, the issue pill, a control of
// the page that goes), the new tab takes the focus, where a reader hears it as the strip's own.
TEST_F(DashboardTest, ANewTabTakesTheFocusWhereverItWas)
{
    // Set before dashboard(), which already makes the first page; set later, that page would have
    // no button to focus.
    withControl = true;
    DashboardView& d = dashboard();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const auto pill = [&d]() -> QWidget* { return d.header()->issuePill(); };
    const auto strip = [&d]() -> QWidget* { return d.tabBar()->button(d.tabBar()->selection()); };
    // Looked up anew at each call, since the button goes away with its page.
    const auto control = [&d]() -> QWidget* { return d.page()->findChild<QPushButton*>(); };
    // Returns the key press to be made later, so the focus widget is the one at that moment and
    // not when the table is built.
    const auto key = [](Qt::Key k) {
        return [k] { QTest::keyClick(QApplication::focusWidget(), k, Qt::ControlModifier); };
    };
    const auto click = [&d](DashboardTab tab) {
        return [&d, tab] {
            QWidget* b = d.tabBar()->button(tab);
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        };
    };
    // The rows build on each other: Ctrl+PgDn reaches routers because the first row left servers,
    // and Ctrl+PgUp then returns there.
    const struct {
        const char* how;
        std::function<QWidget*()> from;
        std::function<void()> choose;
        DashboardTab shown;
    } cases[] = {
        {"Ctrl+3 on the pill", pill, key(Qt::Key_3), DashboardTab::servers},
        {"Ctrl+PgDn on the page", control, key(Qt::Key_PageDown), DashboardTab::routers},
        {"Ctrl+PgUp on the pill", pill, key(Qt::Key_PageUp), DashboardTab::servers},
        {"a click from the page", control, click(DashboardTab::disks), DashboardTab::disks},
        {"a click from the pill", pill, click(DashboardTab::mail), DashboardTab::mail},
        {"Ctrl+1 on the strip", strip, key(Qt::Key_1), DashboardTab::mac},
    };
    for (const auto& c : cases) {
        QWidget* from = c.from();
        ASSERT_NE(from, nullptr) << c.how;
        from->setFocus(Qt::TabFocusReason);
        // Makes sure the focus really started elsewhere; otherwise the check after the switch
        // could pass without the view moving it.
        ASSERT_EQ(QApplication::focusWidget(), from) << c.how;
        c.choose();
        settle();
        EXPECT_EQ(d.pageTab(), c.shown) << c.how;
        EXPECT_EQ(QApplication::focusWidget(), d.tabBar()->button(c.shown)) << c.how;
    }
}
