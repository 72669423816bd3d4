#pragma once

// Qt's animations on a clock of the test's own while it lives: each `step` moves every running
// animation on by one frame, however slowly the machine runs, so a test sees the frames of a
// move in between its ends even on a loaded machine, where the wall clock may skip them all.

#include <QAbstractAnimation>
#include <QCoreApplication>

class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations&) = delete;
    SteppedAnimations& operator=(const SteppedAnimations&) = delete;

    qint64 elapsed() const override { return now; }

    // One frame later; what it changed is painted before this returns.
    void step(int ms = 16)
    {
        now += ms;
        advance();
        QCoreApplication::processEvents();
    }

protected:
    // Qt counts a driver's time from each of its starts.
    void start() override
    {
        now = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now = 0;
};
