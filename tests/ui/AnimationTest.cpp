#include "ui/Animation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A shown widget with a value that moves 100 device pixels per unit, and what its steps and
// the timers of the widget's children did.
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
        if (event->type() == QEvent::Timer && watched->parent() == &owner)
            ++wakes;
        return false;
    }

    void runFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

const Animation quick{220, QEasingCurve(QEasingCurve::OutCubic)};

} // namespace

// A move of a pixel or a few wakes only for the frames planned to move it half a pixel (a late
// wake may find less and repaint nothing), each step moves it that far, and it ends exactly on
// the target, at its last visible step when less than a step is left.
TEST(AnimatedValue, SmallMovesWakeForTheirVisibleStepsAlone)
{
    QEasingCurve spring(QEasingCurve::OutBack); // overshoots, as the classic spring does
    const struct {
        double to;
        Animation animation;
        int mostWakes; // a half-pixel step each along the way, and the end
    } cases[] = {
        {0.01, quick, 3},
        {0.03, quick, 7},
        {-0.02, {600, spring}, 8}, // out past 2 px, and back
    };
    for (const auto& c : cases) {
        Moving m;
        m.value.animateTo(c.to, c.animation);
        m.runFor(c.animation.durationMs + 150);
        ASSERT_FALSE(m.steps.isEmpty()) << c.to;
        EXPECT_EQ(m.steps.last(), c.to) << c.to;
        EXPECT_LE(m.wakes, c.mostWakes) << c.to;
        EXPECT_GE(m.wakes, m.steps.size()) << c.to;
        double before = 0;
        for (qsizetype i = 0; i + 1 < m.steps.size(); ++i) {
            EXPECT_GE(std::abs(m.steps[i] - before) * 100, 0.5) << c.to << " step " << i;
            before = m.steps[i];
        }
    }
}

// A new target starts from where the value is then; the same target again changes nothing.
TEST(AnimatedValue, NewTargetsDuringAMove)
{
    Moving m;
    m.value.animateTo(0.5, quick);
    m.runFor(60);
    const double partWay = m.value.value();
    ASSERT_GT(partWay, 0.1);
    ASSERT_LT(partWay, 0.5);

    m.value.animateTo(0.5, quick);
    m.runFor(200);
    EXPECT_EQ(m.value.value(), 0.5) << "the same target restarted the move";

    m.value.animateTo(0.2, quick);
    m.runFor(30);
    m.steps.clear();
    m.value.animateTo(0.3, quick);
    const double from = m.value.value();
    EXPECT_GT(from, 0.2);
    EXPECT_LT(from, 0.5);
    m.runFor(300);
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
