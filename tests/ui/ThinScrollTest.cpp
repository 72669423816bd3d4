#include "Sample.h"

#include "ui/CardTitle.h"
#include "ui/InnerScroll.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"
#include "ui/ThinScrollView.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ThinScrollView, ThumbGeometry)
{
    struct Case {
        double viewport, content, offset, active;
        std::optional<ThinScrollView::Thumb> thumb;
    };
    using T = ThinScrollView::Thumb;
    const Case cases[] = {
        // track 292, length 292 * 300 / 1200 = 73, progress 450 / 900
        {300, 1200, 450, 0, T{113.5, 73, 3, 4, 0.14}},
        {300, 1200, 450, 1, T{113.5, 73, 5, 3, 0.34}},
        {300, 301, 0, 0, std::nullopt}, // 1 taller: fits
        {300, 301.5, 0, 0, T{4, 292 * 300 / 301.5, 3, 4, 0.14}},
        {300, 1200, -50, 0, T{4, 73, 3, 4, 0.14}},        // pulled past the top
        {300, 1200, 5000, 0, T{4 + 219, 73, 3, 4, 0.14}}, // past the end
        {300, 100000, 0, 0, T{4, 28, 3, 4, 0.14}},        // the shortest thumb
        {0, 500, 0, 0, std::nullopt},                     // not laid out yet
        // A viewport shorter than 36: the 28 thumb is longer than its track and stays at the top.
        {20, 100, 80, 0, T{4, 28, 3, 4, 0.14}},
        {6, 100, 50, 0, T{4, 28, 3, 4, 0.14}}, // track 1
    };
    for (const Case& c : cases) {
        const auto t = ThinScrollView::thumb(c.viewport, c.content, c.offset, c.active);
        ASSERT_EQ(t.has_value(), c.thumb.has_value()) << c.viewport << " " << c.content;
        if (!t)
            continue;
        EXPECT_NEAR(t->y, c.thumb->y, 1e-9) << c.viewport << " " << c.content << " " << c.offset;
        EXPECT_NEAR(t->length, c.thumb->length, 1e-9);
        EXPECT_DOUBLE_EQ(t->width, c.thumb->width);
        EXPECT_DOUBLE_EQ(t->trailingInset, c.thumb->trailingInset);
        EXPECT_DOUBLE_EQ(t->opacity, c.thumb->opacity);
    }
    EXPECT_FALSE(ThinScrollView::moved(10, 10.5));
    EXPECT_TRUE(ThinScrollView::moved(10, 10.51));
    EXPECT_TRUE(ThinScrollView::moved(10, 9));
}

// The thumb's change eases out along the curve with control points (0, 0) and (0.58, 1).
TEST(ThinScrollView, TheThumbEasesOut)
{
    EXPECT_FALSE(ThinScrollView::thumbAnimation().has_value()); // motion reduced
    qputenv("PELORIX_REDUCE_MOTION", "0");
    const std::optional<Animation> thumb = ThinScrollView::thumbAnimation();
    qputenv("PELORIX_REDUCE_MOTION", "1");
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->durationMs, 180);
    // The curve's point at parameter s (its first control point is the origin):
    // x = 3·0.58·s²(1 − s) + s³, y = 3·s²(1 − s) + s³.
    for (const double s : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const double x = 3 * 0.58 * s * s * (1 - s) + s * s * s;
        const double y = 3 * s * s * (1 - s) + s * s * s;
        EXPECT_NEAR(thumb->curve.valueForProgress(x), y, 0.01) << s;
    }
}

namespace {

// A block of a fixed height.
QWidget* block(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(ThinScrollView, PaddingComesWithTheThumb)
{
    for (const auto& [content, padded] : {std::pair{301, false}, std::pair{302, true}}) {
        ThinScrollView view(ViewEnv{});
        QWidget* inner = block(content);
        view.setContent(inner);
        render(view, {200, 300});
        EXPECT_EQ(view.currentThumb().has_value(), padded) << content;
        EXPECT_EQ(inner->width(), padded ? 190 : 200) << content;
    }
}

TEST(ThinScrollView, MovementWakesTheThumbWithOnePendingTimer)
{
    ThinScrollView view(ViewEnv{});
    view.setContent(block(1200));
    render(view, {200, 300});
    // The pointer is elsewhere: only the movement makes the thumb active.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hovering());
    EXPECT_FALSE(view.scrolling());
    QScrollBar* bar = view.area()->verticalScrollBar();
    bar->setValue(100);
    EXPECT_TRUE(view.scrolling());
    EXPECT_TRUE(view.idleTimer().isActive());
    wait(500);
    bar->setValue(300); // restarts the one timer
    EXPECT_TRUE(view.idleTimer().isActive());
    EXPECT_GT(view.idleTimer().remainingTime(), 700);
    EXPECT_DOUBLE_EQ(view.currentThumb()->width, 5);
    wait(600); // 1.1 s after the first movement, 0.6 s after the last
    EXPECT_TRUE(view.scrolling());
    wait(450);
    EXPECT_FALSE(view.scrolling());
    EXPECT_FALSE(view.idleTimer().isActive());
    EXPECT_DOUBLE_EQ(view.currentThumb()->width, 3);
}

// The thumb is drawn at the trailing edge over the list, at rest and widened by a movement,
// and nowhere else.
TEST(ThinScrollView, TheThumbIsDrawnAtTheTrailingEdge)
{
    ThinScrollView view(ViewEnv{});
    view.setContent(block(1200));
    const auto brightness = [](const QImage& image, int x, int y) {
        return qGray(image.pixel(x, y));
    };
    const QImage rest = render(view, {200, 300});
    const int background = brightness(rest, 100, 30);
    // At rest: 3 wide, 4 from the edge, 4 to 77 high.
    EXPECT_GT(brightness(rest, 194, 30), background + 10);
    EXPECT_EQ(brightness(rest, 194, 120), background);
    EXPECT_EQ(brightness(rest, 185, 30), background);
    // Scrolled: 5 wide, 3 from the edge, further down.
    view.area()->verticalScrollBar()->setValue(450);
    const QImage moved = render(view, {200, 300});
    EXPECT_GT(brightness(moved, 193, 150), background + 10);
    EXPECT_EQ(brightness(moved, 193, 30), background);
}

TEST(InnerScroll, SnapshotIsAPlainStackCutAtTheFrame)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(block(500));
    InnerScroll scroll(ViewEnv{true, true}, content);
    EXPECT_EQ(scroll.scrollView(), nullptr);
    // It gives way down to its least height; a column too short for that scrolls whole.
    EXPECT_EQ(scroll.minimumSizeHint().height(), InnerScroll::leastHeight);
    render(scroll, {200, 120});
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 500)); // at its own height, cut by the frame

    ThinScrollView plain(ViewEnv{true, true});
    plain.setContent(block(500));
    EXPECT_EQ(plain.area(), nullptr);
    EXPECT_EQ(plain.minimumSizeHint().height(), 500); // nothing scrolls, nothing is cut
}

namespace {

// A column of a 200 high head, a list of 300 in an inner scroll, and a 100 high foot.
struct Column {
    QWidget* content = new QWidget;
    QWidget* list = block(300);
    InnerScroll* inner;

    explicit Column(const ViewEnv& env)
    {
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(block(200));
        inner = new InnerScroll(env, list);
        stack->addWidget(inner, 1);
        stack->addWidget(block(100));
    }
};

} // namespace

// While the fixed parts and a bit of the list fit, the list gives way and the column takes the
// room; below that the column keeps all of its height and scrolls as a whole (a picture cuts
// it at the bottom), so nothing in it is squeezed and the whole list stays in reach.
TEST(InnerScroll, AColumnScrollsAsAWholeWhenItsFixedPartsDoNotFit)
{
    struct Case {
        int room, column, list;
    };
    const int least = 200 + InnerScroll::leastHeight + 100;
    const Case cases[] = {
        {700, 700, 400}, // the list's room grows past its content
        {600, 600, 300}, // all of it
        {450, 450, 150}, // the list gives way
        {least, least, InnerScroll::leastHeight},
        {least - 1, 600, 300}, // scrolls as a whole
        {200, 600, 300},       // cut by a picture's frame
    };
    for (const bool snapshot : {false, true}) {
        for (const Case& c : cases) {
            Column column(ViewEnv{true, snapshot});
            InnerScroll* page = InnerScroll::column(ViewEnv{true, snapshot}, column.content);
            render(*page, {300, c.room});
            QApplication::processEvents();
            EXPECT_EQ(page->minimumSizeHint().height(), 0);
            EXPECT_EQ(column.content->height(), c.column) << c.room << " " << snapshot;
            EXPECT_EQ(column.inner->height(), c.list) << c.room << " " << snapshot;
            if (!snapshot) {
                EXPECT_EQ(page->scrollView()->area()->verticalScrollBar()->maximum(),
                          std::max(c.column - c.room, 0))
                    << c.room;
            }
            delete page;
        }
    }
}

namespace {

// A column with a button at its top and one far below it.
struct TallColumn {
    QWidget* content = new QWidget;
    QPushButton* top = new QPushButton(u"вверху"_s);
    QPushButton* bottom = new QPushButton(u"внизу"_s);
    TallColumn()
    {
        auto* column = new QVBoxLayout(content);
        column->addWidget(top);
        column->addSpacing(1500);
        column->addWidget(bottom);
    }
};

void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

// The view is no stop of the Tab chain; a control Tab reaches below the fold is scrolled into
// view; the scrolling keys a control inside leaves scroll neither the view nor the one around
// it away from the control, and bring it back into view where the pointer scrolled it away.
// With the focus outside, they scroll the view.
TEST(ThinScrollView, TheKeyboardScrollsItAndRevealsTheFocus)
{
    QWidget window;
    auto* outerLayout = new QVBoxLayout(&window);
    auto* outerContent = new QWidget;
    auto* outerColumn = new QVBoxLayout(outerContent);
    TallColumn inner;
    auto* view = new ThinScrollView(ViewEnv{true, false});
    view->setContent(inner.content);
    view->setFixedHeight(200);
    outerColumn->addWidget(view);
    outerColumn->addSpacing(1000);
    auto* outer = new ThinScrollView(ViewEnv{true, false});
    outer->setContent(outerContent);
    outerLayout->addWidget(outer);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settleEvents();
    QScrollBar* bar = view->area()->verticalScrollBar();
    QScrollBar* page = outer->area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_GT(page->maximum(), 0);
    EXPECT_EQ(view->area()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(outer->area()->focusPolicy(), Qt::NoFocus);

    inner.top->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(inner.top, Qt::Key_Tab);
    settleEvents();
    ASSERT_TRUE(inner.bottom->hasFocus()) << "the next stop is the button, not a scroll area";
    const auto shown = [&](const QScrollArea* area) {
        const QRect at(inner.bottom->mapTo(area->viewport(), QPoint()), inner.bottom->size());
        return area->viewport()->rect().contains(at);
    };
    EXPECT_TRUE(shown(view->area()));
    EXPECT_EQ(bar->value(), bar->maximum());

    // The page scrolled away from the button, as the wheel does: the first key the button
    // leaves brings it back, and none scrolls either view on from there.
    page->setValue(page->maximum());
    ASSERT_FALSE(shown(outer->area()));
    QTest::keyClick(inner.bottom, Qt::Key_PageUp);
    EXPECT_TRUE(shown(view->area()));
    EXPECT_TRUE(shown(outer->area())) << "brought back into view";
    const int at = bar->value(), pageAt = page->value();
    for (const Qt::Key key : {Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End}) {
        QTest::keyClick(inner.bottom, key);
        EXPECT_EQ(bar->value(), at) << key;
        EXPECT_EQ(page->value(), pageAt) << key;
    }
    const QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(view->scrollByKey(up)) << "the focus is inside";
    inner.bottom->clearFocus();
    EXPECT_TRUE(view->scrollByKey(up)) << "the focus is outside";
    EXPECT_LT(bar->value(), at);
    EXPECT_FALSE(view->scrollByKey(letter));
}

// A list that runs past its card with nothing in it the keyboard reaches is a stop itself,
// named after its card: the keys scroll it, and its ring shows while it holds the focus. Once
// it fits it is no stop.
TEST(ThinScrollView, AListWithNothingToReachIsAStopNamedAfterItsCard)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(u"до"_s);
    column->addWidget(before);
    auto* card = new Card(true, 22);
    card->body()->addWidget(new CardTitle({}, u"Тома Mac"_s, {}));
    auto* list = new QWidget;
    list->setMinimumHeight(900);
    auto* inner = new InnerScroll(ViewEnv{true, false}, list);
    card->body()->addWidget(inner, 1);
    column->addWidget(card);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settleEvents();
    QScrollArea* area = inner->scrollView()->area();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(area->accessibleName(), u"Тома Mac"_s);

    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(area->hasFocus());
    QTest::keyClick(area, Qt::Key_Down);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    settleEvents();
    const QImage image = inner->scrollView()->grab().toImage();
    const QColor ring = image.pixelColor(image.width() / 2, int(image.devicePixelRatio()));
    EXPECT_LE(distance(ring, GraphiteColor::wineBright()), 40) << ring.name().toStdString();

    list->setMinimumHeight(10);
    window.resize(400, 600);
    settleEvents();
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(area->hasFocus());
}
