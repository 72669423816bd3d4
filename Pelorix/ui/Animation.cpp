#include "ui/Animation.h"

#include "platform/ReduceMotion.h"
#include "ui/ThemeState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// The least move of a drawing, in device pixels, that a frame shows. Where a move is quick
// each frame goes further anyway; its slow end steps whole pixels, and each frame spared is a
// repaint of the window and a round trip to the display spared.
constexpr double visibleStep = 1.0;

// The curve of the graphite look: control points (0.22, 1) and (0.36, 1).
QEasingCurve quickCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.22, 1}, {0.36, 1}, {1, 1});
    return curve;
}

// A damped spring released at 0 towards 1, as a curve over the time it takes to settle.
constexpr double springResponse = 0.5;
constexpr double springDamping = 0.86;
constexpr double springSettle = 0.6; // seconds; the remaining offset is below 0.2 %

double springAt(double t)
{
    const double omega = 2 * std::numbers::pi / springResponse;
    const double decay = springDamping * omega;
    const double ringing = omega * std::sqrt(1 - springDamping * springDamping);
    return 1 -
           std::exp(-decay * t) * (std::cos(ringing * t) + decay / ringing * std::sin(ringing * t));
}

qreal springCurve(qreal progress)
{
    static const double end = springAt(springSettle);
    return springAt(progress * springSettle) / end;
}

} // namespace

std::optional<Animation> themeAnimation()
{
    if (ReduceMotion::enabled())
        return std::nullopt;
    if (ThemeState::shared().mode() == AppTheme::classic) {
        QEasingCurve spring;
        spring.setCustomType(springCurve);
        return Animation{int(springSettle * 1000), spring};
    }
    return Animation{220, quickCurve()};
}

std::optional<Animation> hoverAnimation()
{
    if (ReduceMotion::enabled())
        return std::nullopt;
    return Animation{140, quickCurve()};
}

std::optional<Animation> lookAnimation()
{
    if (ReduceMotion::enabled())
        return std::nullopt;
    return Animation{220, quickCurve()};
}

// Every planned move of the thread's widgets on one timer. A wake steps every move, not only
// the ones that planned it: those with a visible step then repaint in the same frame, so moves
// started together (the bars of one sample) cost one window update a frame and not one each.
class FrameClock : public QObject {
public:
    static FrameClock& shared()
    {
        // Made again should the application be; it goes with the application.
        static QPointer<FrameClock> clock;
        if (!clock)
            clock = new FrameClock(QCoreApplication::instance());
        return *clock;
    }

    qint64 now() const { return clock.elapsed(); }
    const QTimer& timer() const { return wake; }

    void add(AnimatedValue* value)
    {
        if (!moving.contains(value))
            moving.append(value);
        schedule();
    }
    void remove(AnimatedValue* value)
    {
        moving.removeOne(value);
        schedule();
    }

private:
    explicit FrameClock(QObject* parent) : QObject(parent), wake(this)
    {
        clock.start();
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        connect(&wake, &QTimer::timeout, this, &FrameClock::tick);
    }

    void tick()
    {
        const qint64 t = now();
        // A step may start, end or drop moves (its repaint callback may): step a copy, each
        // move only while it is still there.
        const QList<AnimatedValue*> stepping = moving;
        for (AnimatedValue* value : stepping)
            if (moving.contains(value))
                value->moveStep(t);
        schedule();
    }

    void schedule()
    {
        if (moving.isEmpty()) {
            wake.stop();
            return;
        }
        const qint64 t = now();
        qint64 next = std::numeric_limits<qint64>::max();
        for (const AnimatedValue* value : std::as_const(moving))
            next = std::min(next, value->nextFrame(t));
        wake.start(int(std::clamp<qint64>(next - t, 0, std::numeric_limits<int>::max())));
    }

    QElapsedTimer clock;
    QTimer wake;
    QList<AnimatedValue*> moving;
};

const QTimer& AnimatedValue::frameClock()
{
    return FrameClock::shared().timer();
}

AnimatedValue::AnimatedValue(QWidget* owner, double initial)
    : owner(owner), running(new QVariantAnimation(owner)), current(initial), goal(initial),
      drawn(initial)
{
    QObject::connect(running, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        current = v.toDouble();
        stepped(running->currentTime() >= running->duration());
    });
}

AnimatedValue::~AnimatedValue()
{
    if (planned)
        FrameClock::shared().remove(this);
}

void AnimatedValue::animateTo(double target, const std::optional<Animation>& animation)
{
    const bool moving = running->state() == QAbstractAnimation::Running || planned;
    if (target == goal && (moving || current == goal))
        return;
    if (planned) {
        current = moveValue(FrameClock::shared().now() - move.start);
        planned = false;
        FrameClock::shared().remove(this);
    }
    goal = target;
    running->stop();
    if (!animation || animation->durationMs <= 0 || !owner->isVisible()) {
        current = target;
        stepped(true);
        return;
    }
    if (pixels) {
        planMove(*animation);
        return;
    }
    {
        // A finished animation given new ends says at once that its value is the new end, as
        // though the move were done: the value would jump there and back before it moves.
        const QSignalBlocker quiet(running);
        running->setStartValue(current);
        running->setEndValue(target);
        running->setDuration(animation->durationMs);
        running->setEasingCurve(animation->curve);
    }
    running->start();
}

double AnimatedValue::moveValue(qint64 ms) const
{
    const double progress = std::clamp(double(ms) / move.durationMs, 0.0, 1.0);
    return move.from + (move.to - move.from) * move.curve.valueForProgress(progress);
}

// The frames of the animation clock (16 ms) that move the drawing by a visible step, as
// stepped() judges them, and the end unless the last of them leaves less than a step to go.
void AnimatedValue::planMove(const Animation& animation)
{
    constexpr int frameMs = 16;
    move.from = current;
    move.to = goal;
    move.durationMs = animation.durationMs;
    move.curve = animation.curve;
    move.at.clear();
    const double perUnit = pixels();
    double shown = drawn;
    for (int ms = frameMs; ms < move.durationMs; ms += frameMs) {
        const double v = moveValue(ms);
        if (std::abs(v - shown) * perUnit >= visibleStep) {
            move.at.append(ms);
            shown = v;
        }
    }
    if (move.at.isEmpty() || std::abs(move.to - shown) * perUnit >= visibleStep)
        move.at.append(move.durationMs);
    FrameClock& clock = FrameClock::shared();
    move.start = clock.now();
    planned = true;
    clock.add(this);
}

qint64 AnimatedValue::nextFrame(qint64 now) const
{
    // The next planned frame that still moves the drawing a visible step from where a step
    // taken on another move's wake left it; the last planned frame ends the move, so while it
    // runs a later one is always there.
    const double perUnit = pixels();
    auto next = std::upper_bound(move.at.cbegin(), move.at.cend(), int(now - move.start));
    while (next != move.at.cend() && next + 1 != move.at.cend() &&
           std::abs(moveValue(*next) - drawn) * perUnit < visibleStep)
        ++next;
    return move.start + (next == move.at.cend() ? move.at.last() : *next);
}

void AnimatedValue::moveStep(qint64 now)
{
    const qint64 ms = now - move.start;
    const bool last = ms >= move.at.last();
    current = last ? move.to : moveValue(ms);
    if (last) {
        planned = false;
        FrameClock::shared().remove(this);
    }
    // Between its own planned frames a move repaints only when it has moved a visible step.
    stepped(last);
}

void AnimatedValue::stepped(bool last)
{
    if (pixels && !last && std::abs(current - drawn) * pixels() < visibleStep)
        return;
    const double before = std::exchange(drawn, current);
    if (area)
        owner->update(area(before, current));
    else
        owner->update();
    if (onStep)
        onStep();
}
