#include "mic/StreamClock.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

} // namespace

TEST(StreamClock, KeepsTheEarliestEstimatePerSecondForTenSeconds)
{
    StreamClock clock;
    // Two chunks within one second: the one that came with less delay sets t0.
    clock.note(1600, at(1000.3)); // sample 0 at 1000.2
    clock.note(1600, at(1000.35)); // 3200 samples by 1000.35: sample 0 at 1000.15
    ASSERT_EQ(clock.buckets.size(), 1);
    EXPECT_EQ(clock.buckets[0].second, 1000);
    EXPECT_DOUBLE_EQ(clock.buckets[0].t0, 1000.15);
    EXPECT_EQ(clock.received, 3200);

    // Chunks over twelve different seconds leave the ten newest.
    for (int s = 1; s <= 11; ++s)
        clock.note(16000, at(1000.35 + s));
    ASSERT_EQ(clock.buckets.size(), 10);
    EXPECT_EQ(clock.buckets.first().second, 1002);
    EXPECT_EQ(clock.buckets.last().second, 1011);
    EXPECT_EQ(clock.received, 3200 + 11 * 16000);
}

TEST(StreamClock, IndexFromTheSmallestEstimate)
{
    StreamClock clock;
    EXPECT_EQ(clock.index(at(1000)), std::nullopt);

    clock.note(16000, at(1001.5));  // sample 0 at 1000.5
    clock.note(16000, at(1002.75)); // a late chunk: its estimate (1000.75) is not used
    const struct {
        double time;
        qint64 index;
    } cases[] = {
        {1000.5, 0}, {1001.5, 16000}, {1000.625, 2000}, {1000.4, 0}, {990, 0}, {1003.0, 40000}};
    for (const auto& c : cases)
        EXPECT_EQ(clock.index(at(c.time)), c.index) << c.time;
}
