/*
 * Draws the dashboard, the issues popover and the header, and checks chosen pixels and sizes in
 * the picture. Most tests go through both looks: the look is set first, the widgets are built
 * fresh in that look, then rendered, and the picture is passed to keep under a name that carries
 * the look. The Store is made once per test and shared by the rounds, so the pictures of one test
 * differ by look and not by data. Points inside a widget are read through the fixture's helper,
 * which turns them into image pixels.
 */
#include "Sample.h"

#include "store/StoreFixture.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/DashboardView.h"
#include "ui/Header.h"
#include "ui/IssueRow.h"
#include "ui/IssueStatusButton.h"
#include "ui/MicPill.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"
#include "ui/TabBar.h"
#include "ui/ThinScrollView.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FrameRender : public StoreTest {
protected:
    void TearDown() override
    {
        // The loops below end on classic, so graphite is put back here, which also happens when a
        // failed ASSERT leaves a test early.
        useLook(AppTheme::graphite);
        StoreTest::TearDown();
    }

    // The point is in the widget's own coordinates, and root must be an ancestor of it for mapTo
    // to work. QImage counts device pixels, hence the factor: at a ratio of 2, a point that maps
    // to (10, 20) in root is read at (20, 40).
    QColor at(const QImage& image, QWidget* root, QWidget* w, QPoint p)
    {
        return image.pixelColor(w->mapTo(root, p) * image.devicePixelRatio());
    }
};

} // namespace

TEST_F(FrameRender, TheDashboardWithTheDemonstrationInBothLooks)
{
    Store& s = make();
    s.loadDemo();
    settle();
    const Level worst = s.worstLevel();
    // The badge check below compares with this level's colour, so the demonstration has to hold at
    // least one real issue.
    ASSERT_NE(worst, Level::ok);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        DashboardView::Options options;
        options.defaults = defaults.get();
        options.pinnedTab = DashboardTab::servers;
        options.snapshot = true;
        DashboardView view(s, options);
        const QImage image = render(view, {1600, 1000});
        keep(image, u"frame-"_s + toString(theme));
        const std::string look = toString(theme).toStdString();

        // The page colour in the lower left, away from the glows.
        const QColor page = image.pixelColor(QPoint(4, image.height() - 4));
        EXPECT_LE(distance(page, theme == AppTheme::classic ? QColor(0x070707) : QColor(0x0A0B0E)), 3) << look;

        // The accent bar under the selected tab.
        TabButton* selected = view.tabBar()->button(DashboardTab::servers);
        // Two units above the button's bottom edge, halfway across, in the button's own
        // coordinates.
        const QColor bar = at(image, &view, selected, {selected->width() / 2, selected->height() - 2});
        EXPECT_LE(distance(bar, theme == AppTheme::classic ? QColor(0xF12617) : QColor(0xC61F32)), 40) << look;

        // The issue badge in the worst level's colour, left of the pill's text.
        IssueStatusButton* pill = view.header()->issuePill();
        // The offset is taken from the pill's vertical middle: in a pill 30 high this reads the
        // point (12, 9).
        const QColor badge = at(image, &view, pill, {10 + 2, pill->height() / 2 - 6});
        EXPECT_LE(distance(badge, Palette::level(worst)), 40) << look;
        EXPECT_EQ(view.tabBar()->variant(), TabBar::Variant::allTitles);
    }
}

TEST_F(FrameRender, ANarrowWindowShowsTheSelectedTitleOnly)
{
    Store& s = make();
    s.loadDemo();
    settle();
    DashboardView::Options options;
    options.defaults = defaults.get();
    options.pinnedTab = DashboardTab::subs;
    DashboardView view(s, options);
    const QImage image = render(view, {760, 600});
    keep(image, u"frame-narrow"_s);
    // Passes for whichever variant the bar falls back to at 760 wide, as long as it is not
    // allTitles.
    EXPECT_NE(view.tabBar()->variant(), TabBar::Variant::allTitles);
    EXPECT_FALSE(view.env().wide);
}

TEST_F(FrameRender, TheIssuesPopoverPictureInBothLooks)
{
    Store& s = make();
    s.loadDemo();
    settle();
    // The first two issues are indexed below, so a shorter list has to stop the test here.
    ASSERT_GE(s.issues().size(), 2);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        ActiveIssuesPopover popover(s, [] {}, {s.issues()[0].key, s.issues()[1].key}, ViewEnv{true, true}, *defaults);
        popover.setBackground(GraphiteColor::popover());
        // The height is asked for at the popover's own fixed width, so the picture is as tall as
        // the content needs in this look.
        const QImage image = render(popover, {ActiveIssuesPopover::width, popover.heightForWidth(ActiveIssuesPopover::width)});
        keep(image, u"popover-"_s + toString(theme));
        EXPECT_LE(distance(image.pixelColor(QPoint(2, 2)), QColor(0x0B0C10)), 1);
        // The first row is open and painted in the card colour of both looks.
        IssueRow* first = popover.rows().first();
        // Four units above the row's bottom edge, halfway across.
        EXPECT_LE(distance(at(image, &popover, first, {first->width() / 2, first->height() - 4}),
                           QColor(0x17191F)),
                  2);
    }
}

TEST_F(FrameRender, TheOpenPopoverUnderItsPill)
{
    Store& s = make();
    s.loadDemo();
    settle();
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        DashboardView::Options options;
        options.defaults = defaults.get();
        DashboardView view(s, options);
        // The picture is dropped here; the call is made to lay the view out at this size before
        // the pill is clicked.
        render(view, {1600, 1000});
        IssueStatusButton* pill = view.header()->issuePill();
        pill->click();
        settle();
        // The popover is dereferenced on the next line, so a pill that did not open ends the test.
        ASSERT_TRUE(pill->isPresented());
        QWidget* window = pill->popover()->window();
        QApplication::processEvents();
        keep(window->grab().toImage(), u"popover-open-"_s + toString(theme));
        keep(view.grab().toImage(), u"frame-open-"_s + toString(theme));
        // The window hangs under the pill.
        EXPECT_GE(window->geometry().top(), pill->mapToGlobal(QPoint(0, pill->height())).y());

        // An opened row makes the window taller, up to the list's cap; past it the list scrolls.
        const int closedHeight = window->height();
        IssueRow* first = pill->popover()->rows().first();
        first->header()->click();
        settle();
        EXPECT_GT(window->height(), closedHeight + 100);
        // The exact height together with a present thumb shows that the cap was reached and that
        // content is left over to scroll.
        EXPECT_EQ(pill->popover()->scrollView()->height(), 520);
        EXPECT_TRUE(pill->popover()->scrollView()->currentThumb().has_value());
        keep(window->grab().toImage(), u"popover-open-row-"_s + toString(theme));
        // Closed before the view leaves scope, so the next look starts with no popover open.
        pill->setPresented(false);
        settle();
    }
}

TEST_F(FrameRender, TheStationPillInItsStates)
{
    // Written before make(), so that the Store starts with a Station; without one the header hides
    // its microphone pill.
    writeConfig("\"station\": {\"host\": \"station.lan\"}");
    Store& s = make();
    settle();
    using State = StationMicControl::State;
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        int i = 0;
        for (State state : {State::idle, State::streaming, State::broken, State::rebooting}) {
            s.applyMicStatus({state, -30, u"ssh: нет ответа"_s});
            settle();
            ThemePageBackground page;
            // The layout belongs to the page and addWidget makes the header its child, so both are
            // deleted with the page at the end of each round.
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(20, 0, 20, 14);
            auto* header = new Header(s, *defaults);
            column->addWidget(header);
            const QImage image = render(page, {1000, 70});
            // The counter starts again for each look: idle is 0, streaming 1, broken 2 and
            // rebooting 3.
            keep(image, u"header-"_s + toString(theme) + u'-' + QString::number(i++));
            EXPECT_FALSE(header->micPill()->isHidden());
            if (state == State::streaming) {
                // The accent fill inside the pill, between its edge and its icon.
                const QColor fill = at(image, &page, header->micPill(), {6, header->micPill()->height() / 2});
                // One test serves both accents, as it asks only for a reddish fill: red 40 over
                // green 30 passes, 38 over 30 does not.
                EXPECT_GT(fill.red(), fill.green() + 8) << toString(theme).toStdString();
            }
        }
    }
}
