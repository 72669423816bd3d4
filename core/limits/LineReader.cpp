#include "LineReader.h"

#include <QFile>
#include <QScopeGuard>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

qint64 readAt(int fd, char* into, qint64 bytes, quint64 at)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, size_t(bytes), off_t(at));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The first place of `key` (not empty) in [from, end). 32 places at a time are tested for the
// key's first and last byte, and only where both match is the rest compared: twice as fast as
// memmem over log text.
const char* findKey(const char* from, const char* end, QByteArrayView key)
{
    const qsizetype k = key.size();
    if (k == 1)
        return static_cast<const char*>(std::memchr(from, key[0], size_t(end - from)));
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(key[0]);
    const __m128i last = _mm_set1_epi8(key[k - 1]);
    const auto matches = [&](const char* p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
        return unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    for (; end - from >= k + 31; from += 32) {
        for (unsigned m = matches(from) | (matches(from + 16) << 16); m; m &= m - 1) {
            const char* at = from + std::countr_zero(m);
            if (std::memcmp(at + 1, key.data() + 1, size_t(k - 2)) == 0)
                return at;
        }
    }
#endif
    return static_cast<const char*>(
        ::memmem(from, size_t(end - from), key.data(), size_t(key.size())));
}

// One chunk's lines, the buffer holding [pos, end): the carried-over start of a line, then the
// bytes just read from `fresh` on (no line feed lies before it). Each returns the position past
// the last line feed.
struct Lines {
    const char* data;
    qsizetype pos;
    qsizetype fresh;
    qsizetype end;
    const LineReader::Handler& handler;

    void handOver(qsizetype begin, qsizetype lf) const
    {
        if (lf > begin && lf - begin <= maxLineBytes)
            handler(QByteArrayView(data + begin, lf - begin));
    }
    const char* lineFeed(qsizetype from) const
    {
        return static_cast<const char*>(std::memchr(data + from, '\n', size_t(end - from)));
    }
    const char* lastLineFeed(qsizetype from, qsizetype to) const
    {
        return static_cast<const char*>(::memrchr(data + from, '\n', size_t(to - from)));
    }

    qsizetype all()
    {
        for (const char* lf; (lf = lineFeed(std::max(pos, fresh)));) {
            handOver(pos, lf - data);
            pos = lf - data + 1;
        }
        return pos;
    }

    // The key is searched for, not the lines: only around a hit are its line's ends found,
    // and the last line feed of the chunk ends the complete lines. `tailHasKey` says the
    // unfinished line at the end holds the key, in and out.
    qsizetype withKey(QByteArrayView key, bool& tailHasKey)
    {
        if (tailHasKey) {
            const char* lf = lineFeed(fresh);
            if (!lf)
                return pos;
            handOver(pos, lf - data);
            pos = lf - data + 1;
            tailHasKey = false;
        }
        // A key begun in the carried-over bytes is found whole.
        qsizetype from = std::max(pos, fresh - (key.size() - 1));
        while (const char* found = findKey(data + from, data + end, key)) {
            const qsizetype hit = found - data;
            const char* lf = lineFeed(hit + key.size());
            if (!lf) {
                tailHasKey = true;
                break;
            }
            // No line feed lies in the carried-over bytes.
            const qsizetype back = std::max(pos, fresh);
            const char* before = hit > back ? lastLineFeed(back, hit) : nullptr;
            handOver(before ? before - data + 1 : pos, lf - data);
            pos = lf - data + 1;
            from = pos;
        }
        if (const char* lf = lastLineFeed(std::max(pos, fresh), end))
            pos = lf - data + 1;
        return pos;
    }
};

} // namespace

quint64 readLines(const QString& path, quint64 offset, qint64 chunkSize,
                  const std::function<void(QByteArrayView)>& handler)
{
    return LineReader(chunkSize).read(path, offset, {}, handler);
}

LineReader::LineReader(qint64 chunkSize) : chunkSize(chunkSize) {}

namespace {

// Huge pages where the system gives them on request: a first touch of fresh memory costs a
// page fault for every 4 KiB page otherwise, as much as the read itself.
constexpr qsizetype hugePage = qsizetype(2) << 20;

qsizetype wholePages(qsizetype bytes)
{
    return (bytes + hugePage - 1) / hugePage * hugePage;
}

} // namespace

char* LineReader::room(qsizetype carry)
{
    // Reads may be shorter than a chunk, but not much: a long line makes the buffer grow.
    if (capacity - carry >= std::max<qint64>(1, chunkSize / 2))
        return buffer.get();
    const qsizetype bytes = wholePages(carry + chunkSize);
    auto grown = std::unique_ptr<char, Free>(
        static_cast<char*>(std::aligned_alloc(size_t(hugePage), size_t(bytes))));
    if (!grown)
        throw std::bad_alloc();
    ::madvise(grown.get(), size_t(bytes), MADV_HUGEPAGE);
    if (carry > 0)
        std::memcpy(grown.get(), buffer.get(), size_t(carry));
    buffer = std::move(grown);
    capacity = bytes;
    return buffer.get();
}

quint64 LineReader::read(const QString& path, quint64 offset, QByteArrayView key,
                         const Handler& handler)
{
    Q_ASSERT(!key.contains('\n'));
    if (chunkSize <= 0 || offset > quint64(std::numeric_limits<qint64>::max()))
        return 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const auto done = qScopeGuard([&] {
        ::close(fd);
        // A long line made the buffer grow: the next file starts from one chunk again.
        if (capacity > wholePages(chunkSize)) {
            buffer.reset();
            capacity = 0;
        }
    });
    // Read ahead further than for random reads, and start on the first chunk at once.
    ::posix_fadvise(fd, off_t(offset), 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(fd, off_t(offset), off_t(chunkSize), POSIX_FADV_WILLNEED);

    qsizetype carry = 0; // the start of an unfinished line, at the buffer's start
    bool carryHasKey = false;
    // Inside a line already found too long: its bytes so far, dropped as they come.
    bool skipping = false;
    quint64 skipped = 0;
    quint64 total = 0;
    quint64 at = offset;
    for (bool first = true;; first = false) {
        char* const data = room(carry);
        const qint64 want = std::min<qint64>(chunkSize, capacity - carry);
        const qint64 got = readAt(fd, data + carry, want, at);
        if (got < 0)
            return first ? 0 : total;
        if (got == 0)
            break;
        at += quint64(got);
        // Likely more to come: the disk reads it while this chunk is searched.
        if (got == want)
            ::posix_fadvise(fd, off_t(at), off_t(chunkSize), POSIX_FADV_WILLNEED);

        const qsizetype end = carry + got;
        qsizetype pos = 0;
        if (skipping) {
            const void* lf = std::memchr(data, '\n', size_t(end));
            if (!lf) {
                skipped += quint64(got);
                continue;
            }
            // The end of the long line: consumed, never handed over.
            pos = static_cast<const char*>(lf) - data + 1;
            total += skipped;
            skipping = false;
            skipped = 0;
        }
        Lines lines{data, pos, std::max(pos, carry), end, handler};
        pos = key.isEmpty() ? lines.all() : lines.withKey(key, carryHasKey);
        total += quint64(pos);
        carry = end - pos;
        if (carry > maxLineBytes) {
            // Counted once its line feed has been seen; until then a later call reads it again.
            skipping = true;
            skipped = quint64(carry);
            carry = 0;
            carryHasKey = false;
        } else if (pos > 0 && carry > 0) {
            std::memmove(data, data + pos, size_t(carry));
        }
    }
    return total;
}
