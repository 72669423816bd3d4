/*
 * Checks the text report made from a list of limits, line by line: a header for each service, a
 * line for each window and the elapsed time last. It covers rounding, missing values and the
 * replacement of characters that a terminal would act on, then reads the services from a temporary
 * home folder.
 */
#include "limits/LimitsReport.h"

#include "common/Formatters.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LimitsReport, ExactLines)
{
    const QDateTime now = QDateTime::fromString(u"2025-05-01T12:30:45Z"_s, Qt::ISODate);
    // 0.125 is 12.5 percent and is shown as 13%.
    LimitWindow eighth{u"5 часов"_s, 0.125, now.addSecs(2 * 3600 + 5 * 60)};
    // Marked as a lower bound, yet printed without "≥", since a full window cannot be any fuller.
    LimitWindow fullStale{u"неделя"_s, 1.0, std::nullopt, u"лимит исчерпан"_s, true};
    LimitWindow unknownStale{u"7 дн"_s, std::nullopt, std::nullopt, std::nullopt, true};
    LimitWindow staleHalf{u"5 ч"_s, 0.5, now.addDays(3).addSecs(3600), std::nullopt, true};
    LimitWindow bare{u"квота"_s, 0.0};
    const QList<AILimit> limits{
        {u"Claude"_s,
         u"Max"_s,
         {eighth, fullStale},
         u"statusline Claude Code"_s,
         QDateTime::fromString(u"2025-05-01T15:00:00+03:00"_s, Qt::ISODate)},
        {u"Codex"_s, u"pro"_s, {unknownStale, staleHalf}, u"из логов"_s, std::nullopt},
        {u"Antigravity"_s, u"Pro"_s, {bare}, u"от хаба Antigravity"_s, std::nullopt},
    };
    // Share, reset and note are each set off by a space even when empty, so a window with neither
    // reset nor note ends in two spaces. The header turns 15:00 at +03:00 into 12:00 UTC.
    const QStringList want{
        u"Claude (Max) — statusline Claude Code, данные на 2025-05-01 12:00:00 +0000"_s,
        u"  5 часов: 13% сброс через "_s + longDurationText(7500) + u' ',
        u"  неделя: 100%  лимит исчерпан"_s,
        u"Codex (pro) — из логов, данные на —"_s,
        u"  7 дн: ≥нет данных  "_s,
        u"  5 ч: ≥50% сброс через "_s + longDurationText(3 * 86400 + 3600) + u' ',
        u"Antigravity (Pro) — от хаба Antigravity, данные на —"_s,
        u"  квота: 0%  "_s,
        u"за 0.12 с"_s,
    };
    // The elapsed time has two decimals. 0.125 is an exact tie in binary and gives 0.12, while
    // 12.345 is stored slightly above its decimal value and gives 12.35.
    EXPECT_EQ(LimitsReport::lines(limits, now, 0.125), want);
    EXPECT_EQ(LimitsReport::lines({}, now, 12.345).last(), u"за 12.35 с"_s);
}

TEST(LimitsReport, OutsideTextAndFiguresCannotUpsetTheTerminal)
{
    const QDateTime now = QDateTime::fromString(u"2025-05-01T12:30:45Z"_s, Qt::ISODate);
    // Finite shares are clamped to 0 through 100%, and -0.004 must not print as "-0%". Infinity is
    // treated as no data, just like an absent value.
    const struct {
        std::optional<double> used;
        const char* shown;
    } figures[] = {{-1e300, "0%"},
                   {-0.004, "0%"},
                   {1e300, "100%"},
                   {0.555, "56%"},
                   {std::numeric_limits<double>::infinity(), "нет данных"},
                   {std::nullopt, "нет данных"}};
    for (const auto& f : figures) {
        const QList<AILimit> limits{
            {u"Codex"_s, u"pro"_s, {LimitWindow{u"5 ч"_s, f.used}}, u"из логов"_s, std::nullopt}};
        EXPECT_EQ(LimitsReport::lines(limits, now, 0)[1],
                  u"  5 ч: "_s + QString::fromUtf8(f.shown) + u"  "_s)
            << f.shown;
    }

    // A plan and a label from the hub that would retitle and clear the terminal.
    const QList<AILimit> hostile{
        {u"Antigravity"_s,
         u"Pro\u001b]0;owned\u0007"_s,
         {LimitWindow{u"Nova\u001b[2J\nfake"_s, std::nullopt, std::nullopt, u"нет\u009bданных"_s}},
         u"от хаба Antigravity"_s,
         std::nullopt}};
    // Each control character becomes one space, be it escape, bell, newline or U+009B. What
    // followed an escape stays as plain, harmless letters, as in "Pro ]0;owned ".
    const QStringList lines = LimitsReport::lines(hostile, now, 0);
    EXPECT_EQ(lines[0], u"Antigravity (Pro ]0;owned ) — от хаба Antigravity, данные на —"_s);
    EXPECT_EQ(lines[1], u"  Nova [2J fake: нет данных  нет данных"_s);
    // Nor does a direction override reverse a name on the terminal.
    const QStringList reversed = LimitsReport::lines(
        {{u"\u202eedoC"_s, u"Pro\u2066"_s, {}, u"logs\u2028x"_s, std::nullopt}}, now, 0);
    // U+202E, U+2066 and U+2028 each turn into a space as well, so the letters appear in their
    // stored order.
    EXPECT_EQ(reversed[0], u" edoC (Pro ) — logs x, данные на —"_s);
}

TEST(LimitsReport, ReadsTheThreeServicesFromTheHome)
{
    TempHome home;
    // readAll takes no moment as an argument, so the reset is set an hour ahead of the real clock.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    home.write(u"Library/Application Support/Pelorix/claude-statusline.json"_s,
               R"({"rate_limits":{"five_hour":{"used_percentage":12,"resets_at":)" +
                   QByteArray::number(later) + "}}}");
    const QList<AILimit> limits = LimitsReport::readAll();
    // Only the Claude data is written here, yet all three services must be listed, in this order.
    ASSERT_EQ(limits.size(), 3);
    EXPECT_EQ(limits[0].name, u"Claude"_s);
    EXPECT_EQ(limits[0].source, u"statusline Claude Code"_s);
    EXPECT_EQ(limits[1].name, u"Codex"_s);
    EXPECT_EQ(limits[2].name, u"Antigravity"_s);
}
