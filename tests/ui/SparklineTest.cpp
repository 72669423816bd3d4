#include "Sample.h"

#include "ui/Sparkline.h"
#include "ui/SplitColumns.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SparkScale, WidensFlatSeries)
{
    struct Case {
        QList<double> values;
        double minSpan, lo, hi;
    };
    const Case cases[] = {
        {{40, 41, 42}, 10, 36, 46}, // widened around the middle
        {{10, 50}, 10, 10, 50},     // spread enough already
        {{7, 7, 7, 7, 7}, 0, 7, 8}, // flat, no span: on the bottom
        {{7, 7}, 4, 5, 9},          {{}, 10, -5, 5}, {{}, 0, 0, 1}, {{-3, 2}, 1, -3, 2},
    };
    for (const Case& c : cases) {
        const SparkScale s(c.values, c.minSpan);
        EXPECT_DOUBLE_EQ(s.lo, c.lo) << c.values.size() << " " << c.minSpan;
        EXPECT_DOUBLE_EQ(s.hi, c.hi) << c.values.size() << " " << c.minSpan;
    }
}

TEST(SparkPath, PointsKeepTwoFromTheEdges)
{
    const QRectF r(10, 20, 100, 24);
    EXPECT_TRUE((SparkPath{{5}, SparkScale({5}, 0)}.in(r).isEmpty()));
    EXPECT_TRUE((SparkPath{{}, SparkScale({}, 0)}.in(r).isEmpty()));

    const SparkPath line{{36, 46, 41}, SparkScale({36, 46, 41}, 0)};
    EXPECT_EQ(line.point(0, r), QPointF(10, 20 + 22));  // lo: 2 above the bottom
    EXPECT_EQ(line.point(1, r), QPointF(60, 20 + 2));   // hi: 2 below the top
    EXPECT_EQ(line.point(2, r), QPointF(110, 20 + 12)); // the last point on the right edge
    const QPainterPath path = line.in(r);
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(110, 32));

    // A flat series with no span runs 2 above the bottom; a tiny chart keeps a 1-point band.
    const SparkPath flat{{7, 7, 7}, SparkScale({7, 7, 7}, 0)};
    EXPECT_DOUBLE_EQ(flat.point(1, r).y(), 20 + 22);
    EXPECT_DOUBLE_EQ(flat.point(1, QRectF(0, 0, 10, 3)).y(), 3);
}

TEST(Sparkline, RangeTextRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(Sparkline::rangeText({12.4, 30, 57.6}, u"%"_s), u"12–58%"_s);
    EXPECT_EQ(Sparkline::rangeText({2.5, 2.5}, u""_s), u"3–3"_s);
    EXPECT_EQ(Sparkline::rangeText({-2.5, 0.4}, u" мс"_s), u"-3–0 мс"_s);
    EXPECT_EQ(Sparkline::rangeText({1500, 12}, u""_s), u"12–1500"_s); // no digit grouping
    EXPECT_EQ(Sparkline::rangeText({42}, u"%"_s), std::nullopt);
    EXPECT_EQ(Sparkline::rangeText({}, u"%"_s), std::nullopt);
}

TEST(SplitColumns, LeftWidthTakesTheGapOffFirst)
{
    EXPECT_EQ(SplitColumns::leftWidth(0.5, 1001), 492);
    EXPECT_EQ(SplitColumns::leftWidth(0.4, 1300), 513);
    EXPECT_EQ(SplitColumns::leftWidth(0.5, 771), 377); // the inner split of the wide Mac tab
    EXPECT_EQ(SplitColumns::leftWidth(0.5, 16), 0);
    EXPECT_EQ(SplitColumns::leftWidth(0.5, 10), 0); // narrower than the gap: no negative width

    auto* left = new QWidget;
    left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* right = new QWidget;
    right->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    right->setFixedHeight(120);
    SplitColumns split(0.4, left, right, ViewEnv{});
    render(split, {1300, 600});
    const auto at = [&split](QWidget* column) {
        return QRect(column->mapTo(&split, QPoint()), column->size());
    };
    EXPECT_EQ(at(left), QRect(0, 0, 513, 600));
    EXPECT_EQ(at(right), QRect(529, 0, 771, 120)); // the rest, pinned to the top
    split.resize(1001, 600);
    split.setRatio(0.5);
    QApplication::processEvents();
    EXPECT_EQ(left->width(), 492);
    EXPECT_EQ(at(right).left(), 508);
    EXPECT_EQ(right->width(), 493);
    split.resize(10, 600);
    QApplication::processEvents();
    EXPECT_EQ(left->width(), 0);
    EXPECT_EQ(right->width(), 0);
}
