#pragma once

#include "common/Level.h"
#include "ui/Readable.h"

#include <QPointF>
#include <QWidget>

class QPainter;

// The level dot: 8 across, warn and bad in their colour with a faint 16-point halo, ok a
// half-transparent text-coloured dot without halo.
//
// The widget is 16 square, the halo included: take 4 off the spacing on each side where the
// design places an 8-point dot. Rows that paint themselves call StatusDot::paint.
class StatusDot : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit StatusDot(Level level = Level::ok, QWidget* parent = nullptr);
    void setLevel(Level level);
    Level level() const { return shown; }

    static void paint(QPainter& p, QPointF centre, Level level);
    // Half the width of what paint() draws, the halo included.
    static constexpr double reach = 8;

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Level shown;
};
