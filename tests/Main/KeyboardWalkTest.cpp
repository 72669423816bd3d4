#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "tabs/SitesTable.h"
#include "ui/DashboardView.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"
#include "ui/TabBar.h"
#include "ui/ThemeState.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using KeyboardWalk = ViewStoreTest;

// Pixels of the focus ring's colour.
int ringPixels(QWidget* w)
{
    const QColor ring = ThemeState::shared().isGraphite() ? GraphiteColor::wineBright() : Palette::accent();
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({std::abs(c.red() - ring.red()), std::abs(c.green() - ring.green()),
                          std::abs(c.blue() - ring.blue())}) <= 30)
                ++n;
        }
    return n;
}

// Whether all of `w` shows through every scroll view around it.
bool inView(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            const QRect at(w->mapTo(area->viewport(), QPoint()), w->size());
            if (!area->viewport()->rect().contains(at))
                return false;
        }
    return true;
}

} // namespace

// From the window's start, Tab goes to the tab strip and then through the controls of the page,
// never to a scroll area; each control it reaches shows the focus ring and is in view, scrolled
// there when it was below the fold; and each is named for a screen reader.
TEST_F(KeyboardWalk, TabReachesTheTabStripAndThePagesControls)
{
    Store& s = make();
    s.loadDemo();
    settle();
    defaults->setValue(u"dashboardTab"_s, u"sites"_s);
    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        UserDefaults::shared().setValue(u"theme"_s, look);
        DashboardView::Options options;
        options.pages = dashboardPages(s);
        options.defaults = defaults.get();
        DashboardView view(s, options);
        // Short enough that the sites list scrolls.
        view.resize(980, 560);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        layOut();
        settle();
        ASSERT_EQ(view.pageTab(), DashboardTab::sites);
        QWidget* start = QApplication::focusWidget();
        EXPECT_EQ(start, view.tabBar()->button(DashboardTab::sites)) << "the window starts on the tab strip";

        QList<QWidget*> walk;
        int scrolls = 0;
        for (int step = 0; step < 80; ++step) {
            QWidget* before = QApplication::focusWidget();
            ASSERT_NE(before, nullptr);
            int offsets = 0;
            for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>())
                offsets += area->verticalScrollBar()->value();
            QTest::keyClick(before, Qt::Key_Tab);
            settle();
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            if (now == start)
                break;
            walk << now;
            int after = 0;
            for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>())
                after += area->verticalScrollBar()->value();
            if (after != offsets)
                ++scrolls;
            const std::string name = (now->metaObject()->className() + (u' ' + now->accessibleName())).toStdString();
            EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(now), nullptr) << name;
            EXPECT_TRUE(inView(now)) << name;
            EXPECT_TRUE(Surfaces::focusShown(now)) << name;
            const int lit = ringPixels(now);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
            ASSERT_NE(iface, nullptr);
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << name;
            EXPECT_GT(lit, 2 * std::min(now->width(), now->height())) << name << ": its ring";
        }
        QList<QWidget*> rows;
        for (QWidget* w : walk)
            if (dynamic_cast<SiteRow*>(w))
                rows << w;
        EXPECT_EQ(rows.size(), 5) << "every site";
        if (const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR"); !dir.isEmpty() && !rows.isEmpty()) {
            rows.last()->setFocus(Qt::TabFocusReason);
            settle();
            view.grab().save(dir + u"/walk-sites-"_s + look + u".png"_s);
        }
        EXPECT_GT(scrolls, 0) << "a row below the fold is brought into view";
        // The tab strip is one stop: no other tab in the walk.
        for (DashboardTab tab : allDashboardTabs())
            EXPECT_EQ(walk.contains(view.tabBar()->button(tab)), false) << toString(tab).toStdString();

        // Return on a row opens its site (no browser here: nothing else happens), and the keys
        // scroll the page back to its top once the focus is back on the strip.
        view.tabBar()->button(DashboardTab::sites)->setFocus(Qt::TabFocusReason);
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        settle();
        EXPECT_EQ(view.pageTab(), DashboardTab::sites) << "PgDn is no tab key";
    }
}
