/*
 * Gives the interface its colours for the current theme. Painting code asks Palette for a role, a
 * level or a Tint, and the answer is looked up through the shared ThemeState on each call, so a
 * QColor kept across a theme change stays that of the old theme. Classic values stand as literals
 * in the Palette functions; the graphite ones come mostly from the constants in GraphiteColor,
 * which do not depend on the theme.
 */
#include "ui/Palette.h"

#include "ui/ThemeState.h"

namespace {

// The opacity runs from 0 to 1, unlike the channels, which run to 255.
QColor rgb(int r, int g, int b, double opacity = 1)
{
    QColor c(r, g, b);
    c.setAlphaF(float(opacity));
    return c;
}

// A mode other than classic gets the graphite colours, so a new theme would take them until it has
// a branch of its own.
bool classic()
{
    return ThemeState::shared().mode() == AppTheme::classic;
}

} // namespace

namespace GraphiteColor {
// Each made once, on first use.
const QColor& page()
{
    // A local static is built on the first call, which also lets other static objects ask for a
    // colour during start-up. The returned reference stays valid until the program's statics are
    // destroyed.
    static const QColor c = rgb(0x05, 0x06, 0x08);
    return c;
}
const QColor& pageBottom()
{
    static const QColor c = rgb(0x0A, 0x0B, 0x0E);
    return c;
}
const QColor& popover()
{
    static const QColor c = rgb(0x0B, 0x0C, 0x10);
    return c;
}
const QColor& card()
{
    static const QColor c = rgb(0x17, 0x19, 0x1F);
    return c;
}
const QColor& raised()
{
    static const QColor c = rgb(0x1D, 0x20, 0x27);
    return c;
}
const QColor& raisedHover()
{
    static const QColor c = rgb(0x23, 0x27, 0x33);
    return c;
}
const QColor& tile()
{
    static const QColor c = rgb(0x11, 0x13, 0x18);
    return c;
}
const QColor& wine()
{
    static const QColor c = rgb(0xC6, 0x1F, 0x32);
    return c;
}
const QColor& wineBright()
{
    static const QColor c = rgb(0xD6, 0x28, 0x39);
    return c;
}
const QColor& wineDeep()
{
    static const QColor c = rgb(0x7E, 0x13, 0x22);
    return c;
}
const QColor& text()
{
    static const QColor c = rgb(0xF5, 0xF7, 0xFA);
    return c;
}
const QColor& soft()
{
    static const QColor c = rgb(0xB8, 0xBE, 0xC8);
    return c;
}
const QColor& secondary()
{
    static const QColor c = rgb(0x8C, 0x93, 0x9F);
    return c;
}
const QColor& muted()
{
    static const QColor c = rgb(0x6E, 0x74, 0x7F);
    return c;
}
const QColor& hairline()
{
    // Nearly transparent, so the line takes on the surface below it and works on page, card and
    // popover alike.
    static const QColor c = rgb(255, 236, 238, 0.085);
    return c;
}
const QColor& hoverLine()
{
    static const QColor c = rgb(255, 236, 238, 0.15);
    return c;
}
const QColor& edge()
{
    static const QColor c = rgb(255, 255, 255, 0.08);
    return c;
}
const QColor& bad()
{
    static const QColor c = rgb(0xE5, 0x30, 0x3F);
    return c;
}
const QColor& warn()
{
    static const QColor c = rgb(0xE8, 0xA3, 0x3A);
    return c;
}
} // namespace GraphiteColor

namespace Palette {

// Classic colours are plain literals; graphite ones are the shared constants.
QColor text()
{
    return classic() ? rgb(0xF4, 0xF1, 0xEB) : GraphiteColor::text();
}
QColor secondary()
{
    return classic() ? rgb(0x9D, 0x99, 0x91) : GraphiteColor::secondary();
}
QColor muted()
{
    return classic() ? rgb(0x66, 0x62, 0x5C) : GraphiteColor::muted();
}
QColor bad()
{
    return classic() ? rgb(0xF1, 0x26, 0x17) : GraphiteColor::bad();
}
QColor warn()
{
    return classic() ? rgb(0xF2, 0xA5, 0x16) : GraphiteColor::warn();
}
QColor accent()
{
    // In classic this is the same red as bad(); only graphite tells the two apart. Code that needs
    // the meaning must compare roles, not colours.
    return classic() ? rgb(0xF1, 0x26, 0x17) : GraphiteColor::wine();
}
QColor tileFill()
{
    return classic() ? rgb(0x16, 0x16, 0x16) : GraphiteColor::tile();
}
QColor hairline()
{
    return classic() ? rgb(255, 255, 255, 0.09) : GraphiteColor::hairline();
}
QColor page()
{
    return classic() ? rgb(0x07, 0x07, 0x07) : GraphiteColor::page();
}
QColor cardFill()
{
    return classic() ? rgb(0x10, 0x10, 0x10) : GraphiteColor::card();
}
QColor memorySystem()
{
    // Graphite borrows its text greys for the memory colours, so changing soft or muted there
    // changes these as well.
    return classic() ? rgb(0xBD, 0xB8, 0xAF) : GraphiteColor::soft();
}
QColor memoryCompressed()
{
    return classic() ? rgb(0x7D, 0x79, 0x73) : GraphiteColor::muted();
}
QColor memoryCache()
{
    return classic() ? rgb(0x3A, 0x38, 0x36) : rgb(0x2C, 0x30, 0x3A);
}

// An ok level has no colour of its own and reads as ordinary text.
ColorRole levelRole(Level level)
{
    switch (level) {
    case Level::bad:
        return ColorRole::bad;
    case Level::warn:
        return ColorRole::warn;
    case Level::ok:
        break;
    }
    return ColorRole::text;
}

// The way back from levelRole for bad and warn only. Level::ok becomes the text role, which plain
// texts use too, so it gives nullopt rather than ok.
std::optional<Level> levelOf(ColorRole role)
{
    if (role == ColorRole::bad)
        return Level::bad;
    if (role == ColorRole::warn)
        return Level::warn;
    return std::nullopt;
}

QColor level(Level level)
{
    return color(levelRole(level));
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new role. The return after it serves a value outside the enum.
QColor color(ColorRole role)
{
    switch (role) {
    case ColorRole::text:
        return text();
    case ColorRole::secondary:
        return secondary();
    case ColorRole::muted:
        return muted();
    case ColorRole::bad:
        return bad();
    case ColorRole::warn:
        return warn();
    case ColorRole::accent:
        return accent();
    case ColorRole::tileFill:
        return tileFill();
    case ColorRole::hairline:
        return hairline();
    case ColorRole::page:
        return page();
    case ColorRole::cardFill:
        return cardFill();
    case ColorRole::memorySystem:
        return memorySystem();
    case ColorRole::memoryCompressed:
        return memoryCompressed();
    case ColorRole::memoryCache:
        return memoryCache();
    }
    return text();
}

QColor color(Tint tint)
{
    return withOpacity(color(tint.role), tint.opacity);
}

// Multiplies the alpha the colour already has instead of replacing it: the graphite hairline at
// 0.085 with opacity 0.5 ends at about 0.043. An opacity of 1 changes nothing.
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Moves each channel, alpha included, in a straight line from one colour to the other: t = 0 gives
// from, t = 1 gives to, and a red of 0.2 going to 0.6 is 0.3 at t = 0.25. Callers keep t within
// 0...1, as it is not clamped here.
QColor mix(const QColor& from, const QColor& to, double t)
{
    const auto at = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()),
                            at(from.blueF(), to.blueF()), at(from.alphaF(), to.alphaF()));
}

} // namespace Palette
