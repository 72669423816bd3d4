#include "LineReader.h"

#include <QFile>
#include <QScopeGuard>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

std::optional<LogFile> regularLog(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return LogFile{QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                   quint64(std::max<qint64>(0, st.st_size))};
}

quint64 readLines(const QString& path, quint64 offset, qint64 chunkSize,
                  const std::function<void(QByteArrayView)>& handler)
{
    return LineReader(chunkSize).read(path, offset, {}, handler);
}

namespace {

constexpr qsizetype pageBytes = 4096;
// What a reader keeps of its buffer from file to file.
constexpr qsizetype keptBytes = qsizetype(8) << 20;

qsizetype wholePages(qsizetype bytes)
{
    return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

} // namespace

LineReader::LineReader(qint64 chunkSize) : chunkSize(chunkSize) {}

LineReader::~LineReader()
{
    if (buffer)
        ::munmap(buffer, size_t(capacity));
}

bool LineReader::reserve()
{
    if (buffer)
        return true;
    // Room for the longest line handed over and one more chunk, as address space alone: only
    // the pages a read touches take memory, so a long line costs its size once and is never
    // copied to a larger buffer as it grows.
    capacity = wholePages(maxLineBytes + qsizetype(chunkSize));
    void* p = ::mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        capacity = 0;
        return false;
    }
    buffer = static_cast<char*>(p);
    return true;
}

void LineReader::release(qsizetype touched)
{
    // A long line's pages go back to the system. Lines of a few MiB are common enough in the
    // logs that giving back less costs more: each time, every core running this process is
    // interrupted to flush its page tables, and the next file faults the pages in again.
    const qsizetype keep = wholePages(std::max<qsizetype>(qsizetype(chunkSize) * 2, keptBytes));
    if (touched > keep)
        ::madvise(buffer + keep, size_t(wholePages(touched) - keep), MADV_DONTNEED);
}

quint64 LineReader::read(const QString& path, quint64 offset, QByteArrayView key,
                         const Handler& handler)
{
    Q_ASSERT(!key.contains('\n'));
    if (chunkSize <= 0 || offset > quint64(std::numeric_limits<qint64>::max()))
        return 0;
    // Without blocking: a FIFO put in a log's place never holds the open. Not through a link,
    // and what is opened must be a regular file: a device or a FIFO would never end, and a
    // link may lead to either (or to /proc, whose files look regular).
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    qsizetype touched = 0;
    const auto done = qScopeGuard([&] {
        ::close(fd);
        release(touched);
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // The read ends where the file ended at its open: a log written on as fast as it is read
    // would otherwise keep it going for ever. What comes after is the next read's.
    const quint64 size = quint64(std::max<off_t>(st.st_size, 0));
    if (offset >= size || !reserve())
        return 0;
    // Larger read-ahead than for random reads. No WILLNEED: the kernel would read ahead within
    // that call, on this thread, instead of beside the search.
    ::posix_fadvise(fd, off_t(offset), 0, POSIX_FADV_SEQUENTIAL);

    char* const data = buffer;
    qsizetype carry = 0; // the start of an unfinished line, at the buffer's start
    bool carryHasKey = false;
    // Inside a line already found too long: its bytes so far, dropped as they come.
    bool skipping = false;
    quint64 skipped = 0;
    quint64 total = 0;
    quint64 at = offset;
    for (bool first = true; at < size; first = false) {
        // carry is at most maxLineBytes: there is always room for a whole chunk after it.
        const qint64 piece = qint64(std::min(quint64(chunkSize), size - at));
        const qint64 got = readAt(fd, data + carry, piece, at);
        if (got < 0)
            return first ? 0 : total;
        if (got == 0)
            break;
        at += quint64(got);

        const qsizetype end = carry + got;
        touched = std::max(touched, end);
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
