#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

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

// The chunk size every reader uses.
inline constexpr qint64 lineChunkSize = 8 * 1024 * 1024;
// The longest line handed over: no log line the readers look for comes near it.
inline constexpr qsizetype maxLineBytes = qsizetype(64) << 20;
