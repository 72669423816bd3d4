/*
 * Owns a single-precision FFTW plan together with its two buffers. The constructor allocates the
 * buffers before planning, since the plan is tied to their addresses, and execute then works on
 * them in place. A failed constructor, the destructor and move assignment share one release, which
 * leaves null pointers behind.
 */
#include "FftPlan.h"

#include <fftw3.h>

#include <mutex>
#include <new>
#include <utility>

namespace {

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

FftPlan::FftPlan(Direction direction)
{
    time = fftwf_alloc_real(length);
    bins = reinterpret_cast<float*>(fftwf_alloc_complex(binCount));
    if (!time || !bins) {
        // A constructor that throws gets no destructor call, so whichever buffer was obtained is
        // freed here.
        release();
        throw std::bad_alloc();
    }
    auto* complexBins = reinterpret_cast<fftwf_complex*>(bins);
    {
        // Estimated plans keep construction cheap (a new suppressor comes with every stream)
        // and leave the buffers untouched.
        const std::lock_guard guard(plannerLock());
        plan = direction == forward
                   ? fftwf_plan_dft_r2c_1d(length, time, complexBins, FFTW_ESTIMATE)
                   : fftwf_plan_dft_c2r_1d(length, complexBins, time, FFTW_ESTIMATE);
    }
    if (!plan) {
        release();
        throw std::bad_alloc();
    }
}

FftPlan::~FftPlan()
{
    release();
}

// The buffers keep their addresses on the heap, so the moved plan stays valid. The source is left
// with null pointers and must not be executed.
FftPlan::FftPlan(FftPlan&& other) noexcept
    : time(std::exchange(other.time, nullptr)), bins(std::exchange(other.bins, nullptr)),
      plan(std::exchange(other.plan, nullptr))
{
}

FftPlan& FftPlan::operator=(FftPlan&& other) noexcept
{
    if (this != &other) {
        release();
        time = std::exchange(other.time, nullptr);
        bins = std::exchange(other.bins, nullptr);
        plan = std::exchange(other.plan, nullptr);
    }
    return *this;
}

void FftPlan::execute()
{
    fftwf_execute(plan);
}

void FftPlan::release()
{
    // An object without a plan, such as a moved-from one, skips the planner lock.
    if (plan) {
        const std::lock_guard guard(plannerLock());
        fftwf_destroy_plan(plan);
        plan = nullptr;
    }
    fftwf_free(time);
    fftwf_free(bins);
    time = nullptr;
    bins = nullptr;
}
