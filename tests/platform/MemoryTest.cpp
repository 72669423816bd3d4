#include "platform/Memory.h"
#include "platform/SystemInfo.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <iostream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// free -b's "Mem:" row: total, used, free, shared, buff/cache, available.
struct FreeRow {
    quint64 total = 0, used = 0, buffCache = 0, available = 0;
    bool operator==(const FreeRow&) const = default;
};

std::optional<FreeRow> freeRow(const QString& output)
{
    for (const QString& line : output.split(u'\n')) {
        const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
        if (w.size() == 7 && w[0] == u"Mem:"_s)
            return FreeRow{w[1].toULongLong(), w[2].toULongLong(), w[5].toULongLong(),
                           w[6].toULongLong()};
    }
    return std::nullopt;
}

// The real free on `meminfo`, bound over /proc/meminfo in a mount namespace of its own;
// nothing where namespaces are not allowed.
std::optional<FreeRow> realFree(const QString& meminfo)
{
    QProcess p;
    p.start(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s,
                           u"mount --bind \"$1\" /proc/meminfo && exec free -b"_s, u"sh"_s,
                           meminfo});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return freeRow(QString::fromUtf8(p.readAllStandardOutput()));
}

// Memory::read of a meminfo file, placed where it reads it; the figures must read.
Memory::Status readFile(const QString& meminfo)
{
    QTemporaryDir proc;
    if (!QFile::copy(meminfo, proc.filePath(u"meminfo"_s)))
        return {};
    const auto s = Memory::read(proc.path());
    if (!s) {
        ADD_FAILURE() << s.error().toStdString();
        return {};
    }
    return *s;
}

} // namespace

// Used memory is what free of procps-ng 4.0.2 (Debian 12) prints as used: total − available,
// "available" falling back to MemFree on kernels before 3.14. The card's parts make it up and
// the free share is the rest.
TEST(Memory, UsedIsWhatFreeCallsUsed)
{
    const struct {
        const char* fixture;
        FreeRow free; // free -b on the same file
        int freePercent;
    } cases[] = {
        {"meminfo/linux-6.18-vm", {25274454016, 4695076864, 13977821184, 20579377152}, 81},
        {"meminfo/linux-6.1-desktop-zswap", {16694272000, 13519872000, 7669760000, 3174400000},
         19},
        {"meminfo/linux-3.10-no-memavailable", {8202240000, 6963200000, 3840000000, 1239040000},
         15},
        {"laptop/proc/meminfo", {16384000000, 11468801024, 3174400000, 4915198976}, 29},
    };
    bool checkedAgainstFree = false;
    for (const auto& c : cases) {
        const QString file = fixturePath(u"platform/"_s + QLatin1StringView(c.fixture));
        if (const auto real = realFree(file)) {
            EXPECT_EQ(*real, c.free) << c.fixture;
            checkedAgainstFree = true;
        }
        const Memory::Status s = readFile(file);
        EXPECT_EQ(s.total, c.free.total) << c.fixture;
        EXPECT_EQ(s.app + s.wired + s.compressed, c.free.used) << c.fixture;
        EXPECT_EQ(s.freePercent, c.freePercent) << c.fixture;
        EXPECT_EQ(s.freePercent, int(c.free.available * 100 / c.free.total)) << c.fixture;
        // The cache segment is free's buff/cache where it fits beside what is used.
        EXPECT_EQ(s.cached, std::min(c.free.buffCache, c.free.total - c.free.used)) << c.fixture;
        EXPECT_LE(s.app + s.wired + s.compressed + s.cached, s.total) << c.fixture;
    }
    if (!checkedAgainstFree)
        std::cout << "[   NOTE   ] no mount namespace here: the table stands for free\n";
}

TEST(Memory, PartsOfWhatIsUsed)
{
    constexpr quint64 k = 1024;
    const Memory::Status laptop = Memory::read(fixturePath(u"platform/laptop/proc"_s)).value();
    EXPECT_EQ(laptop.app, 6'000'000 * k);
    EXPECT_EQ(laptop.compressed, 30'000 * k);
    EXPECT_EQ(laptop.wired, (16'000'000 - 4'799'999 - 6'000'000 - 30'000) * k);
    EXPECT_EQ(laptop.swapTotal, 2'000'000 * k);
    EXPECT_EQ(laptop.swapUsed, 1'500'000 * k);

    // Zswap and swap in use, tmpfs larger than what is available: the cache gets what is left.
    const Memory::Status desktop =
        readFile(fixturePath(u"platform/meminfo/linux-6.1-desktop-zswap"_s));
    EXPECT_EQ(desktop.app, 8'300'000 * k);
    EXPECT_EQ(desktop.compressed, 610'000 * k);
    EXPECT_EQ(desktop.wired, (16'303'000 - 3'100'000 - 8'300'000 - 610'000) * k);
    EXPECT_EQ(desktop.cached, 3'100'000 * k);
    EXPECT_EQ(desktop.swapUsed, (8'388'604 - 6'100'000) * k);
}

// A file that tells nothing of what is used, or none at all, gives no figure: zeros would read
// as a machine with all its memory free.
TEST(Memory, WhatDoesNotTellUseIsNoFigure)
{
    // Neither MemAvailable nor MemFree.
    const auto sparse = Memory::read(fixturePath(u"platform/desktop/proc"_s));
    ASSERT_FALSE(sparse);
    EXPECT_TRUE(sparse.error().endsWith(u"/meminfo: нет MemTotal или MemAvailable"_s))
        << sparse.error().toStdString();

    const auto none = Memory::read(u"/nonexistent"_s);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), u"/nonexistent/meminfo: "_s + qt_error_string(ENOENT));
}

// The lines as the kernel and older kernels write them, and what they come to: a figure is
// bytes unless "kB" follows it, a line that does not read is as absent, the last of two wins.
TEST(Memory, LinesOfMeminfo)
{
    constexpr quint64 k = 1024;
    const struct {
        const char* what;
        const char* text;
        quint64 total, used;
        std::optional<int> freePercent;
        quint64 swapTotal = 0, swapUsed = 0;
    } cases[] = {
        {"no unit: bytes", "MemTotal: 1000\nMemAvailable: 250\n", 1000, 750, 25},
        {"units mixed", "MemTotal: 4 kB\nMemAvailable: 1024\n", 4 * k, 3 * k, 25},
        {"MemFree where MemAvailable is absent", "MemTotal: 100 kB\nMemFree: 40 kB\n", 100 * k,
         60 * k, 40},
        {"MemAvailable that does not read",
         "MemTotal: 100 kB\nMemAvailable: n/a kB\nMemFree: 40 kB", 100 * k, 60 * k, 40},
        {"neither", "MemTotal: 100 kB\nSwapTotal: 8 kB\nSwapFree: 2 kB\n", 100 * k, 0, std::nullopt,
         8 * k, 6 * k},
        {"the last line of a key", "MemTotal: 100 kB\nMemAvailable: 10 kB\nMemTotal: 200 kB\n",
         200 * k, 190 * k, 5},
        {"tabs, blanks, carriage returns, no final line feed",
         "MemTotal:\t\t 80\t kB \r\nMemAvailable:      20   kB\r\nSwapTotal: 4 kB", 80 * k, 60 * k,
         25, 4 * k, 4 * k},
        {"a key with a blank before its colon is another key",
         "MemTotal : 100 kB\nMemTotal: 50 kB\nMemAvailable: 50 kB\n", 50 * k, 0, 100},
        {"a figure past 64 bits", "MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n", 0, 0,
         std::nullopt},
        {"a figure with more after it", "MemTotal: 100 kB\nMemAvailable: 10x kB\nMemFree: 1.5 kB\n",
         100 * k, 0, std::nullopt},
        {"more free swap than swap", "SwapTotal: 4 kB\nSwapFree: 8 kB\n", 0, 0, std::nullopt, 4 * k,
         0},
        {"empty", "", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir proc;
        QFile file(proc.filePath(u"meminfo"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const auto s = Memory::read(proc.path());
        // No share available: nothing is read.
        ASSERT_EQ(bool(s), bool(c.freePercent)) << c.what;
        if (!s)
            continue;
        EXPECT_EQ(s->total, c.total) << c.what;
        EXPECT_EQ(s->app + s->wired + s->compressed, c.used) << c.what;
        EXPECT_EQ(s->freePercent, c.freePercent) << c.what;
        EXPECT_EQ(s->swapTotal, c.swapTotal) << c.what;
        EXPECT_EQ(s->swapUsed, c.swapUsed) << c.what;
    }
}

// This machine's own figures beside free -b run right after; other programs allocate meanwhile.
TEST(Memory, ThisMachineAgreesWithFree)
{
    const Memory::Status s = Memory::read().value();
    QProcess p;
    p.start(u"free"_s, {u"-b"_s});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        GTEST_SKIP() << "no free here";
    const auto row = freeRow(QString::fromUtf8(p.readAllStandardOutput()));
    ASSERT_TRUE(row);
    EXPECT_EQ(s.total, row->total);
    EXPECT_NEAR(double(s.app + s.wired + s.compressed), double(row->used), 64.0 * (1 << 20));
}

TEST(SystemInfo, Uptime)
{
    EXPECT_DOUBLE_EQ(SystemInfo::uptime(fixturePath(u"platform/laptop/proc"_s)).value(), 12345.67);
    EXPECT_FALSE(SystemInfo::uptime(fixturePath(u"platform/desktop/proc"_s)));
    EXPECT_FALSE(SystemInfo::uptime(u"/nonexistent"_s));
    EXPECT_GT(SystemInfo::uptime().value(), 0); // this machine
}
