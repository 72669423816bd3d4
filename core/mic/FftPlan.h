#pragma once

struct fftwf_plan_s;

// One 512-point real FFTW transform with the buffers it runs on, made once and executed many
// times. The planner is not thread-safe, so plans are made and destroyed under one
// process-wide lock; executing needs no lock.
//
// A forward plan reads `time` (512 floats) and writes `bins` (257 complex values as re, im
// pairs, bin 0 = DC, bin 256 = half the sample rate). An inverse plan reads `bins` (and
// overwrites them) and writes `time`. Neither scales: forward and back multiply by 512.
class FftPlan {
public:
    static constexpr int length = 512;
    static constexpr int binCount = length / 2 + 1;

    enum Direction { forward, inverse };

    explicit FftPlan(Direction direction);
    ~FftPlan();
    FftPlan(FftPlan&& other) noexcept;
    FftPlan& operator=(FftPlan&& other) noexcept;
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    void execute();

    float* time = nullptr;
    float* bins = nullptr;

private:
    void release();

    fftwf_plan_s* plan = nullptr;
};
