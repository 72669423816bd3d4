/*
 * Pins the values at which readings of disk, swap, memory, snapshot age and AI quota change their
 * verdict. The tests pass plain values to the functions of Health, and the current time too where
 * it matters, so no clock, file or server takes part. Where a test walks a table, the input is
 * streamed into the assertion to name the failing row.
 */
#include "health/Health.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Typed as quint64 because products such as 1000 * gib need 64 bits; in int they would overflow.
constexpr quint64 gib = quint64(1) << 30;

} // namespace

TEST(Health, MacDiskBounds)
{
    const QList<std::pair<quint64, Level>> cases{
        {0, Level::bad},         {15 * gib - 1, Level::bad},
        {15 * gib, Level::warn}, {30 * gib - 1, Level::warn},
        {30 * gib, Level::ok},   {std::numeric_limits<quint64>::max(), Level::ok},
    };
    for (const auto& [free, level] : cases)
        EXPECT_EQ(Health::macDisk(free), level) << free;
}

TEST(Health, SnapshotStaleAfterTenMinutes)
{
    // A fixed instant keeps the offsets below exact: 600.000 s old is still fresh, 600.001 s is
    // stale, and a snapshot dated an hour ahead is not stale.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    EXPECT_FALSE(Health::vpsSnapshotStale(now.addSecs(-600), now));
    EXPECT_TRUE(Health::vpsSnapshotStale(now.addMSecs(-600'001), now));
    EXPECT_FALSE(Health::vpsSnapshotStale(now.addSecs(3600), now));
}

TEST(Health, VpsSwapAndDisk)
{
    struct Case {
        quint64 used, total;
        Level swap, disk;
    };
    // Swap warns only above half: 50 of 100 is ok, 51 is not, and a total of 0 is ok. With 11 of
    // 10 used, an unsigned total - used would wrap to a huge free space, yet the disk must be bad.
    const QList<Case> cases{
        {0, 0, Level::ok, Level::bad},
        {50, 100, Level::ok, Level::bad},
        {51, 100, Level::warn, Level::bad},
        {10, 10, Level::warn, Level::bad},
        {11, 10, Level::warn, Level::bad},
        // 8 GiB free is the least that is not bad; 7.99 GiB of 1000 GiB is.
        {1000 * gib - (8 * gib - 1), 1000 * gib, Level::warn, Level::bad},
        {992 * gib, 1000 * gib, Level::warn, Level::warn},
        {31 * gib, 40 * gib, Level::warn, Level::ok},   // 22.5 % free
        {41 * gib, 50 * gib, Level::warn, Level::warn}, // 18 % free
        {40 * gib, 50 * gib, Level::warn, Level::ok},   // exactly 20 % free
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Health::vpsSwap(c.used, c.total), c.swap) << c.used << " of " << c.total;
        EXPECT_EQ(Health::vpsDisk(c.used, c.total), c.disk) << c.used << " of " << c.total;
    }
}

TEST(Health, MacMemoryWords)
{
    // The word must match exactly; an empty, capitalised or space-padded one is bad, like an
    // unknown one.
    EXPECT_EQ(Health::macMemory(u"норма"), Level::ok);
    EXPECT_EQ(Health::macMemory(u"повышенное"), Level::warn);
    for (QStringView word : {u"высокое", u"", u"Норма", u"норма "})
        EXPECT_EQ(Health::macMemory(word), Level::bad) << word.toString().toStdString();
}

TEST(Health, AiExhausted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto limit = [](const QString& name, const QList<std::optional<double>>& used) {
        AILimit limit{name, u"Pro"_s, {}, u"test"_s, std::nullopt};
        for (const std::optional<double>& u : used)
            limit.windows.append(LimitWindow{u"окно"_s, u, std::nullopt, std::nullopt, false});
        return limit;
    };
    struct Case {
        QString name;
        QList<std::optional<double>> used;
        bool exhausted;
    };
    // One window at 1.0 is enough for Codex and Claude, while Antigravity needs it in each known
    // window. An absent value is skipped, but NaN counts as not used up: {1.0, nan} is false. The
    // name is case-sensitive, so the lower-case one follows the general rule.
    const QList<Case> cases{
        {u"Codex"_s, {}, false},
        {u"Codex"_s, {std::nullopt, std::nullopt}, false},
        {u"Codex"_s, {0.2, 1.0}, true},
        {u"Codex"_s, {0.999, 0.5}, false},
        {u"Codex"_s, {nan, 1.5}, true},
        {u"Codex"_s, {nan}, false},
        {u"Claude"_s, {std::nullopt, 1.0}, true},
        {u"Antigravity"_s, {1.0, 0.4}, false},
        {u"Antigravity"_s, {1.0, 1.0}, true},
        {u"Antigravity"_s, {1.0, std::nullopt, 1.2}, true},
        {u"Antigravity"_s, {1.0, nan}, false},
        {u"Antigravity"_s, {0.999}, false},
        {u"antigravity"_s, {1.0, 0.4}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Health::aiExhausted(limit(c.name, c.used)), c.exhausted)
            << c.name.toStdString() << " with " << c.used.size() << " windows";
}
