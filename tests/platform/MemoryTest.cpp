#include "platform/Memory.h"
#include "platform/SystemInfo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Memory, FiguresFromMeminfo)
{
    const Memory::Status s = Memory::read(fixturePath(u"platform/laptop/proc"_s));
    constexpr quint64 k = 1024;
    EXPECT_EQ(s.total, 16'000'000 * k);
    EXPECT_EQ(s.app, 6'000'000 * k);
    EXPECT_EQ(s.wired, (20'000 + 150'000 + 20'000 + 60'000) * k);
    EXPECT_EQ(s.compressed, 30'000 * k);
    EXPECT_EQ(s.cached, (3'000'000 + 100'000) * k);
    EXPECT_EQ(s.swapTotal, 2'000'000 * k);
    EXPECT_EQ(s.swapUsed, 1'500'000 * k);
    EXPECT_EQ(s.freePercent, 29); // 29.99999 is truncated
}

TEST(Memory, MissingFiguresStayZero)
{
    const Memory::Status sparse = Memory::read(fixturePath(u"platform/desktop/proc"_s));
    EXPECT_EQ(sparse.total, 1000u * 1024);
    EXPECT_EQ(sparse.app, 300u * 1024);
    EXPECT_EQ(sparse.wired, 0u);
    EXPECT_EQ(sparse.compressed, 0u); // no Zswap line
    EXPECT_EQ(sparse.freePercent, std::nullopt);

    const Memory::Status none = Memory::read(u"/nonexistent"_s);
    EXPECT_EQ(none.total, 0u);
    EXPECT_EQ(none.freePercent, std::nullopt);
}

TEST(SystemInfo, Uptime)
{
    EXPECT_DOUBLE_EQ(SystemInfo::uptime(fixturePath(u"platform/laptop/proc"_s)), 12345.67);
    EXPECT_EQ(SystemInfo::uptime(fixturePath(u"platform/desktop/proc"_s)), 0);
    EXPECT_EQ(SystemInfo::uptime(u"/nonexistent"_s), 0);
    EXPECT_GT(SystemInfo::uptime(), 0); // this machine
}
