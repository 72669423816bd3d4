/*
 * Checks how a command line becomes a choice of run: its mode, whether it is read-only, the pinned
 * look, and the pictures to take with their size. Each test hands a line to the helper below,
 * which puts a program name in front, and compares fields of the returned choice. The first three
 * tests walk tables of cases, and a failed check prints its line.
 */
#include "Main/CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using CommandLine::Mode;
using CommandLine::SnapshotJob;

namespace {

CommandLine::Choice parse(const QString& line)
{
    QStringList arguments{u"pelorix"_s};
    // Splitting an empty string would give one empty argument, so a bare start is kept as the
    // program name alone. The split is at every blank, so a path in these cases cannot contain
    // one.
    if (!line.isEmpty())
        arguments += line.split(u' ');
    return CommandLine::parse(arguments);
}

} // namespace

TEST(CommandLine, FirstModeThatAppliesWins)
{
    struct Case {
        QString line;
        Mode mode;
        bool readOnly;
    };
    // Rank decides, not position: "--mic --json" is json although --mic comes first. The rows put
    // json before limits, limits before mic, and mic before snapshots. Flags must match in full
    // and in case.
    const QList<Case> cases{
        {u""_s, Mode::app, false},
        {u"--json --limits"_s, Mode::json, true},
        {u"--limits --mic"_s, Mode::limits, true},
        {u"--mic --json"_s, Mode::json, true},
        {u"--mic"_s, Mode::mic, false},
        {u"--mic --snapshot a.png"_s, Mode::mic, false},
        {u"--snapshot-panel"_s, Mode::app, false}, // no path: ignored
        {u"--JSON --Mic"_s, Mode::app, false},
        {u"--snapshots a.png"_s, Mode::app, false},
        {u"--demo"_s, Mode::app, true}, // the demonstration writes nothing
        {u"--mic --demo"_s, Mode::mic, false},
        {u"--snapshot a.png --demo"_s, Mode::snapshots, false}, // read-only by its own run
    };
    for (const Case& c : cases) {
        const auto choice = parse(c.line);
        EXPECT_EQ(choice.mode, c.mode) << c.line.toStdString();
        EXPECT_EQ(choice.readOnly, c.readOnly) << c.line.toStdString();
    }
}

TEST(CommandLine, LookWordsOnlyBesideASnapshotWord)
{
    // Of two look words the first wins, and it may stand before the snapshot word. Case counts, so
    // "Classic" pins nothing.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"classic"_s, std::nullopt},
        {u"--snapshot p.png classic graphite"_s, u"classic"_s},
        {u"graphite --snapshot-tabs out"_s, u"graphite"_s},
        {u"--snapshotx classic"_s, u"classic"_s}, // misspelt: no snapshot, look still pinned
        {u"--snapshot p.png Classic"_s, std::nullopt},
    };
    for (const auto& [line, look] : cases)
        EXPECT_EQ(parse(line).look, look) << line.toStdString();
    EXPECT_EQ(parse(u"--snapshotx classic"_s).mode, Mode::app);
}

TEST(CommandLine, SnapshotJobsAndSizes)
{
    struct Case {
        QString line;
        QList<SnapshotJob> jobs;
        double width;
        double height;
        bool issues = false;
        bool panel = false;
    };
    // Width and height go by place after the path, and a word that is no number still uses up its
    // place: "x 700" leaves the width at 1600 and sets the height to 700. In the last row the word
    // after --snapshot-panel is taken as its path even though it looks like a flag, so issues
    // stays false.
    const QList<Case> cases{
        {u"--snapshot p.png"_s, {{u"p.png"_s, DashboardTab::mac}}, 1600, 1000},
        {u"--snapshot p.png --tab vpn"_s, {{u"p.png"_s, DashboardTab::vpn}}, 1600, 1000},
        {u"--snapshot p.png 1200 --tab sites"_s, {{u"p.png"_s, DashboardTab::sites}}, 1200, 1000},
        {u"--snapshot p.png x 700"_s, {{u"p.png"_s, DashboardTab::mac}}, 1600, 700},
        {u"--snapshot p.png 800.5 600"_s, {{u"p.png"_s, DashboardTab::mac}}, 800.5, 600},
        {u"--snapshot p.png 12px 600"_s, {{u"p.png"_s, DashboardTab::mac}}, 1600, 600},
        {u"--snapshot p.png --tab VPN"_s, {{u"p.png"_s, DashboardTab::mac}}, 1600, 1000},
        {u"--snapshot p.png --tab"_s, {{u"p.png"_s, DashboardTab::mac}}, 1600, 1000},
        {u"--snapshot-panel a.png --snapshot b.png"_s, {{u"a.png"_s, std::nullopt}}, 1600, 1000,
         false, true},
        {u"--snapshot-issues i.png 10 10"_s, {{u"i.png"_s, std::nullopt}}, 1600, 1000, true},
        {u"--snapshot-panel --snapshot-issues"_s, {{u"--snapshot-issues"_s, std::nullopt}}, 1600,
         1000, false, true},
    };
    for (const Case& c : cases) {
        const auto choice = parse(c.line);
        EXPECT_EQ(choice.mode, Mode::snapshots) << c.line.toStdString();
        EXPECT_EQ(choice.jobs, c.jobs) << c.line.toStdString();
        // Exact comparison works for the fractional width too, since 800.5 has an exact binary
        // form.
        EXPECT_EQ(choice.width, c.width) << c.line.toStdString();
        EXPECT_EQ(choice.height, c.height) << c.line.toStdString();
        EXPECT_EQ(choice.issues, c.issues) << c.line.toStdString();
        EXPECT_EQ(choice.panel, c.panel) << c.line.toStdString();
    }
}

TEST(CommandLine, EveryTabIntoItsFolder)
{
    const auto choice = parse(u"--snapshot-tabs out/deep 1280 800 --demo"_s);
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(choice.jobs.size(), 10);
    EXPECT_EQ(choice.jobs.first(), (SnapshotJob{u"out/deep/01-mac.png"_s, DashboardTab::mac}));
    EXPECT_EQ(choice.jobs[8], (SnapshotJob{u"out/deep/09-subs.png"_s, DashboardTab::subs}));
    EXPECT_EQ(choice.jobs.last(), (SnapshotJob{u"out/deep/10-agents.png"_s, DashboardTab::agents}));
    EXPECT_EQ(choice.width, 1280);
    EXPECT_EQ(choice.height, 800);
    EXPECT_TRUE(choice.demo);
    EXPECT_EQ(choice.folder, u"out/deep"_s);
    EXPECT_FALSE(parse(u"--snapshot p.png"_s).folder);
    EXPECT_TRUE(parse(u"--demo"_s).demo);
    // --mic outranks --demo, so the demonstration flag is dropped.
    EXPECT_FALSE(parse(u"--mic --demo"_s).demo);
}
