#pragma once

#include "common/Level.h"

#include <QColor>

#include <optional>

// Colours of the two looks.
//
// Views hold no colours of their own: they call a token while painting, so a repaint after a
// change of look picks the new colour. Model builders do not touch colours at all; they hand
// out a `ColorRole` (with an opacity where one is needed) and the painter resolves it with
// `Palette::color`. There is no green anywhere: the ok level is the text colour.
//
//     p.setPen(Palette::color(model.valueRole));
//     p.fillRect(r, Palette::level(Level::warn));

// The fixed colours of the graphite look; a few surfaces use them directly in both looks.
namespace GraphiteColor {
const QColor& page();        // #050608
const QColor& pageBottom();  // #0A0B0E
const QColor& popover();     // #0B0C10
const QColor& card();        // #17191F
const QColor& raised();      // #1D2027
const QColor& raisedHover(); // #232733
const QColor& tile();        // #111318
const QColor& wine();        // #C61F32
const QColor& wineBright();  // #D62839
const QColor& wineDeep();    // #7E1322
const QColor& text();        // #F5F7FA
const QColor& soft();        // #B8BEC8
const QColor& secondary();   // #8C939F
const QColor& muted();       // #6E747F
const QColor& hairline();    // rgb(255, 236, 238) at 0.085
const QColor& hoverLine();   // rgb(255, 236, 238) at 0.15
const QColor& edge();        // white at 0.08
const QColor& bad();         // #E5303F
const QColor& warn();        // #E8A33A
} // namespace GraphiteColor

// The roles a model builder names instead of a colour.
enum class ColorRole {
    text,
    secondary,
    muted,
    bad,
    warn,
    accent,
    tileFill,
    hairline,
    page,
    cardFill,
    memorySystem,
    memoryCompressed,
    memoryCache,
};

// A role and the opacity it is drawn at.
struct Tint {
    ColorRole role = ColorRole::text;
    double opacity = 1;
    bool operator==(const Tint&) const = default;
};

// The look-dependent tokens; each reads ThemeState::shared().mode().
namespace Palette {
QColor text();
QColor secondary();
QColor muted();
QColor bad();
QColor warn();
QColor accent();
QColor tileFill();
QColor hairline();
QColor page();
QColor cardFill();
QColor memorySystem();
QColor memoryCompressed();
QColor memoryCache();

// warn and bad give their colours; ok gives the text colour.
QColor level(Level level);
// The role behind `level`.
ColorRole levelRole(Level level);
// The level a colour stands for: warn and bad; none for the others (ok is the text colour).
std::optional<Level> levelOf(ColorRole role);

QColor color(ColorRole role);
QColor color(Tint tint);
// `c` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor c, double opacity);
// The way from `from` (t = 0) to `to` (t = 1), every channel and the alpha alike: the colour
// of a hover that is part way in.
QColor mix(const QColor& from, const QColor& to, double t);
} // namespace Palette
