#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdlib>
#include <functional>
#include <memory>

// The chunk size every reader uses: one huge page. Larger chunks read no faster, and four
// reading threads' buffers of 8 MiB cost more in fresh memory and cache misses than they save.
inline constexpr qint64 lineChunkSize = 2 * 1024 * 1024;
// The longest line handed over: no log line the readers look for comes near it.
inline constexpr qsizetype maxLineBytes = qsizetype(64) << 20;

// Hands every complete, non-empty line of a file from `offset` on to `handler`, without its
// line feed, reading at most `chunkSize` bytes at a time. Returns the bytes consumed from
// `offset`: the bytes after the last line feed (a line still being written) are neither handed
// over nor counted, so a later call at offset + result picks that line up once it is complete.
// A line longer than maxLineBytes is never held whole: it is skipped without a call and
// counted once its line feed has been read.
// A file that cannot be opened or read, or an offset that cannot be reached, gives 0.
// The view passed to the handler is valid only during the call.
quint64 readLines(const QString& path, quint64 offset, qint64 chunkSize,
                  const std::function<void(QByteArrayView)>& handler);

// readLines through one buffer kept from file to file, so that a thread reading many logs
// allocates and first touches its buffer once. One thread at a time; the buffer is let go
// when the reader ends, or after a file whose long line made it grow.
class LineReader {
public:
    using Handler = std::function<void(QByteArrayView)>;

    explicit LineReader(qint64 chunkSize = lineChunkSize);

    // readLines on this reader's buffer. With a `key` (no line feed in it), only the lines
    // holding it are handed over, found in the same pass over each chunk as the line ends:
    // a line without it is never looked at as a line. The result is the same with any key.
    quint64 read(const QString& path, quint64 offset, QByteArrayView key, const Handler& handler);

private:
    // The buffer, with room after its first `carry` bytes (kept) for a read.
    char* room(qsizetype carry);

    struct Free {
        void operator()(char* p) const { std::free(p); }
    };

    qint64 chunkSize;
    std::unique_ptr<char, Free> buffer;
    qsizetype capacity = 0;
};
