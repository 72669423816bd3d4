#include "ui/Animation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A shown widget with a value that moves 100 device pixels per unit, its steps, and the wakes
// of the frame clock.
struct Moving : QObject {
    QWidget owner;
    AnimatedValue value{&owner, 0};
    QList<double> steps;
    int wakes = 0;

    Moving()
    {
        owner.resize(100, 20);
        owner.show();
        value.setPixels([] { return 100.0; });
        value.setOnStep([this] { steps.append(value.value()); });
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Moving() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched == &AnimatedValue::frameClock())
            ++wakes;
        return false;
    }
};

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const Animation quick{220, QEasingCurve(QEasingCurve::OutCubic)};

} // namespace

// A move of a pixel or a few wakes only for the frames planned to move it a pixel (a late wake
// may find less and repaint nothing), each step moves it that far, and it ends exactly on the
// target, at its last visible step when less than a step is left.
TEST(AnimatedValue, SmallMovesWakeForTheirVisibleStepsAlone)
{
    QEasingCurve spring(QEasingCurve::OutBack); // overshoots, as the classic spring does
    const struct {
        double to;
        Animation animation;
        int mostWakes; // a one-pixel step each along the way, and the end
    } cases[] = {
        {0.01, quick, 2},
        {0.03, quick, 4},
        {-0.02, {600, spring}, 5}, // out past 2 px, and back
    };
    for (const auto& c : cases) {
        Moving m;
        m.value.animateTo(c.to, c.animation);
        runFor(c.animation.durationMs + 150);
        ASSERT_FALSE(m.steps.isEmpty()) << c.to;
        EXPECT_EQ(m.steps.last(), c.to) << c.to;
        EXPECT_LE(m.wakes, c.mostWakes) << c.to;
        EXPECT_GE(m.wakes, m.steps.size()) << c.to;
        double before = 0;
        for (qsizetype i = 0; i + 1 < m.steps.size(); ++i) {
            EXPECT_GE(std::abs(m.steps[i] - before) * 100, 1.0) << c.to << " step " << i;
            before = m.steps[i];
        }
    }
}

// A new target starts from where the value is then; the same target again changes nothing.
TEST(AnimatedValue, NewTargetsDuringAMove)
{
    Moving m;
    m.value.animateTo(0.5, quick);
    runFor(60);
    const double partWay = m.value.value();
    ASSERT_GT(partWay, 0.1);
    ASSERT_LT(partWay, 0.5);

    m.value.animateTo(0.5, quick);
    runFor(200);
    EXPECT_EQ(m.value.value(), 0.5) << "the same target restarted the move";

    m.value.animateTo(0.2, quick);
    runFor(30);
    m.steps.clear();
    m.value.animateTo(0.3, quick);
    const double from = m.value.value();
    EXPECT_GT(from, 0.2);
    EXPECT_LT(from, 0.5);
    runFor(300);
    ASSERT_FALSE(m.steps.isEmpty());
    // No step jumps back towards where the second move began.
    EXPECT_LT(std::abs(m.steps.first() - from), 0.05);
    EXPECT_EQ(m.steps.last(), 0.3);

    // Without an animation, or on a hidden widget, at once.
    m.value.animateTo(0.7, std::nullopt);
    EXPECT_EQ(m.value.value(), 0.7);
    m.owner.hide();
    m.value.animateTo(0.1, quick);
    EXPECT_EQ(m.value.value(), 0.1);
}

// A value moved again after a move has ended starts from where it is: no step lands on the new
// end first (or on the old start), and each step goes the new way.
TEST(AnimatedValue, AMoveAfterAnEndedOneStartsWhereTheValueIs)
{
    QWidget owner;
    owner.resize(100, 20);
    owner.show();
    AnimatedValue value(&owner, 0);
    QList<double> steps;
    value.setOnStep([&] { steps.append(value.value()); });
    for (const double target : {1.0, 0.0, 1.0}) {
        const double from = value.value();
        steps.clear();
        value.animateTo(target, quick);
        runFor(400);
        ASSERT_FALSE(steps.isEmpty()) << target;
        EXPECT_LT(std::abs(steps.first() - from), 0.5) << "to " << target << ", the first step is " << steps.first();
        for (qsizetype i = 1; i < steps.size(); ++i)
            EXPECT_TRUE(target > from ? steps[i] >= steps[i - 1] : steps[i] <= steps[i - 1])
                << "to " << target << ": " << steps[i - 1] << " then " << steps[i];
        EXPECT_EQ(steps.last(), target);
    }
}

// Moves that run together step on the same wakes of one clock, so they repaint in the same
// frames; the clock stops once no move runs, also when a moving value goes away.
TEST(AnimatedValue, MovesTogetherShareTheFrameClock)
{
    const double targets[] = {0.02, 0.05, 0.11};
    int aloneMost = 0, aloneSum = 0;
    for (double to : targets) {
        Moving m;
        m.value.animateTo(to, quick);
        runFor(quick.durationMs + 150);
        aloneMost = std::max(aloneMost, m.wakes);
        aloneSum += m.wakes;
    }
    ASSERT_FALSE(AnimatedValue::frameClock().isActive());

    std::vector<std::unique_ptr<Moving>> all;
    QSet<int> frames; // the wakes on which any of them stepped
    for (size_t i = 0; i < std::size(targets); ++i) {
        all.push_back(std::make_unique<Moving>());
        Moving& m = *all.back();
        m.value.setOnStep([&m, &frames] { frames.insert(m.wakes); });
    }
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->value.animateTo(targets[i], quick);
    EXPECT_TRUE(AnimatedValue::frameClock().isActive());
    runFor(quick.durationMs + 150);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->value.value(), targets[i]);
    // Together they take about the frames and wakes of the busiest alone, not their sum (a
    // busy machine's late wakes shift the frames a little, so the bound is halfway between).
    const int shared = aloneMost + (aloneSum - aloneMost) / 2;
    EXPECT_LE(all[0]->wakes, shared);
    EXPECT_LE(frames.size(), shared);
    EXPECT_FALSE(AnimatedValue::frameClock().isActive());

    {
        Moving m;
        m.value.animateTo(0.5, quick);
        runFor(30);
        EXPECT_TRUE(AnimatedValue::frameClock().isActive());
    }
    EXPECT_FALSE(AnimatedValue::frameClock().isActive()) << "a gone value kept the clock running";
    runFor(50); // nothing steps a value that is gone
}
