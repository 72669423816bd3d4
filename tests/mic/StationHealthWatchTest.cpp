/*
 * Checks the judgement behind the health probe, without ssh, clock or microphone. parse() turns
 * the probe's output into a Reading, or into nothing when the output is not whole, and judge()
 * turns each Reading into a verdict with its text. The verdict also depends on what the watch
 * keeps between calls, the crash baseline and the count of bad probes in a row, so the readings
 * are fed to one watch in order.
 */
#include "mic/StationHealthWatch.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = StationHealthWatch::Verdict::Kind;
using Reading = StationHealthWatch::Reading;

// A Reading holds, in order: whether the first line contains RUNNING, whether the count on the
// second is above zero, and the crash count on the third. Lines after the third are ignored.
TEST(StationHealthWatch, ParseReadsThreeLinesOrNothing)
{
    struct Case {
        const char* output;
        std::optional<Reading> reading;
    };
    // The counts are plain decimal numbers with an optional sign: "+3" is 3 and "-1" is not above
    // zero, while "1 2", "0x1", a blank count or one too large for the integer type void the whole
    // output.
    const QList<Case> cases = {
        {"RUNNING\n1\n0\n", Reading{true, true, 0}},
        // Empty lines are dropped, so this is still three lines; blanks and tabs around go.
        {"state: RUNNING\n\n 2\t\n\t17 \n", Reading{true, true, 17}},
        {"closed\n0\n+3\nmore\nlines", Reading{false, false, 3}},
        {"RUNNING\n-1\n0", Reading{true, false, 0}},
        // A status line that is all blanks still counts as a line.
        {"  \n1\n0", Reading{false, true, 0}},
        {"RUNNING\n1\n", std::nullopt},
        {"", std::nullopt},
        {"RUNNING\n1 2\n0\n", std::nullopt},
        {"RUNNING\n1\nx\n", std::nullopt},
        {"RUNNING\n1\n0x1\n", std::nullopt},
        {"RUNNING\n\t\n0\n", std::nullopt},
        {"RUNNING\n1\n99999999999999999999\n", std::nullopt},
        // A carriage return is no blank.
        {"RUNNING\r\n1\r\n0\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(StationHealthWatch::parse(QString::fromUtf8(c.output)), c.reading);
    }
}

// Crash lines are judged first, then the service, then the capture. New crashes are counted from
// the baseline, not from the last probe: after a first count of 0, readings of 3 and 5 give 3 and
// 5 new ones.
TEST(StationHealthWatch, VerdictsFollowTheProbesInARow)
{
    struct Step {
        Reading reading;
        Kind kind;
        // Empty for healthy and undecided: only a fault carries a text.
        const char* text;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    const char* crashes3 = "на Станции падают процессы (3 новых) — нужна перезагрузка";
    const char* deaf = "Алиса не слышит — нужна перезагрузка Станции";
    const char* platformd = "у Алисы упала служба platformd — нужна перезагрузка Станции";
    // In the second case the baseline starts at 9, falls to 2 with the lower count, and a count of
    // 3 is then 1 new crash. In the last case the two bad probes differ in kind, and the text
    // names the fault of the latest one.
    const QList<Case> cases = {
        {"crash lines above the first count are faulty until the count falls",
         {{{true, true, 0}, Kind::healthy, ""},
          {{true, true, 3}, Kind::faulty, crashes3},
          {{true, true, 3}, Kind::faulty, crashes3},
          {{true, true, 5}, Kind::faulty, "на Станции падают процессы (5 новых) — нужна перезагрузка"},
          // Crashes hide the capture's state and leave the bad count alone.
          {{false, false, 4}, Kind::faulty, "на Станции падают процессы (4 новых) — нужна перезагрузка"},
          {{true, true, 0}, Kind::healthy, ""}}},
        {"a fresh kernel log after a reboot lowers the baseline",
         {{{true, true, 9}, Kind::healthy, ""},
          {{true, true, 2}, Kind::healthy, ""},
          {{true, true, 3}, Kind::faulty, "на Станции падают процессы (1 новых) — нужна перезагрузка"}}},
        {"capture not running twice in a row",
         {{{false, true, 0}, Kind::undecided, ""},
          {{false, true, 0}, Kind::faulty, deaf},
          {{false, true, 0}, Kind::faulty, deaf},
          {{true, true, 0}, Kind::healthy, ""},
          {{false, true, 0}, Kind::undecided, ""}}},
        {"a good probe between two bad ones starts the count again",
         {{{false, true, 0}, Kind::undecided, ""},
          {{true, true, 0}, Kind::healthy, ""},
          {{false, true, 0}, Kind::undecided, ""}}},
        {"platform service dead twice, whatever the capture says",
         {{{true, false, 0}, Kind::undecided, ""},
          {{true, false, 0}, Kind::faulty, platformd},
          {{false, false, 0}, Kind::faulty, platformd}}},
        {"one of each bad kind makes two in a row",
         {{{true, false, 0}, Kind::undecided, ""}, {{false, true, 0}, Kind::faulty, deaf}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch for each case, so its first step sets the baseline and no bad count is
        // carried over.
        StationHealthWatch watch;
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const StationHealthWatch::Verdict v = watch.judge(c.steps[i].reading);
            EXPECT_EQ(v.kind, c.steps[i].kind);
            EXPECT_EQ(v.text, QString::fromUtf8(c.steps[i].text));
        }
    }
}

TEST(StationHealthWatch, TheFirstReadingSetsTheBaselineAndFaultsLeaveTheWatchAlone)
{
    StationHealthWatch watch;
    // Empty rather than 0, so that a first count of any size, such as the 9 above, is taken as old
    // crashes and not as new ones.
    EXPECT_EQ(watch.baseline, std::nullopt);
    watch.judge(*StationHealthWatch::parse(u"RUNNING\n1\n0\n"_s));
    EXPECT_EQ(watch.baseline, 0);
    watch.judge({false, true, 0});
    EXPECT_EQ(watch.badInARow, 1);
    // Three new crashes with the capture down: the crash verdict comes first, so neither the
    // baseline nor the count of bad probes moves.
    watch.judge({false, true, 3});
    EXPECT_EQ(watch.baseline, 0);
    EXPECT_EQ(watch.badInARow, 1);
}
