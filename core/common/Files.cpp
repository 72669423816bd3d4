#include "Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

QString home()
{
    return QDir::homePath();
}

QString expandTilde(const QString& path)
{
    if (path == u"~")
        return home();
    if (path.startsWith(u"~/"))
        return home() + path.sliced(1);
    return path;
}

bool writeAtomically(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

// Reads from `fd` at `from` until the end of the file or an error. More than `limit` bytes (a
// file that grows while it is read) are tooLarge, or with `cut` the first `limit` bytes.
// `expected` sizes the first buffer.
std::expected<QByteArray, ReadFailure> readAt(int fd, qint64 from, qint64 expected, qint64 limit,
                                              bool cut)
{
    QByteArray out(std::min(expected, limit) + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got > limit && cut)
                return out.first(limit);
            if (got > limit)
                return std::unexpected(ReadFailure::tooLarge);
            out.resize(std::min(got * 2, limit + 1));
        }
        const ssize_t n =
            ::pread(fd, out.data() + got, size_t(out.size() - got), off_t(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(ReadFailure::unreadable);
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(got);
    return out;
}

// Reads the regular file at `path`: all of it when `tail` is negative (refusing more than
// maxReadBytes), else its last `tail` bytes.
std::expected<QByteArray, ReadFailure> readRegular(const QString& path, qint64 tail)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(ReadFailure::unreadable);
    std::expected<QByteArray, ReadFailure> out = std::unexpected(ReadFailure::unreadable);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const qint64 size = st.st_size;
        if (tail < 0 && size > maxReadBytes)
            out = std::unexpected(ReadFailure::tooLarge);
        else if (tail < 0)
            out = readAt(fd, 0, size, maxReadBytes, false);
        else
            out = readAt(fd, std::max<qint64>(0, size - tail), std::min(size, tail), tail, true);
    }
    ::close(fd);
    return out;
}

std::optional<QByteArray> present(std::expected<QByteArray, ReadFailure>&& read)
{
    if (!read)
        return std::nullopt;
    return std::move(*read);
}

} // namespace

std::optional<QByteArray> readFile(const QString& path)
{
    return present(readRegular(path, -1));
}

std::expected<QByteArray, ReadFailure> readBounded(const QString& path)
{
    return readRegular(path, -1);
}

std::optional<QByteArray> readTail(const QString& path, qint64 bytes)
{
    return present(readRegular(path, std::max<qint64>(0, bytes)));
}

} // namespace Files
