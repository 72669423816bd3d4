#pragma once

#include "common/Level.h"
#include "ui/Palette.h"

#include <QString>

#include <optional>

// The pieces the tab models hand to their painters: texts, levels and colour roles only, so
// that the rules can be checked without a display. Colours are named by `ColorRole`.

// A certificate's level by its days left: bad below 8, warn below 15.
constexpr Level certLevel(qint64 days)
{
    return days < 8 ? Level::bad : days < 15 ? Level::warn : Level::ok;
}

// Shown in place of a list that a feed file did not supply.
struct FeedNotice {
    QString what; // what is missing, in words
    QString feed; // base name of the feed file
    bool operator==(const FeedNotice&) const = default;
};

// A figure tile: caption, large figure, one detail line.
struct TileModel {
    QString title;
    QString value;
    QString sub;
    Level level = Level::ok;
    QString icon; // empty: no icon
    bool operator==(const TileModel&) const = default;
};

// The usual list row: dot, title, optional second line, figure at the right.
struct RowModel {
    Level level = Level::ok;
    QString title;
    std::optional<QString> subtitle;
    QString value;
    bool operator==(const RowModel&) const = default;
};

// A labelled bar; without a level it is bad from warnAt up, else ok.
struct MeterModel {
    QString id;
    QString label;
    double value = 0;
    QString text;
    double warnAt = 1;
    std::optional<Level> level;
    // A derived level is never warn.
    Level shown() const { return level.value_or(value >= warnAt ? Level::bad : Level::ok); }
    bool operator==(const MeterModel&) const = default;
};
