/*
 * Checks how a level becomes a frame of 72 equal bytes, how the brightness sinks from frame to
 * frame, and how a queue of waiting levels yields the next one to show. A frame also depends on
 * the glow left by earlier frames of the same wave, so the order of calls matters.
 */
#include "mic/RingBreath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int byteOf(const QByteArray& frame)
{
    EXPECT_EQ(frame.size(), 72);
    EXPECT_EQ(frame.count(frame[0]), 72) << "all 72 bytes equal";
    // A plain char may be signed, and full brightness would then read as -1 instead of 255.
    return quint8(frame[0]);
}

} // namespace

// From -40 to -10 the byte climbs linearly from 14 to 255: -30 gives 14 + 241 / 3 = 94.3, so 94.
// NaN counts as dark.
TEST(RingBreath, LevelsFromDarkToFullRiseAtOnce)
{
    const struct {
        double level;
        int byte;
    } cases[] = {
        {-120, 14}, {-40, 14}, {-30, 94},
        {-25, 135}, // exactly 134.5: halves away from zero
        {-20, 175}, {-10, 255}, {0, 255}, {std::numeric_limits<double>::quiet_NaN(), 14},
    };
    for (const auto& c : cases) {
        RingBreath wave;
        EXPECT_EQ(byteOf(wave.frame(c.level)), c.byte) << c.level;
    }
}

// The glow shrinks, not the byte: 14 + 241 · 0.82 = 211.6 gives 212.
TEST(RingBreath, SilenceAfterFullGlowSinksByEighteenPercentATick)
{
    RingBreath wave;
    EXPECT_EQ(byteOf(wave.frame(-10)), 255);
    for (int want : {212, 176, 147, 123, 103, 87})
        EXPECT_EQ(byteOf(wave.frame(-120)), want);
    EXPECT_NEAR(wave.glow, std::pow(0.82, 6), 1e-12);
    // A louder level lifts it back at once.
    EXPECT_EQ(byteOf(wave.frame(-20)), 175);
}

TEST(RingBreath, FramesAreSentAsLowercaseHex)
{
    RingBreath wave;
    EXPECT_EQ(hexEncoded(wave.frame(-120)), QString(u"0e"_s.repeated(72)));
    EXPECT_EQ(hexEncoded(wave.frame(0)), QString(u"ff"_s.repeated(72)));
    EXPECT_EQ(hexEncoded(QByteArray::fromHex("00a07f")), u"00a07f"_s);
    EXPECT_EQ(hexEncoded({}), QString());
}

// Of seven waiting levels the oldest five become their maximum, -20. Six are no backlog yet, so
// just the oldest, -50, is taken.
TEST(RingBreath, ABacklogIsMergedIntoItsMaximumLeavingTheNewestTwo)
{
    const struct {
        QList<double> waiting;
        std::optional<double> shown;
        QList<double> left;
    } cases[] = {
        {{-50, -20, -60, -30, -40, -70, -80}, -20, {-70, -80}},
        {{-50, -20, -60, -30, -40, -70}, -50, {-20, -60, -30, -40, -70}},
        {{-30}, -30, {}},
        {{}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        QList<double> waiting = c.waiting;
        EXPECT_EQ(RingBreath::nextLevel(waiting), c.shown) << c.waiting.size();
        // As vectors: Qt 6.4 compares an emptied list with an empty one through memcmp of null.
        EXPECT_EQ(std::vector<double>(waiting.cbegin(), waiting.cend()),
                  std::vector<double>(c.left.cbegin(), c.left.cend()))
            << c.waiting.size();
    }
}
