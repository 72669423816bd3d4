#include "ui/Animation.h"

#include "platform/ReduceMotion.h"
#include "ui/ThemeState.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace {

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
    : owner(owner), running(new QVariantAnimation(owner)), current(initial), goal(initial),
      drawn(initial)
{
    QObject::connect(running, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        current = v.toDouble();
        stepped(running->currentTime() >= running->duration());
    });
}

void AnimatedValue::animateTo(double target, const std::optional<Animation>& animation)
{
    if (target == goal && (running->state() == QAbstractAnimation::Running || current == goal))
        return;
    goal = target;
    running->stop();
    if (!animation || animation->durationMs <= 0 || !owner->isVisible()) {
        current = target;
        stepped(true);
        return;
    }
    running->setStartValue(current);
    running->setEndValue(target);
    running->setDuration(animation->durationMs);
    running->setEasingCurve(animation->curve);
    running->start();
}

void AnimatedValue::stepped(bool last)
{
    if (pixels && !last && std::abs(current - drawn) * pixels() < 0.25)
        return;
    drawn = current;
    if (area)
        owner->update(area());
    else
        owner->update();
    if (onStep)
        onStep();
}
