/*
 * Drives rings of samples through writes and renders and compares their state, played values and
 * statistics with fixed figures. The long test is a script whose steps share one ring: each
 * expected state builds on the step before, so a step can't be moved or changed without reworking
 * those after it. The other tests use fresh rings to pin down which samples survive an overflow,
 * how milliseconds are rounded and the exact float arithmetic of the ramps. Counts are in samples,
 * 16 to the millisecond.
 */
#include "mic/Ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

// Printed whole when a step's state differs.
static std::ostream& operator<<(std::ostream& os, const Ring::State& s)
{
    return os << "r " << s.r << " w " << s.w << " filled " << s.filled << " primed " << s.primed
              << " started " << s.started << " fadeIn " << s.fadeIn << " target " << s.target
              << " underruns " << s.underruns << " silent " << s.silent << " dropped "
              << s.dropped << " peak " << s.peak << " consumed " << s.consumed;
}

// Like the operator above, this stands outside the unnamed namespace: gtest finds printers by
// argument-dependent lookup in the namespace of Ring, which does not look into an unnamed one.
static std::ostream& operator<<(std::ostream& os, const Ring::Stats& s)
{
    return os << s.underruns << " underruns, " << s.silentMs << " ms silent, " << s.droppedMs
              << " ms dropped, peak " << s.peakMs << " ms, target " << s.targetMs << " ms";
}

namespace {

using State = Ring::State;

// One step of a stream: an optional reset, `write` samples of 1.0, then one render buffer of
// `render` frames; then the whole state, and some of the rendered values.
struct Step {
    const char* what;
    qsizetype write = 0;
    qsizetype render = 0;
    bool reset = false;
    // Members a step does not name keep the defaults of State, among them the target of 5600 that
    // the first steps rely on.
    State want;
    // Pairs of frame index and value. An index must be below `render`, as the output buffer has
    // just that many elements.
    std::vector<std::pair<qsizetype, float>> played;
    std::optional<Ring::Stats> stats;
};

} // namespace

// An underrun counts the missing frames as silent and raises the target by 1600: with 5440 stored
// and 5500 wanted, 60 are silent and 5600 becomes 7200. The limit shows at 12000, where 13600
// would be next but 12800 is kept.
TEST(Ring, PrimesFadesRunsDryAdaptsAndCutsABacklog)
{
    // `r` and `w` wrap at the capacity while `consumed` runs on, and dropped samples count as
    // consumed. In the last step 12700 + 70000 - 12800 = 69900 samples are dropped, so `consumed`
    // goes from 19401 to 89301 and `r` is 89301 - 64000 = 25301. The peak leaves out what is cut
    // at once: it stays at 32000 when sample 32001 arrives.
    const Step script[] = {
        {"nothing stored: zeros, nothing counted", 0, 160, false, {}, {{0, 0}, {159, 0}}},
        {"one short of the target: still silent", 5599, 160, false,
         {.w = 5599, .filled = 5599, .peak = 5599}, {{159, 0}}},
        {"the 5600th sample primes it: a fade-in from 0 over 80 samples", 1, 160, false,
         {.r = 160, .w = 5600, .filled = 5440, .primed = true, .started = true, .peak = 5600,
          .consumed = 160},
         {{0, 0}, {1, 1.0f / 80}, {40, 0.5f}, {79, 79.0f / 80}, {80, 1}, {159, 1}}},
        {"dry mid-buffer: the last 80 ramp down, then zeros, one underrun, target +1600", 0, 5500,
         false,
         {.r = 5600, .w = 5600, .started = true, .target = 7200, .underruns = 1, .silent = 60,
          .peak = 5600, .consumed = 5600},
         {{5360, 1}, {5361, 79.0f / 80}, {5439, 1.0f / 80}, {5440, 0}, {5499, 0}}},
        {"refilling below the new target: silent, and the silence counts", 7199, 10, false,
         {.r = 5600, .w = 12799, .filled = 7199, .started = true, .target = 7200,
          .underruns = 1, .silent = 70, .peak = 7199, .consumed = 5600},
         {{9, 0}}},
        {"the raised target primes it again with a fresh fade; dry again", 1, 7240, false,
         {.r = 12800, .w = 12800, .started = true, .target = 8800, .underruns = 2,
          .silent = 110, .peak = 7200, .consumed = 12800},
         {{0, 0}, {40, 0.5f}, {80, 1}, {7200, 0}}},
        {"dry again: 10400", 8800, 8801, false,
         {.r = 21600, .w = 21600, .started = true, .target = 10400, .underruns = 3,
          .silent = 111, .peak = 8800, .consumed = 21600}},
        {"dry again: 12000", 10400, 10401, false,
         {.r = 32000, .w = 32000, .started = true, .target = 12000, .underruns = 4,
          .silent = 112, .peak = 10400, .consumed = 32000}},
        {"dry again: 12800, the limit", 12000, 12001, false,
         {.r = 44000, .w = 44000, .started = true, .target = 12800, .underruns = 5,
          .silent = 113, .peak = 12000, .consumed = 44000}},
        {"dry again: the target stays at 12800", 12800, 12801, false,
         {.r = 56800, .w = 56800, .started = true, .target = 12800, .underruns = 6,
          .silent = 114, .peak = 12800, .consumed = 56800},
         {},
         // Truncated: 114 silent samples are 7 ms.
         Ring::Stats{6, 7, 0, 800, 800}},
        {"a new stream keeps the target; silence before its first sample is not counted", 0,
         100, true, {.target = 12800}, {{99, 0}}},
        {"primed at the kept target", 12800, 100, false,
         {.r = 100, .w = 12800, .filled = 12700, .primed = true, .started = true,
          .target = 12800, .peak = 12800, .consumed = 100}},
        {"exactly 2 s waiting is no backlog yet", 19300, 0, false,
         {.r = 100, .w = 32100, .filled = 32000, .primed = true, .started = true,
          .target = 12800, .peak = 32000, .consumed = 100}},
        {"one more: cut back to the target, with a fade-in", 1, 0, false,
         {.r = 19301, .w = 32101, .filled = 12800, .primed = true, .started = true,
          .fadeIn = 80, .target = 12800, .dropped = 19201, .peak = 32000, .consumed = 19301}},
        {"the cut's fade-in plays while primed", 0, 100, false,
         {.r = 19401, .w = 32101, .filled = 12700, .primed = true, .started = true,
          .target = 12800, .dropped = 19201, .peak = 32000, .consumed = 19401},
         {{0, 0}, {40, 0.5f}, {80, 1}}},
        {"more than the ring in one write: overflow, then the backlog cut", 70000, 0, false,
         {.r = 25301, .w = 38101, .filled = 12800, .primed = true, .started = true,
          .fadeIn = 80, .target = 12800, .dropped = 89101, .peak = 32000, .consumed = 89301}},
    };

    Ring ring(64000);
    std::vector<float> ones(70000, 1.0f);
    std::vector<float> out;
    for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        if (step.reset)
            ring.reset();
        // Writing comes before rendering so that a step's samples can prime the ring for its own
        // buffer, as the single 5600th sample does.
        ring.write(ones.data(), step.write);
        // The script expects -7 nowhere, so a checked frame that render left untouched instead of
        // setting to zero would fail.
        out.assign(std::size_t(step.render), -7.0f);
        ring.render(out.data(), step.render);
        EXPECT_EQ(ring.state(), step.want);
        EXPECT_EQ(ring.consumed(), step.want.consumed);
        for (const auto& [frame, value] : step.played)
            EXPECT_FLOAT_EQ(out[std::size_t(frame)], value) << "frame " << frame;
        if (step.stats) {
            EXPECT_EQ(ring.stats(), *step.stats);
        }
    }

    // 89101 dropped samples are 5568 ms.
    EXPECT_EQ(ring.stats(), (Ring::Stats{0, 0, 5568, 2000, 800}));
}

// The ring can hold 64000 of these samples, which is beyond the backlog limit of 32000, so they
// are cut down to the target of 5600.
TEST(Ring, OverflowKeepsTheNewestSamplesInOrder)
{
    Ring ring(64000);
    std::vector<float> counting(70000);
    std::iota(counting.begin(), counting.end(), 1.0f);
    ring.write(counting.data(), qsizetype(counting.size()));

    // The newest 5600 remain: samples 64401 ... 70000.
    std::vector<float> out(5600);
    // Exactly the target is stored, so playback starts at once and this one buffer holds both
    // ramps. Index 80 is the first after the fade-in, and 5519 is the last before the final 80
    // samples.
    ring.render(out.data(), qsizetype(out.size()));
    EXPECT_EQ(out[80], 64481.0f);
    EXPECT_EQ(out[5519], 69920.0f);
    // One sample is left at this point, so it is scaled by 1 / 80, to 875.
    EXPECT_FLOAT_EQ(out[5599], 70000.0f / 80);
    EXPECT_EQ(ring.state().filled, 0);
}

TEST(Ring, StatsTruncateToWholeMilliseconds)
{
    // A new ring reports its target of 5600 samples, 350 ms, even when its capacity is smaller, as
    // with the ring of 100 below.
    EXPECT_EQ(Ring(64000).stats(), (Ring::Stats{0, 0, 0, 0, 350}));

    // A small ring overflows by 15 samples: 0 ms dropped; a peak of 100 samples is 6 ms.
    Ring small(100);
    std::vector<float> samples(115, 0.5f);
    small.write(samples.data(), qsizetype(samples.size()));
    EXPECT_EQ(small.state().dropped, 15);
    EXPECT_EQ(small.stats(), (Ring::Stats{0, 0, 0, 6, 350}));
}

TEST(Ring, RampsScaleEachSampleByTheStepAndThenDivideBy80)
{
    // x · (80 − fadeIn) / 80 and x · filled / 80 in that order: multiplying by a rounded
    // step / 80 instead is off by one unit in the last place for many samples.
    constexpr float x = 0.3f;
    Ring ring(64000);
    std::vector<float> samples(5600, x);
    ring.write(samples.data(), qsizetype(samples.size()));
    std::vector<float> out(5600);
    ring.render(out.data(), qsizetype(out.size()));
    // Compared with EXPECT_EQ because EXPECT_FLOAT_EQ tolerates a few units in the last place and
    // would hide the very difference this test is about.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(out[std::size_t(i)], x * float(i) / 80) << "fade-in sample " << i;
    // `left` includes the sample being played: index 5599 has 1 left, index 5521 has 79. With 80
    // left the factor is 80 / 80, so the ramp first shows at 79.
    for (int left = 79; left >= 1; --left)
        EXPECT_EQ(out[std::size_t(5600 - left)], x * float(left) / 80) << left << " left";
}
