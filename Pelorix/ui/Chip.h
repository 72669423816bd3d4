#pragma once

#include "ui/Palette.h"
#include "ui/Readable.h"

#include <QString>
#include <QWidget>

#include <optional>

// A small capsule label at its natural size: neutral (secondary text on a faint capsule) or in
// a tint (text and capsule in that colour).
//
//     new Chip(plan);
//     new Chip(u"просрочено"_s, ColorRole::bad);
class Chip : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit Chip(const QString& text = {}, std::optional<ColorRole> tint = std::nullopt,
                  QWidget* parent = nullptr);
    void set(const QString& text, std::optional<ColorRole> tint = std::nullopt);
    QString text() const { return label; }

    // The colours of a chip: text, capsule fill and border.
    struct Colours {
        Tint text;
        Tint fill;
        Tint border;
        bool operator==(const Colours&) const = default;
    };
    static Colours colours(std::optional<ColorRole> tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label;
    std::optional<ColorRole> tint;
};
