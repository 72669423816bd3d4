#include "mic/DSP.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DSP, LimiterNeverPassesFullScaleAndLeavesQuietSamplesAlone)
{
    // A filtered 0.5 at a gain of 60 is 30 before the limiter.
    DSP loud;
    EXPECT_EQ(loud.process(0.5f / loud.alpha), 1.0f);

    DSP negative;
    EXPECT_EQ(negative.process(-0.5f / negative.alpha), -1.0f);

    // Full-scale square wave: every output within [-1, 1].
    DSP square;
    for (int i = 0; i < 20000; ++i) {
        const float y = square.process((i / 8) % 2 ? 1.0f : -1.0f);
        ASSERT_LE(std::fabs(y), 1.0f) << i;
    }

    // 0.7 or less after the gain passes unchanged.
    DSP quiet;
    const float x = 0.01f;
    const float filtered = quiet.alpha * ((x + 0.0f) - 0.0f);
    EXPECT_EQ(quiet.process(x), filtered * 60);
}

TEST(DSP, GainMovesOnlyAboveTheGateTowardItsBoundedAim)
{
    const struct {
        const char* what;
        float env, floor;
        float gain; // expected after one zero sample
    } cases[] = {
        // env falls to 0.09995, aim 0.6 is raised to 5.
        {"loud: aim held at 5", 0.1f, 0.001f, 60 + (5 - 60) * 0.0005f},
        // env 0.00029985, aim 200 is cut to 150.
        {"quiet: aim held at 150", 0.0003f, 0.00001f, 60 + (150 - 60) * 0.0005f},
        {"at the gate: gain holds", 0.004f, 0.001f, 60},
        {"below the gate: gain holds", 0.002f, 0.001f, 60},
    };
    for (const auto& c : cases) {
        DSP d;
        d.env = c.env;
        d.floor = c.floor;
        d.process(0);
        EXPECT_FLOAT_EQ(d.gain, c.gain) << c.what;
    }
}

TEST(DSP, SteadyToneSettlesTheGainWithinItsBounds)
{
    const struct {
        float amplitude;
        float low, high;
    } cases[] = {{0.5f, 5, 5.1f}, {0.0002f, 149, 150}};
    for (const auto& c : cases) {
        DSP d;
        // A second of silence first lets the noise floor fall, as in a quiet room.
        for (int i = 0; i < 16000; ++i)
            d.process(0);
        for (int i = 0; i < 16000 * 4; ++i)
            d.process(c.amplitude * std::sin(float(i) * 0.3f));
        EXPECT_GE(d.gain, c.low) << c.amplitude;
        EXPECT_LE(d.gain, c.high) << c.amplitude;
    }
}
