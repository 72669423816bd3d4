#include "ui/TabBar.h"

#include "Sample.h"
#include "support/TestSupport.h"

#include "ui/Surfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Ten points a character, four more for the bold title of the selected tab, icons 14 wide.
TabButton::Metrics fixedMetrics()
{
    return {[](DashboardTab tab, bool selected) { return 10.0 * double(title(tab).size()) + (selected ? 4 : 0); },
            14};
}

Issue issue(const QString& key, Level level)
{
    return {key, key, level, {}};
}

} // namespace

// Buttons: 2 × 13 + icon + 7 + title with the title, 2 × 11 + icon without; 4 between them
// and 4 around the row. The ten titles hold 57 characters.
TEST(TabBar, RowWidthsOfTheThreeVariants)
{
    const auto metrics = fixedMetrics();
    const QHash<DashboardTab, Level> none;
    const auto width = [&](TabBar::Variant v) {
        return TabBar::rowWidth(TabBar::row(DashboardTab::mac, none, v), metrics);
    };
    EXPECT_EQ(width(TabBar::Variant::iconsOnly), 10 * 36 + 9 * 4 + 8);
    EXPECT_EQ(width(TabBar::Variant::selectedTitle), 47 + 74 + 9 * 36 + 36 + 8);
    EXPECT_EQ(width(TabBar::Variant::allTitles), 10 * 47 + 574 + 36 + 8);

    // A level dot adds 7 + 6 to its button.
    const QHash<DashboardTab, Level> warned{{DashboardTab::vpn, Level::warn}};
    EXPECT_EQ(TabBar::rowWidth(TabBar::row(DashboardTab::mac, warned, TabBar::Variant::iconsOnly), metrics),
              width(TabBar::Variant::iconsOnly) + 13);
}

TEST(TabBar, TheFirstRowThatFitsIsShown)
{
    const auto metrics = fixedMetrics();
    const QHash<DashboardTab, Level> none;
    struct Case {
        double width;
        TabBar::Variant variant;
    };
    const Case cases[] = {
        {1088, TabBar::Variant::allTitles},    {1087, TabBar::Variant::selectedTitle},
        {489, TabBar::Variant::selectedTitle}, {488, TabBar::Variant::iconsOnly},
        {404, TabBar::Variant::iconsOnly},     {100, TabBar::Variant::iconsOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabBar::fit(c.width, DashboardTab::mac, none, metrics), c.variant) << c.width;

    // The selected tab decides the middle row's width: "Подписки" is longer than "MacBook".
    EXPECT_EQ(TabBar::fit(489, DashboardTab::subs, none, metrics), TabBar::Variant::iconsOnly);
}

TEST(TabBar, EveryVariantKeepsTheSelectionAndShowsTitlesAsItSays)
{
    for (TabBar::Variant v : {TabBar::Variant::allTitles, TabBar::Variant::selectedTitle, TabBar::Variant::iconsOnly}) {
        const QList<TabButton::Model> row = TabBar::row(DashboardTab::sites, {}, v);
        ASSERT_EQ(row.size(), 10);
        for (const TabButton::Model& m : row) {
            EXPECT_EQ(m.selected, m.tab == DashboardTab::sites);
            const bool label = v == TabBar::Variant::allTitles || (v == TabBar::Variant::selectedTitle && m.selected);
            EXPECT_EQ(m.label, label);
        }
    }
}

TEST(TabBar, LevelDotsFollowTheWorstIssueOfEachTab)
{
    const QList<Issue> issues{issue(u"vpn.nl.test"_s, Level::warn), issue(u"node.fi"_s, Level::warn),
                              issue(u"vps.disk"_s, Level::warn), issue(u"vps.ssh"_s, Level::bad),
                              issue(u"config"_s, Level::bad)};
    // The servers tab is selected and keeps its dot.
    const QList<TabButton::Model> row =
        TabBar::row(DashboardTab::servers, dashboardTabLevels(issues), TabBar::Variant::allTitles);
    EXPECT_EQ(row[int(DashboardTab::vpn)].dot, ColorRole::warn);
    EXPECT_EQ(row[int(DashboardTab::servers)].dot, ColorRole::bad);
    EXPECT_TRUE(row[int(DashboardTab::servers)].selected);
    for (DashboardTab quiet : {DashboardTab::mac, DashboardTab::routers, DashboardTab::agents})
        EXPECT_FALSE(row[int(quiet)].dot.has_value()) << toString(quiet).toStdString();
}

TEST(TabBar, TooltipsNameTheControlShortcut)
{
    EXPECT_EQ(TabButton::build(DashboardTab::mac, false, Level::ok, true).tooltip, u"MacBook — Ctrl+1"_s);
    EXPECT_EQ(TabButton::build(DashboardTab::subs, false, Level::ok, true).tooltip, u"Подписки — Ctrl+9"_s);
    EXPECT_EQ(TabButton::build(DashboardTab::agents, false, Level::ok, true).tooltip, u"Агенты — Ctrl+0"_s);
}

TEST(TabBar, NarrowingTheStripDropsTitlesAndAClickAsksForTheTab)
{
    TabBar bar;
    bar.set(DashboardTab::bots, {});
    bar.show();
    const auto metrics = TabButton::fontMetrics();
    const double all = TabBar::rowWidth(TabBar::row(DashboardTab::bots, {}, TabBar::Variant::allTitles), metrics);
    const double one = TabBar::rowWidth(TabBar::row(DashboardTab::bots, {}, TabBar::Variant::selectedTitle), metrics);
    ASSERT_LT(one, all);

    bar.resize(int(all), 40);
    EXPECT_EQ(bar.variant(), TabBar::Variant::allTitles);
    bar.resize(int(all) - 1, 40);
    EXPECT_EQ(bar.variant(), TabBar::Variant::selectedTitle);
    bar.resize(int(one) - 1, 40);
    EXPECT_EQ(bar.variant(), TabBar::Variant::iconsOnly);
    // The buttons fit the strip side by side in every variant.
    const QRect last = bar.button(DashboardTab::agents)->geometry();
    EXPECT_LE(last.right(), bar.width() - 4);
    EXPECT_TRUE(bar.button(DashboardTab::bots)->model().selected);

    QList<DashboardTab> chosen;
    QObject::connect(&bar, &TabBar::chosen, [&](DashboardTab tab) { chosen << tab; });
    bar.button(DashboardTab::mail)->click();
    EXPECT_EQ(chosen, QList<DashboardTab>{DashboardTab::mail});
    // The strip shows what it is told, not what was clicked.
    EXPECT_TRUE(bar.button(DashboardTab::bots)->model().selected);
    EXPECT_FALSE(bar.button(DashboardTab::mail)->model().selected);
}

// Choosing a tab brings its chip, accent bar and bold title in with the look's animation while
// the old tab's go, and the buttons move to their new widths; under Reduce Motion all of it is
// there at once.
TEST(TabBar, ChoosingATabAnimatesItsChipUnlessMotionIsReduced)
{
    TabBar bar;
    bar.set(DashboardTab::mac, {});
    bar.resize(1200, 40);
    bar.show();
    QApplication::processEvents();
    const auto placed = [&bar] {
        for (DashboardTab tab : allDashboardTabs())
            if (bar.button(tab)->width() != int(TabButton::idealWidth(bar.button(tab)->model(),
                                                                       TabButton::fontMetrics())))
                return false;
        return true;
    };

    bar.set(DashboardTab::vpn, {});
    EXPECT_EQ(bar.button(DashboardTab::vpn)->selectionAmount(), 1);
    EXPECT_EQ(bar.button(DashboardTab::mac)->selectionAmount(), 0);
    EXPECT_FALSE(bar.moving());
    EXPECT_TRUE(placed());

    Motion on;
    bar.set(DashboardTab::servers, {});
    EXPECT_EQ(bar.button(DashboardTab::servers)->selectionAmount(), 0); // on its way in
    EXPECT_EQ(bar.button(DashboardTab::vpn)->selectionAmount(), 1);     // on its way out
    EXPECT_TRUE(bar.moving());
    EXPECT_TRUE(spinUntil([&] {
        return !bar.moving() && bar.button(DashboardTab::servers)->selectionAmount() == 1 &&
               bar.button(DashboardTab::vpn)->selectionAmount() == 0;
    }));
    EXPECT_TRUE(placed());
}

// A screen reader finds a page tab list of ten page tabs named by their titles, the selected
// one selected and none of them a check box; its action chooses a tab.
TEST(TabBar, APageTabListOfPageTabsNamedByTheirTitles)
{
    TabBar bar;
    bar.set(DashboardTab::bots, {});
    bar.resize(1200, 40);
    bar.show();
    QObject::connect(&bar, &TabBar::chosen, &bar, [&bar](DashboardTab tab) { bar.set(tab, {}); });
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    const QList<DashboardTab> tabs = allDashboardTabs();
    ASSERT_EQ(list->childCount(), tabs.size());
    const auto expectSelected = [&](DashboardTab selected) {
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            QAccessibleInterface* tab = list->child(int(i));
            ASSERT_NE(tab, nullptr);
            const std::string name = title(tabs[i]).toStdString();
            EXPECT_EQ(tab->role(), QAccessible::PageTab) << name;
            EXPECT_EQ(tab->text(QAccessible::Name), title(tabs[i]));
            EXPECT_TRUE(tab->state().selectable) << name;
            EXPECT_EQ(tab->state().selected, tabs[i] == selected) << name;
            EXPECT_FALSE(tab->state().checkable) << name;
            EXPECT_FALSE(tab->state().checked) << name;
            EXPECT_EQ(tab->parent(), list) << name;
        }
    };
    expectSelected(DashboardTab::bots);

    QAccessibleActionInterface* action = list->child(int(tabs.indexOf(DashboardTab::mail)))->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.selection(), DashboardTab::mail);
    expectSelected(DashboardTab::mail);
}

// The strip is one stop of the Tab chain, held by the selected tab; ←/→ and ↑/↓ choose the tab
// before or after it (no further than the ends), Home and End the first and the last, and the
// focus goes with the choice, its ring showing.
TEST(TabBar, OneStopOfTheTabChainThatTheArrowsMoveThrough)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(u"до"_s);
    auto* bar = new TabBar;
    auto* after = new QPushButton(u"после"_s);
    column->addWidget(before);
    column->addWidget(bar);
    column->addWidget(after);
    bar->set(DashboardTab::vpn, {});
    QObject::connect(bar, &TabBar::chosen, bar, [bar](DashboardTab tab) { bar->set(tab, {}); });
    window.resize(1300, 160);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar->button(DashboardTab::vpn));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "one stop for the ten tabs";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), bar->button(DashboardTab::vpn));

    const struct {
        Qt::Key key;
        DashboardTab selected;
    } steps[] = {
        {Qt::Key_Right, DashboardTab::servers}, {Qt::Key_Down, DashboardTab::routers},
        {Qt::Key_Left, DashboardTab::servers},  {Qt::Key_Up, DashboardTab::vpn},
        {Qt::Key_End, DashboardTab::agents},    {Qt::Key_Right, DashboardTab::agents},
        {Qt::Key_Home, DashboardTab::mac},      {Qt::Key_Left, DashboardTab::mac},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        const std::string name = title(step.selected).toStdString();
        EXPECT_EQ(bar->selection(), step.selected) << name;
        EXPECT_EQ(QApplication::focusWidget(), bar->button(step.selected)) << name;
        for (DashboardTab tab : allDashboardTabs())
            EXPECT_EQ(bool(bar->button(tab)->focusPolicy() & Qt::TabFocus), tab == step.selected)
                << name << " / " << title(tab).toStdString();
    }

    // The ring in the look's accent shows on the focused tab.
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        TabButton* focused = bar->button(DashboardTab::mac);
        ASSERT_TRUE(Surfaces::focusShown(focused));
        const QImage image = focused->grab().toImage();
        keep(image, u"tab-focus-"_s + toString(theme));
        const double dpr = image.devicePixelRatio();
        const QColor ring = image.pixelColor(QPoint(int(image.width() / 2), int(1.5 * dpr)));
        const QColor accent = theme == AppTheme::graphite ? GraphiteColor::wineBright() : Palette::accent();
        EXPECT_LE(distance(ring, accent), 40) << ring.name().toStdString();
    }
    useLook(AppTheme::graphite);
}
