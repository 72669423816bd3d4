#include "collectors/MacCollector.h"

#include "collectors/ProcessRunner.h"
#include "common/Text.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"
#include "support/SpentDescriptors.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;

TEST(MacCollector, GroupName)
{
    const QList<std::pair<QString, QString>> cases = {
        {u"/Applications/Studio.app/Contents/MacOS/Studio"_s, u"Studio"_s},
        {u"/Applications/Studio.app/Contents/Tools/Render.app/Contents/MacOS/Render"_s,
         u"Studio"_s},
        {u"/System/Applications/Mail.app/Contents/MacOS/Mail"_s, u"Mail"_s},
        {u"/Applications/Viewer.app"_s, u"Viewer"_s},
        {u"/Applications/A.app.app"_s, u"A"_s},
        {u".app/Contents/x"_s, QString()},
        {u"/usr/libexec/somed"_s, u"Система Linux"_s},
        {u"/sbin/launchd"_s, u"Система Linux"_s},
        {u"/System/Library/kernel"_s, u"Система Linux"_s},
        {u"/system/thing"_s, u"thing"_s},
        {u"/usr/bin/ssh"_s, u"ssh"_s},
        {u"/usr/local/bin/tool/"_s, u"tool"_s},
        {u"launchd"_s, u"launchd"_s},
        {u"/"_s, u"/"_s},
        {u"/Users/me/.local/bin/claude"_s, u"Claude Code"_s},
        {u"/Applications/claude.app/Contents/MacOS/x"_s, u"Claude Code"_s},
        {u"/Applications/Claude.app/Contents/MacOS/Claude"_s, u"Claude"_s},
        {u"/opt/Claude"_s, u"Claude"_s},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(MacCollector::groupName(path), name) << path.toStdString();
}

TEST(MacCollector, ProcessListGroups)
{
    const QString list = uR"(  2048 12,5 /Applications/My App.app/Contents/MacOS/My App
100 1.0 /Applications/Studio.app/Contents/MacOS/Studio
300 2.5 /Applications/Studio.app/Contents/Tools/Render.app/Contents/MacOS/Render
50 0.0 /usr/bin/ssh
7 0.1
x 1.0 /usr/bin/bad
10 fast /usr/bin/bad
10 1.0.0 /usr/bin/bad
-5 1.0 /usr/bin/bad

40 0.2 /usr/sbin/syslogd
40 0.3 /sbin/launchd
)"_s;
    const QList<AppUsage> apps = MacCollector::parseProcessList(list, 10);
    ASSERT_EQ(apps.size(), 4);
    EXPECT_EQ(apps[0], (AppUsage{u"My App"_s, 2'097'152, 12.5, 1}));
    EXPECT_EQ(apps[1], (AppUsage{u"Studio"_s, 400 * 1024, 3.5, 2}));
    EXPECT_EQ(apps[2], (AppUsage{u"Система Linux"_s, 80 * 1024, 0.5, 2}));
    EXPECT_EQ(apps[3], (AppUsage{u"ssh"_s, 50 * 1024, 0.0, 1}));

    EXPECT_EQ(MacCollector::parseProcessList(list, 2), apps.first(2));
    EXPECT_TRUE(MacCollector::parseProcessList(list, 0).isEmpty());
    EXPECT_TRUE(MacCollector::parseProcessList(u""_s, 40).isEmpty());
}

TEST(MacCollector, DisksChoiceAndOrder)
{
    constexpr quint64 gib = 1ull << 30;
    const QList<Volumes::Volume> mounted = {
        {u"/media/b"_s, u"beta"_s, 10 * gib, 4 * gib},
        {u"/mnt/exact"_s, u"Exact"_s, gib, gib / 2},        // exactly 1 GiB: left out
        {u"/home"_s, u"Home"_s, 100 * gib, 50 * gib},       // not a volume place
        {u"/mnt/unread"_s, u"Unread"_s, std::nullopt, gib}, // capacity unknown
        {u"/media/Archive"_s, QString(), 5 * gib, 6 * gib},
        {u"/"_s, u"root"_s, 500 * gib, 100 * gib},
        {u"/run/media/u/B2"_s, u"beta"_s, 3 * gib, gib},
        {u"/mnt/Ω"_s, u"Ω"_s, 3 * gib, gib},
    };
    QStringList labels, paths;
    const QList<DiskInfo> disks = MacCollector::disks(mounted);
    for (const DiskInfo& d : disks)
        labels << d.label, paths << d.path;
    // The system volume first although "Archive" sorts before "MacBook"; capitals before
    // small letters; equal labels keep their mount order.
    EXPECT_EQ(labels, (QStringList{u"MacBook"_s, u"Archive"_s, u"beta"_s, u"beta"_s, u"Ω"_s}));
    EXPECT_EQ(paths, (QStringList{u"/"_s, u"/media/Archive"_s, u"/media/b"_s, u"/run/media/u/B2"_s,
                                  u"/mnt/Ω"_s}));
    EXPECT_EQ(disks[0].total, 500 * gib);
    EXPECT_EQ(disks[0].free, 100 * gib);
    EXPECT_EQ(disks[1].used(), 0u);
}

// statvfs counts and what df (GNU coreutils 9.1) makes of them: Used is f_blocks − f_bfree,
// Avail is f_bavail, and Use% is Used / (Used + Avail) rounded up, so the blocks kept for root
// are neither used nor free.
TEST(MacCollector, DiskFiguresAreDfs)
{
    const struct {
        const char* what;
        quint64 frsize, blocks, bfree, bavail;
        quint64 used, avail; // df -B1
        int percent;         // df's Use%
    } cases[] = {
        // This machine's "/" (ext4) beside `df -B1 --output=size,used,avail,pcent /`:
        // "270553174016 36761460736 65983819776  36%".
        {"ext4 with a large root reserve", 4096, 66053021, 57078055, 16109331, 36761460736,
         65983819776, 36},
        {"ext4 with the usual 5 % reserve", 4096, 26214400, 13107200, 11796480, 13107200ull * 4096,
         11796480ull * 4096, 53},
        {"full for users, the reserve left", 4096, 26214400, 1310720, 0, 24903680ull * 4096, 0,
         100},
        {"an exact share is not rounded up", 1 << 20, 4000, 3000, 3000, 1000ull << 20,
         3000ull << 20, 25},
        {"one block in use shows 1 %", 4096, 26214400, 26214399, 26214399, 4096,
         26214399ull * 4096, 1},
        {"no reserve and nothing in use", 4096, 6170521, 6170521, 6170521, 0, 6170521ull * 4096,
         0},
    };
    for (const auto& c : cases) {
        Volumes::Volume root{u"/"_s, QString(), {}, {}, {}};
        Volumes::setCapacity(root, c.blocks, c.bfree, c.bavail, c.frsize);
        const QList<DiskInfo> disks = MacCollector::disks({root});
        ASSERT_EQ(disks.size(), 1) << c.what;
        EXPECT_EQ(disks[0].total, c.blocks * c.frsize) << c.what;
        EXPECT_EQ(disks[0].used(), c.used) << c.what;
        EXPECT_EQ(disks[0].free, c.avail) << c.what;
        EXPECT_EQ(disks[0].usedPercent(), c.percent) << c.what;
        EXPECT_NEAR(disks[0].usedShare(), double(c.used) / double(c.used + c.avail), 1e-12)
            << c.what;
    }
}

// The live "/" against df run just before: a root reserve would differ by gigabytes.
TEST(MacCollector, DisksOfThisMachineMatchDf)
{
    const auto df = runProcess(u"/usr/bin/df"_s, {u"-B1"_s, u"--output=used,avail,pcent"_s, u"/"_s}, 10);
    if (!df)
        GTEST_SKIP() << "no GNU df here";
    const QList<QStringView> lines = Text::lines(*df);
    ASSERT_EQ(lines.size(), 2) << df->toStdString();
    const QList<QStringView> w = Text::words(lines[1]);
    ASSERT_EQ(w.size(), 3) << df->toStdString();
    const double used = double(*Text::toUInt64(w[0])), avail = double(*Text::toUInt64(w[1]));
    const DiskInfo root = MacCollector::disks().value().value(0);
    ASSERT_EQ(root.path, u"/"_s);
    // Other programs write meanwhile.
    constexpr double slack = 256.0 * (1 << 20);
    EXPECT_NEAR(double(root.used()), used, slack);
    EXPECT_NEAR(double(root.free), avail, slack);
    EXPECT_NEAR(root.usedPercent(), w[2].chopped(1).toInt(), 1);
}

TEST(MacCollector, SnapshotOfThisMachine)
{
    const MacSnapshot s = MacCollector::snapshot(3).value();
    EXPECT_EQ(s.load.size(), 3);
    EXPECT_GT(s.cpuCount, 0);
    EXPECT_GT(s.uptime, 0);
    EXPECT_GT(s.memory.total, 0u);
    EXPECT_GE(s.memory.freePercent, 0);
    EXPECT_LE(s.memory.freePercent, 100);
    EXPECT_FALSE(s.apps.isEmpty()); // this test's own process at least
    EXPECT_LE(s.apps.size(), 3);
    for (qsizetype i = 1; i < s.apps.size(); ++i)
        EXPECT_GE(s.apps[i - 1].rss, s.apps[i].rss);
    ASSERT_FALSE(s.disks.isEmpty());
    EXPECT_EQ(s.disks[0].path, u"/"_s);
    EXPECT_EQ(s.disks[0].label, u"MacBook"_s);

    EXPECT_TRUE(MacCollector::snapshot(0).value().apps.isEmpty());
}

TEST(MacCollector, AppsOfThisMachineAreNamedByExecutable)
{
    const QList<AppUsage> apps = MacCollector::apps(100000).value();
    QStringList names;
    for (const AppUsage& a : apps)
        names << a.name;
    // This test's own executable, grouped by its file name; no kernel thread on the list.
    EXPECT_TRUE(names.contains(QCoreApplication::applicationFilePath().section(u'/', -1)))
        << names.join(u", "_s).toStdString();
    EXPECT_FALSE(names.contains(u"kthreadd"_s));
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(u"kworker"_s)) << name.toStdString();
}

// The uptime is the system's at the moment of the sample, whether or not the sample reads the
// processes (which read it on their way).
TEST(MacCollector, UptimeIsTakenDuringTheSample)
{
    for (const int appLimit : {0, 3}) {
        const double before = SystemInfo::uptime().value();
        const double uptime = MacCollector::snapshot(appLimit).value().uptime;
        const double after = SystemInfo::uptime().value();
        EXPECT_GT(before, 0) << appLimit;
        EXPECT_GE(uptime, before) << appLimit;
        EXPECT_LE(uptime, after) << appLimit;
    }
}

// A sample taken while the process has no descriptor left, as during an outage whose sockets
// took them all: it says which source could not be read and gives no figure, so no zero reads
// as free memory or an idle machine; once descriptors are back the next one is whole.
TEST(MacCollector, ASampleWithoutDescriptorsGivesNoFigure)
{
    const QString noDescriptors = u": "_s + qt_error_string(EMFILE);
    const struct {
        int spare; // descriptors left free
        QString why;
    } cases[] = {
        {0, u"/proc/meminfo"_s + noDescriptors},
        // The load and memory read; the process list cannot read the moment it runs to, or
        // cannot open its processes' files.
        {1, u"/proc/uptime"_s + noDescriptors},
        {2, u"/proc"_s + noDescriptors},
    };
    // Once here first: the child inherits what the sanitizers learnt of the types on the way,
    // which they could not look up without a descriptor.
    ASSERT_TRUE(MacCollector::snapshot(40));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spare);
        const auto lines = withDescriptorsSpent(c.spare, [](const std::function<void()>& giveBack) {
            const auto spent = MacCollector::snapshot(40);
            giveBack();
            const auto after = MacCollector::snapshot(40);
            QStringList out{spent ? u"a sample"_s : spent.error()};
            if (!after)
                out << after.error();
            else
                out << QString::number(after->memory.total > 0 && !after->apps.isEmpty() &&
                                       after->uptime > 0 && !after->disks.isEmpty());
            return out;
        });
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, (QStringList{c.why, u"1"_s}));
    }
}
