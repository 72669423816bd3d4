/*
 * Follows the look from its stored string to the colours drawn: the enum's raw values, how
 * ThemeState reads and tracks the "theme" key, and what each Palette token returns under either
 * look. The ThemeState tests write to a Defaults of their own and read the outcome from the state
 * and from a Calls recorder. Two things outlive a test because they belong to the whole process:
 * the PELORIX_REDUCE_MOTION variable and the look set by useLook.
 */
#include "platform/UserDefaults.h"
#include "ui/AppTheme.h"
#include "ui/Palette.h"
#include "ui/ThemeState.h"

#include "Sample.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Preferences of one test, in a folder of their own.
struct Defaults {
    // Must stay declared before defaults: members are built in order and destroyed in reverse, so
    // the folder exists when the path is made and is removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"Pelorix.conf"_s)};
};

// The calls of one signal, each as its arguments.
template <class Signal> struct Calls {
    // One entry per emission, holding its arguments in signal order: [1][1] is the second argument
    // of the second emission.
    QList<QVariantList> list;
    // The connected lambda keeps this object's address, so a Calls must not be copied or moved,
    // and the state must not signal after it is gone.
    Calls(ThemeState* state, Signal signal)
    {
        QObject::connect(state, signal, state, [this](auto... args) {
            list << QVariantList{QVariant::fromValue(args)...};
        });
    }
    qsizetype count() const { return list.size(); }
    const QVariantList& operator[](qsizetype i) const { return list[i]; }
};

} // namespace

TEST(AppTheme, RawValuesAndTitles)
{
    // The same strings are stored under "theme", so renaming "classic" would turn a saved choice
    // into the graphite fallback.
    EXPECT_EQ(toString(AppTheme::graphite), u"graphite"_s);
    EXPECT_EQ(toString(AppTheme::classic), u"classic"_s);
    EXPECT_EQ(fromString<AppTheme>(u"classic"), AppTheme::classic);
    // Parsing is case-sensitive and reports a mismatch as nullopt; falling back to graphite is
    // left to storedMode.
    EXPECT_EQ(fromString<AppTheme>(u"Classic"), std::nullopt);
    EXPECT_EQ(fromString<AppTheme>(u""), std::nullopt);
    EXPECT_EQ(title(AppTheme::graphite), u"Графит"_s);
    EXPECT_EQ(title(AppTheme::classic), u"Классика"_s);
    EXPECT_EQ(allCases<AppTheme>()[0], AppTheme::graphite);
}

TEST(ThemeState, StoredModeReadsOnlyClassicExactly)
{
    Defaults d;
    EXPECT_EQ(ThemeState::storedMode(d.defaults), AppTheme::graphite); // absent
    // All cases overwrite one key, and "classic" comes first, so the graphite results after it
    // also show that no earlier value lingers.
    const std::pair<QVariant, AppTheme> cases[] = {
        {u"classic"_s, AppTheme::classic},  {u"graphite"_s, AppTheme::graphite},
        {u"Classic"_s, AppTheme::graphite}, {u" classic"_s, AppTheme::graphite},
        {u"dark"_s, AppTheme::graphite},    {7, AppTheme::graphite},
    };
    for (const auto& [stored, expected] : cases) {
        d.defaults.setValue(u"theme"_s, stored);
        EXPECT_EQ(ThemeState::storedMode(d.defaults), expected) << stored.toString().toStdString();
    }
}

TEST(ThemeState, FollowsThePreferenceAndSignalsOnlyRealChanges)
{
    Defaults d;
    ThemeState state(d.defaults);
    Calls changes(&state, &ThemeState::modeChanged);
    EXPECT_EQ(state.mode(), AppTheme::graphite);

    d.defaults.setValue(u"dashboardTab"_s, u"vpn"_s); // another key: re-read, no change
    d.defaults.setValue(u"theme"_s, u"graphite"_s);   // the look already shown
    EXPECT_EQ(changes.count(), 0);

    d.defaults.setValue(u"theme"_s, u"classic"_s);
    // No event loop has run since the write, so the signal must arrive within setValue itself.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(state.mode(), AppTheme::classic);
    d.defaults.setValue(u"theme"_s, u"classic"_s);
    EXPECT_EQ(changes.count(), 1);
    // Removing the key counts as a change too: classic falls back to graphite, which makes the
    // second signal.
    d.defaults.remove(u"theme"_s);
    EXPECT_EQ(state.mode(), AppTheme::graphite);
    EXPECT_EQ(changes.count(), 2);
}

TEST(ThemeState, ChangesFromThePreferenceAnimateUnlessMotionIsReduced)
{
    Defaults d;
    ThemeState state(d.defaults);
    Calls about(&state, &ThemeState::modeAboutToChange);
    // The variable has to be read anew at each change, since it is switched between the two
    // writes. It ends at "1", so later tests in the process find motion reduced.
    qputenv("PELORIX_REDUCE_MOTION", "0");
    d.defaults.setValue(u"theme"_s, u"classic"_s);
    qputenv("PELORIX_REDUCE_MOTION", "1");
    d.defaults.setValue(u"theme"_s, u"graphite"_s);
    // Stops here on a wrong count, because the indexing below needs both entries.
    ASSERT_EQ(about.count(), 2);
    EXPECT_TRUE(about[0][1].toBool());
    EXPECT_FALSE(about[1][1].toBool());
}

TEST(ThemeState, PinHoldsTheLookWhileThePickerStillWrites)
{
    Defaults d;
    ThemeState state(d.defaults);
    Calls changes(&state, &ThemeState::modeChanged);
    state.pin(AppTheme::graphite); // the current look: pinned, nothing signalled
    EXPECT_TRUE(state.pinned());
    EXPECT_EQ(changes.count(), 0);

    d.defaults.setValue(u"theme"_s, u"classic"_s); // a pick in the menu
    EXPECT_EQ(d.defaults.value(u"theme"_s).toString(), u"classic"_s);
    EXPECT_EQ(state.mode(), AppTheme::graphite);
    EXPECT_EQ(changes.count(), 0);

    // A new pin replaces the old one, and signals because the look differs this time.
    state.pin(AppTheme::classic);
    EXPECT_EQ(state.mode(), AppTheme::classic);
    EXPECT_EQ(changes.count(), 1);
}

TEST(Palette, TokensOfBothLooks)
{
    struct Row {
        const char* name;
        QColor (*token)();
        QColor classic;
        QColor graphite;
    };
    auto alpha = [](int r, int g, int b, double a) {
        QColor c(r, g, b);
        c.setAlphaF(float(a));
        return c;
    };
    // Tokens are kept as functions and called after useLook, so each call sees the current look.
    // Accent and bad are both 0xF12617 in classic but differ in graphite, so one cannot stand for
    // the other.
    const Row rows[] = {
        {"text", Palette::text, QColor(0xF4F1EB), QColor(0xF5F7FA)},
        {"secondary", Palette::secondary, QColor(0x9D9991), QColor(0x8C939F)},
        {"muted", Palette::muted, QColor(0x66625C), QColor(0x6E747F)},
        {"bad", Palette::bad, QColor(0xF12617), QColor(0xE5303F)},
        {"warn", Palette::warn, QColor(0xF2A516), QColor(0xE8A33A)},
        {"accent", Palette::accent, QColor(0xF12617), QColor(0xC61F32)},
        {"tileFill", Palette::tileFill, QColor(0x161616), QColor(0x111318)},
        {"hairline", Palette::hairline, alpha(255, 255, 255, 0.09), alpha(255, 236, 238, 0.085)},
        {"page", Palette::page, QColor(0x070707), QColor(0x050608)},
        {"cardFill", Palette::cardFill, QColor(0x101010), QColor(0x17191F)},
        {"memorySystem", Palette::memorySystem, QColor(0xBDB8AF), QColor(0xB8BEC8)},
        {"memoryCompressed", Palette::memoryCompressed, QColor(0x7D7973), QColor(0x6E747F)},
        {"memoryCache", Palette::memoryCache, QColor(0x3A3836), QColor(0x2C303A)},
    };
    // Graphite comes last, so it is the look left in place for the checks below the loop.
    for (AppTheme theme : {AppTheme::classic, AppTheme::graphite}) {
        useLook(theme);
        for (const Row& row : rows) {
            const QColor expected = theme == AppTheme::classic ? row.classic : row.graphite;
            // rgba() compares eight bits a channel, so the finer alpha QColor stores cannot fail a
            // match: 0.09 becomes 23 of 255.
            EXPECT_EQ(row.token().rgba(), expected.rgba())
                << row.name << " " << toString(theme).toStdString();
        }
        // ok is the text colour: there is no green.
        EXPECT_EQ(Palette::level(Level::ok), Palette::text());
        EXPECT_EQ(Palette::level(Level::warn), Palette::warn());
        EXPECT_EQ(Palette::level(Level::bad), Palette::bad());
    }
    EXPECT_EQ(GraphiteColor::hoverLine().rgba(), alpha(255, 236, 238, 0.15).rgba());
    EXPECT_EQ(GraphiteColor::edge().rgba(), alpha(255, 255, 255, 0.08).rgba());
    EXPECT_EQ(GraphiteColor::popover().rgba(), QColor(0x0B0C10).rgba());
    EXPECT_EQ(GraphiteColor::wineDeep().rgba(), QColor(0x7E1322).rgba());
}
