#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The chunk size every reader uses. A chunk this small stays in the core's own cache between
// its copy out of the page cache and the search through it: of 64 KiB to 2 MiB, it scans the
// logs fastest, both from the disk and from memory.
inline constexpr qint64 lineChunkSize = 64 * 1024;
// The longest line handed over: no log line the readers look for comes near it.
inline constexpr qsizetype maxLineBytes = qsizetype(64) << 20;

// Hands every complete, non-empty line of a file from `offset` on to `handler`, without its
// line feed, reading at most `chunkSize` bytes at a time. Returns the bytes consumed from
// `offset`: the bytes after the last line feed (a line still being written) are neither handed
// over nor counted, so a later call at offset + result picks that line up once it is complete.
// The read ends at the size the file had when it was opened: what is written on meanwhile is
// left to the next call, as an unfinished line is.
// A line longer than maxLineBytes is never held whole: it is skipped without a call and
// counted once its line feed has been read.
// Anything but a regular file (a link, a device, a FIFO, a folder; opened without blocking), a
// file that cannot be opened or read, or an offset that cannot be reached gives 0.
// The view passed to the handler is valid only during the call.
quint64 readLines(const QString& path, quint64 offset, qint64 chunkSize,
                  const std::function<void(QByteArrayView)>& handler);

// A log as its folder listing shows it. Only a regular file is a log: a link (even to one), a
// device or a FIFO in a log's place is passed over, as lstat tells without opening anything.
struct LogFile {
    QDateTime modified; // UTC, to the millisecond
    quint64 size = 0;
};
std::optional<LogFile> regularLog(const QString& path);

// readLines through one buffer kept from file to file, so that a thread reading many logs
// maps and first touches its buffer once. One thread at a time; after a file whose long line
// took more than a chunk, the pages beyond it are given back.
class LineReader {
public:
    using Handler = std::function<void(QByteArrayView)>;

    explicit LineReader(qint64 chunkSize = lineChunkSize);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // readLines on this reader's buffer. With a `key` (no line feed in it), only the lines
    // holding it are handed over, found in the same pass over each chunk as the line ends:
    // a line without it is never looked at as a line. The result is the same with any key.
    quint64 read(const QString& path, quint64 offset, QByteArrayView key, const Handler& handler);

private:
    bool reserve();
    void release(qsizetype touched);

    qint64 chunkSize;
    char* buffer = nullptr;
    qsizetype capacity = 0;
};
