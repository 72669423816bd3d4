#pragma once

#include <QEasingCurve>
#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;
class QWidget;

// How value changes move. Each maker returns nothing while Reduce Motion is on, so the
// change is applied at once; callers never check the setting themselves.
//
//     fill.animateTo(model.fraction, themeAnimation());   // a meter's bar
//     hover.animateTo(isHovered ? 1 : 0, hoverAnimation());
struct Animation {
    int durationMs = 0;
    QEasingCurve curve;
};

// Value changes inside cards: classic a soft spring (0.5 s response, 0.86 damping), graphite a
// quick curve (0.22, 1)-(0.36, 1) of 0.22 s.
std::optional<Animation> themeAnimation();
// Hover and press feedback of surfaces: the same curve over 0.14 s in both looks.
std::optional<Animation> hoverAnimation();
// The change of look and the opening of issue rows: the 0.22 s curve in both looks.
std::optional<Animation> lookAnimation();

// A number that follows its target, animated or at once, and repaints its widget (or the part
// of it that the value draws) on every step. Owned by (and living as long as) that widget.
class AnimatedValue {
public:
    explicit AnimatedValue(QWidget* owner, double initial = 0);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    double value() const { return current; }
    double target() const { return goal; }
    // A new target restarts from where the value is now; no animation jumps.
    void animateTo(double target, const std::optional<Animation>& animation);
    // Called after every change of the value, besides the owner's repaint.
    void setOnStep(std::function<void()> step) { onStep = std::move(step); }
    // The part of the owner that a step from one value to another repaints (a bar's moving
    // edge); the rest of it is not repainted on a step.
    void setArea(std::function<QRect(double from, double to)> part) { area = std::move(part); }
    // How many device pixels the drawing moves per unit of the value. With it, a step that
    // would move the drawing by less than a pixel repaints nothing, and the last step
    // that does lands on the target when less than that is left: a small move of a bar takes
    // a few frames instead of every one, and wakes the program only for those.
    void setPixels(std::function<double()> perUnit) { pixels = std::move(perUnit); }

    // The one timer behind every move with pixels: it runs only while one of them does.
    static const QTimer& frameClock();

private:
    friend class FrameClock;

    QWidget* owner;
    QVariantAnimation* running;
    // With pixels: the frames of a move that repaint are known when it starts, and the shared
    // frame clock wakes for those alone.
    struct Move {
        double from = 0, to = 0;
        int durationMs = 0;
        QEasingCurve curve;
        qint64 start = 0; // on the frame clock
        QList<int> at;    // ms after the start; the last ends the move
    } move;
    bool planned = false;
    double current;
    double goal;
    std::function<void()> onStep;
    std::function<QRect(double, double)> area;
    std::function<double()> pixels;
    double drawn; // the value of the last repaint asked for

    void stepped(bool last);
    double moveValue(qint64 ms) const;
    void planMove(const Animation& animation);
    // The clock's time of the next planned frame after `now`.
    qint64 nextFrame(qint64 now) const;
    void moveStep(qint64 now);
};
