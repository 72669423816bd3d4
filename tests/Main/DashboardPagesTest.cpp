/*
 * Renders each dashboard tab from demonstration data in two looks and checks that the page exists,
 * belongs to the pinned tab and fills the expected size. One Store serves all the views, while
 * each view gets freshly built pages.
 */
#include "Main/DashboardPages.h"

#include "platform/UserDefaults.h"
#include "ViewStoreTest.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using DashboardPagesTest = ViewStoreTest;

// The whole window with the demonstration, every tab in both looks; the pictures are kept
// when PELORIX_RENDER_DIR names a folder.
TEST_F(DashboardPagesTest, EveryTabInTheFrameWithTheDemonstration)
{
    Store& s = make();
    s.loadDemo();
    settle();
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        // The look goes through the shared preferences, not the fixture's own that the view
        // receives; the check below confirms that ThemeState has followed before anything is
        // drawn.
        UserDefaults::shared().setValue(u"theme"_s, look);
        ASSERT_EQ(toString(ThemeState::shared().mode()), look);
        for (DashboardTab tab : allDashboardTabs()) {
            DashboardView::Options options;
            options.pages = dashboardPages(s);
            options.pinnedTab = tab;
            options.snapshot = true;
            options.defaults = defaults.get();
            DashboardView view(s, options);
            view.resize(1600, 1000);
            view.show();
            settle();
            ASSERT_NE(view.page(), nullptr);
            EXPECT_EQ(view.pageTab(), tab);
            const QImage image = view.grab().toImage();
            // The grabbed image counts device pixels: at a ratio of 2 it must be 3200 by 2000.
            EXPECT_EQ(image.size(), QSize(1600, 1000) * image.devicePixelRatio());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                image.save(dir + u"/dashboard-"_s + look + u'-' + toString(tab) + u".png"_s);
            }
        }
    }
}
