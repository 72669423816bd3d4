#pragma once

#include "ui/ViewEnv.h"

#include <QWidget>

// Two columns in all the space a page offers: the left one at a fixed share of the width (the
// 16 of gap taken off first, then rounded down to a whole point), the right one the rest. Both
// start at the top; a column whose content does not take the height stays at its own height,
// the room below it empty. A column whose fixed parts are taller than the page scrolls as a
// whole (in a picture it is cut at the bottom); nothing in it is squeezed. Nest one in a
// column for three.
//
//     auto* split = new SplitColumns(0.4, macCard, rightColumn, env);
class SplitColumns : public QWidget {
public:
    static constexpr int gap = 16;

    // The left column's width in a width W; never negative.
    static int leftWidth(double ratio, int width);

    // Takes ownership of both.
    SplitColumns(double ratio, QWidget* left, QWidget* right, const ViewEnv& env,
                 QWidget* parent = nullptr);
    void setRatio(double ratio);
    // The columns as given.
    QWidget* left() const { return given[0]; }
    QWidget* right() const { return given[1]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    void place();

    double ratio;
    QWidget* given[2];
    // Each column in the scroll that holds it, or the column itself when it scrolls already.
    QWidget* columns[2];
    QSize toldHint, toldLeast; // as the page last learnt them
};
