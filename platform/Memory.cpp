/*
 * Turns the text of meminfo into shares of memory that add up. The file is read whole into a
 * string, one pass over its lines fills a table of byte counts indexed by key, and the public
 * reader derives the result from that table. Each share is capped by what the ones before it left,
 * so the order of those steps matters. No state is kept between calls.
 */
#include "platform/Memory.h"

#include "platform/Unreadable.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace Memory {

namespace {

// The lines read, in the order of `Key`.
constexpr std::array<std::string_view, 10> keys = {
    "MemTotal", "MemFree", "MemAvailable", "AnonPages", "Zswap",
    "Buffers",  "Cached",  "SReclaimable", "SwapTotal", "SwapFree"};
enum Key {
    MemTotal,
    MemFree,
    MemAvailable,
    AnonPages,
    Zswap,
    Buffers,
    Cached,
    SReclaimable,
    SwapTotal,
    SwapFree
};

// A key the file lacks reads as 0; `present` tells that apart from a key whose value is 0.
struct Figures {
    std::array<quint64, keys.size()> value{};
    std::array<bool, keys.size()> present{};
    quint64 get(Key key) const { return value[key]; }
};

// The whole file; the error when it cannot be opened or read.
std::expected<std::string, int> readAll(const QString& path)
{
    std::string out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    out.resize(4096);
    size_t size = 0;
    for (;;) {
        // There must be room before each read: a read of zero bytes returns 0, which would pass
        // for the end of the file and cut the text short.
        if (size == out.size())
            out.resize(out.size() * 2);
        const ssize_t got = ::read(fd, out.data() + size, out.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, as close may change errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(error);
        }
        if (got == 0)
            break;
        size += size_t(got);
    }
    ::close(fd);
    out.resize(size);
    return out;
}

bool isSpace(char c)
{
    // The range from tab to carriage return also takes in newline, vertical tab and form feed,
    // whatever the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The next word after blanks, moving `at` past it.
std::string_view nextWord(std::string_view text, size_t& at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    const size_t start = at;
    while (at < text.size() && !isSpace(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// A decimal count as QByteArray::toULongLong takes it: an optional "+", no overflow, and the
// text ends at a NUL byte.
std::optional<quint64> count(std::string_view word)
{
    word = word.substr(0, word.find('\0'));
    if (word.starts_with('+'))
        word.remove_prefix(1);
    quint64 value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses a number with something stuck to it, such as "12kB"; a second "+" is
    // refused too, since from_chars takes none.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// "Key:   1234 kB" lines as bytes, in one pass; a later line of the same key wins.
Figures meminfo(std::string_view text)
{
    Figures out;
    // A last line without a newline ends at the text's size; `start` then moves one past it, which
    // ends the loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        const auto key = std::find(keys.begin(), keys.end(), line.substr(0, colon));
        if (key == keys.end())
            continue;
        const std::string_view rest = line.substr(colon + 1);
        size_t at = 0;
        const auto value = count(nextWord(rest, at));
        if (!value)
            continue;
        const size_t i = size_t(key - keys.begin());
        // `at` already stands behind the number, so this call yields the unit: "1234 kB" becomes
        // 1263616, while a bare number is kept as it is.
        out.value[i] = nextWord(rest, at) == "kB" ? *value * 1024 : *value;
        out.present[i] = true;
    }
    return out;
}

} // namespace

std::expected<Status, QString> read(const QString& procRoot)
{
    const QString path = procRoot + QStringLiteral("/meminfo");
    const auto file = readAll(path);
    if (!file)
        return std::unexpected(Unreadable::why(path, file.error()));
    const Figures info = meminfo(*file);
    const auto get = [&](Key key) { return info.get(key); };
    Status s;
    s.total = get(MemTotal);
    const Key availableKey = info.present[MemAvailable] ? MemAvailable : MemFree;
    // Refusing a zero total here also keeps the percentage below from dividing by zero.
    if (s.total == 0 || !info.present[availableKey])
        return std::unexpected(path + QStringLiteral(": нет MemTotal или MemAvailable"));
    // The caps from here on keep the unsigned subtractions from wrapping. With total 1000,
    // available 400, AnonPages 500 and Zswap 200, used is 600, app 500, compressed is cut to 100
    // and wired is 0.
    const quint64 available = std::min(get(availableKey), s.total);
    const quint64 used = s.total - available;
    s.app = std::min(get(AnonPages), used);
    s.compressed = std::min(get(Zswap), used - s.app);
    s.wired = used - s.app - s.compressed;
    s.cached = std::min(get(Buffers) + get(Cached) + get(SReclaimable), available);
    s.freePercent = int(available * 100 / s.total);
    s.swapTotal = get(SwapTotal);
    const quint64 swapFree = get(SwapFree);
    s.swapUsed = swapFree < s.swapTotal ? s.swapTotal - swapFree : 0;
    return s;
}

} // namespace Memory
