#include "platform/Descriptors.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <sys/resource.h>

namespace Descriptors {

namespace {

std::mutex claiming;
int claimed = 0; // under `claiming`

// The descriptors open now, the listing's own left out; absent when it cannot be listed.
std::optional<int> open()
{
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return std::nullopt;
    int count = 0;
    while (const dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count - 1;
}

} // namespace

void raiseLimit(int ceiling)
{
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return;
    const rlim_t wanted = std::min(limits.rlim_max, rlim_t(ceiling));
    if (limits.rlim_cur >= wanted)
        return;
    limits.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limits);
}

int limit()
{
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return 0;
    return int(std::min(limits.rlim_cur, rlim_t(INT_MAX)));
}

int left()
{
    const std::optional<int> now = open();
    return now ? std::max(0, limit() - *now) : 0;
}

int reserve()
{
    return std::max(64, limit() / 4);
}

Claim::Claim(Claim&& other) noexcept : count(std::exchange(other.count, 0)) {}

Claim& Claim::operator=(Claim&& other) noexcept
{
    std::swap(count, other.count);
    return *this;
}

Claim::~Claim()
{
    if (count == 0)
        return;
    const std::lock_guard guard(claiming);
    claimed -= count;
}

std::optional<Claim> claim(int count)
{
    const std::lock_guard guard(claiming);
    // What is claimed may be open by now too: counted twice, on the safe side.
    if (left() - claimed - count < reserve())
        return std::nullopt;
    claimed += count;
    return Claim(count);
}

} // namespace Descriptors
