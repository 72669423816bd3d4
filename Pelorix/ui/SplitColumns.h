#pragma once

#include <QWidget>

// Two columns in all the space a page offers: the left one at a fixed share of the width (the
// 16 of gap taken off first, then rounded down to a whole point), the right one the rest. Both
// start at the top; a column whose content does not take the height stays at its own height,
// the room below it empty. Nest one in a column for three.
//
//     auto* split = new SplitColumns(0.4, macCard, rightColumn);
class SplitColumns : public QWidget {
public:
    static constexpr int gap = 16;

    // The left column's width in a width W; never negative.
    static int leftWidth(double ratio, int width);

    // Takes ownership of both.
    SplitColumns(double ratio, QWidget* left, QWidget* right, QWidget* parent = nullptr);
    void setRatio(double ratio);
    QWidget* left() const { return columns[0]; }
    QWidget* right() const { return columns[1]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    void place();

    double ratio;
    QWidget* columns[2];
};
