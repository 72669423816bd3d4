#include "ui/Animation.h"

#include "platform/ReduceMotion.h"
#include "ui/ThemeState.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// The least move of a drawing, in device pixels, that a frame shows: at 60 frames a second
// steps of half a pixel look as smooth as finer ones.
constexpr double visibleStep = 0.5;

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

AnimatedValue::AnimatedValue(QWidget* owner, double initial)
    : owner(owner), running(new QVariantAnimation(owner)), planned(new QTimer(owner)),
      current(initial), goal(initial), drawn(initial)
{
    QObject::connect(running, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        current = v.toDouble();
        stepped(running->currentTime() >= running->duration());
    });
    planned->setSingleShot(true);
    planned->setTimerType(Qt::PreciseTimer);
    QObject::connect(planned, &QTimer::timeout, owner, [this] { moveStep(); });
}

void AnimatedValue::animateTo(double target, const std::optional<Animation>& animation)
{
    const bool moving = running->state() == QAbstractAnimation::Running || planned->isActive();
    if (target == goal && (moving || current == goal))
        return;
    if (planned->isActive())
        current = moveValue(move.clock.elapsed());
    goal = target;
    running->stop();
    planned->stop();
    if (!animation || animation->durationMs <= 0 || !owner->isVisible()) {
        current = target;
        stepped(true);
        return;
    }
    if (pixels) {
        planMove(*animation);
        return;
    }
    running->setStartValue(current);
    running->setEndValue(target);
    running->setDuration(animation->durationMs);
    running->setEasingCurve(animation->curve);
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
    move.clock.start();
    planned->start(move.at.first());
}

void AnimatedValue::moveStep()
{
    const qint64 now = move.clock.elapsed();
    const bool last = now >= move.at.last();
    current = last ? move.to : moveValue(now);
    if (!last) {
        // The last planned frame ends the move, so a later one is always there.
        const auto next = std::upper_bound(move.at.cbegin(), move.at.cend(), int(now));
        planned->start(int(*next - now));
    }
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
