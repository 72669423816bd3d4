/*
 * Checks two rules about limit figures: when a window puts "≥" before its figure, and how the
 * highest used share is found when some windows have no figure.
 */
#include "limits/AILimit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LimitWindow, PrefixOnlyForStaleFiguresBelowFull)
{
    const struct {
        std::optional<double> used;
        bool atLeast;
        const char* want;
    } cases[] = {{0.42, true, "≥"}, {std::nullopt, true, "≥"}, {1.0, true, ""},
                 {1.3, true, ""},   {0.42, false, ""},         {std::nullopt, false, ""}};
    // At 1.0 or above the sign goes even with atLeast set; a window without a figure keeps it.
    for (const auto& c : cases) {
        LimitWindow w{u"неделя"_s};
        w.used = c.used;
        w.atLeast = c.atLeast;
        EXPECT_EQ(w.prefix(), QString::fromUtf8(c.want));
    }
}

TEST(AILimit, MaxUsedIgnoresWindowsWithoutAFigure)
{
    AILimit limit{u"Claude"_s, u"Max"_s, {}, u"логи"_s, std::nullopt};
    EXPECT_EQ(limit.maxUsed(), 0.0);
    limit.windows = {LimitWindow{u"5 часов"_s, 0.3}, LimitWindow{u"неделя"_s},
                     LimitWindow{u"7 дн"_s, 0.8}};
    EXPECT_DOUBLE_EQ(limit.maxUsed(), 0.8);
    limit.windows = {LimitWindow{u"a"_s}, LimitWindow{u"b"_s}};
    EXPECT_EQ(limit.maxUsed(), 0.0);
}
