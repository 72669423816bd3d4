#pragma once

#include "common/Level.h"
#include "ui/Animation.h"
#include "ui/Palette.h"

#include "ui/ModelView.h"
#include "ui/Readable.h"

#include <QString>

#include <optional>

// A labelled level bar: label at the left, the caller's figure at the right, a bar below.
// Without a level the level follows the value: bad from `warnAt` up, else ok (never warn).
//
//     meter->setModel(Meter::build(u"Память"_s, used / total, text, 0.85));
//     meter->setModel(Meter::build(u"Подкачка"_s, ratio, text, 0.85, ratio > 0.5 ? Level::warn :
//     Level::ok));
//
// The bar's changes animate with the look's animation. 12 of space below it is part of it.
struct MeterDrawing {
    QString label;
    QString text;
    double fraction = 0; // the bar, kept within 0...1
    Level level = Level::ok;
    bool tinted = false; // the shown level is not ok
    Tint fill;           // the level colour when tinted, else the text colour at 0.85
    bool operator==(const MeterDrawing&) const = default;
};

class Meter : public ModelView<MeterDrawing>, public Readable {
public:
    Reading reading() const override;
    static Model build(const QString& label, double value, const QString& text, double warnAt,
                       std::optional<Level> level = std::nullopt);

    explicit Meter(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changed(const Model& old) override;
    QRegion changedArea(const Model& old) const override;

private:
    QRectF track() const;

    AnimatedValue bar;
};
