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
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using KeyboardWalk = ViewStoreTest;

// Pixels of the focus ring's colour: all of them, and those at the middle of the left edge
// (the ring goes all the way round, nothing drawn over its sides).
std::pair<int, int> ringPixels(QWidget* w)
{
    const QColor ring = ThemeState::shared().isGraphite() ? GraphiteColor::wineBright() : Palette::accent();
    const QImage image = w->grab().toImage();
    const auto isRing = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::max({std::abs(c.red() - ring.red()), std::abs(c.green() - ring.green()),
                         std::abs(c.blue() - ring.blue())}) <= 30;
    };
    int all = 0, side = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRing(x, y)) {
                ++all;
                if (x < 10 * image.devicePixelRatio() && std::abs(y - image.height() / 2) < 3)
                    ++side;
            }
    return {all, side};
}

// Whether `w` shows through the scroll views around it: all of it, or, where it is taller than
// one of them, its top edge with its title and the top of its ring.
bool inView(QWidget* w)
{
    QRect visible = w->rect();
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            const QWidget* port = area->viewport();
            visible &= QRect(w->mapFrom(port, QPoint()), port->size());
        }
    return visible == w->rect() || (visible.top() == 0 && visible.width() == w->width() && visible.height() >= 100);
}

// Walks the window with Tab from its start until the focus comes round: the stops in order.
// Each stop is checked as it is reached: no scroll area, named for a screen reader, its ring
// shown and all of it in view; `scrolls` counts the stops that scrolled a view to show them.
QList<QWidget*> walkWithTab(DashboardView& view, int& scrolls)
{
    QList<QWidget*> walk;
    QWidget* start = QApplication::focusWidget();
    const auto offsets = [&view] {
        int sum = 0;
        for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>())
            sum += area->verticalScrollBar()->value();
        return sum;
    };
    for (int step = 0; step < 80; ++step) {
        QWidget* before = QApplication::focusWidget();
        if (!before)
            break;
        const int offset = offsets();
        QTest::keyClick(before, Qt::Key_Tab);
        settle();
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        walk << now;
        if (offsets() != offset)
            ++scrolls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        const std::string what = (now->metaObject()->className() + (u" «"_s + name + u'»')).toStdString();
        // A scroll area is a stop only where the keys have nothing else to scroll it by; its
        // ring is drawn over its content by the view around it.
        QWidget* ringed = now;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(now)) {
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << what;
            for (QWidget* inside : area->viewport()->findChildren<QWidget*>())
                EXPECT_FALSE(inside->isVisible() && (inside->focusPolicy() & Qt::TabFocus)) << what;
            ringed = area->parentWidget();
        } else {
            EXPECT_TRUE(inView(now)) << what;
        }
        EXPECT_FALSE(name.isEmpty()) << what;
        EXPECT_TRUE(Surfaces::focusShown(now)) << what;
        const auto [lit, side] = ringPixels(ringed);
        EXPECT_GT(lit, 2 * std::min(now->width(), now->height())) << what << ": its ring";
        EXPECT_GT(side, 0) << what << ": the ring's side";
    }
    return walk;
}

} // namespace

// From the window's start, Tab goes to the tab strip (one stop) and then through the controls of
// the page, never to a scroll area; each control it reaches shows the focus ring, is named and is
// in view, scrolled there when it was below the fold. On the sites tab it reaches every site.
TEST_F(KeyboardWalk, TabReachesTheTabStripAndThePagesControls)
{
    Store& s = make();
    s.loadDemo();
    settle();
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        UserDefaults::shared().setValue(u"theme"_s, look);
        for (DashboardTab tab : allDashboardTabs()) {
            SCOPED_TRACE(toString(tab).toStdString() + " " + look.toStdString());
            defaults->setValue(u"dashboardTab"_s, toString(tab));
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
            ASSERT_EQ(view.pageTab(), tab);
            EXPECT_EQ(QApplication::focusWidget(), view.tabBar()->button(tab))
                << "the window starts on the tab strip";

            int scrolls = 0;
            const QList<QWidget*> walk = walkWithTab(view, scrolls);
            for (DashboardTab other : allDashboardTabs())
                EXPECT_FALSE(walk.contains(view.tabBar()->button(other))) << "one stop for the strip";

            if (tab != DashboardTab::sites)
                continue;
            QList<QWidget*> rows;
            for (QWidget* w : walk)
                if (dynamic_cast<SiteRow*>(w))
                    rows << w;
            EXPECT_EQ(rows.size(), 5) << "every site";
            EXPECT_GT(scrolls, 0) << "a row below the fold is brought into view";
            if (!dir.isEmpty() && !rows.isEmpty()) {
                rows.last()->setFocus(Qt::TabFocusReason);
                settle();
                view.grab().save(dir + u"/walk-sites-"_s + look + u".png"_s);
            }
        }
    }
}
