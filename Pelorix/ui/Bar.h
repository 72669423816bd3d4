#pragma once

#include "common/Level.h"
#include "ui/Palette.h"
#include "ui/Readable.h"

#include <QWidget>

// A plain progress bar `height` thick, as wide as offered: warn and bad fill in their colour,
// ok in the text colour at 0.8. It does not animate (Meter does). A reader hears it named by
// the row or tile it stands in, its value the percent their texts show of it.
//
//     auto* bar = new Bar(4);
//     bar->set(progress, Level::ok);
class Bar : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit Bar(double height = 6, QWidget* parent = nullptr);
    void set(double value, Level level);

    // The filled share (0...1) and its colour.
    static double fraction(double value);
    static Tint fill(Level level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value = 0;
    Level level = Level::ok;
    double thickness;
};
