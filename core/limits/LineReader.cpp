#include "LineReader.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <limits>

quint64 readLines(const QString& path, quint64 offset, qint64 chunkSize,
                  const std::function<void(QByteArrayView)>& handler)
{
    QFile file(path);
    if (chunkSize <= 0 || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    if (offset > quint64(std::numeric_limits<qint64>::max()) || !file.seek(qint64(offset)))
        return 0;

    // buffer = carry-over (an unfinished line) followed by the chunk just read.
    QByteArray buffer;
    qsizetype carry = 0;
    // Inside a line already found too long: its bytes so far, dropped as they come.
    bool skipping = false;
    quint64 skipped = 0;
    quint64 total = 0;
    bool first = true;
    for (;;) {
        buffer.resize(carry + chunkSize);
        const qint64 got = file.read(buffer.data() + carry, chunkSize);
        if (got < 0)
            return first ? 0 : total;
        first = false;
        if (got == 0)
            break;
        const char* const data = buffer.constData();
        const qsizetype end = carry + got;
        qsizetype pos = 0;
        // Lines already seen to be open in the carry-over need not be searched again.
        qsizetype from = carry;
        while (const void* hit = std::memchr(data + from, '\n', size_t(end - from))) {
            const qsizetype lf = static_cast<const char*>(hit) - data;
            if (skipping) {
                // The end of the long line: consumed, never handed over.
                total += skipped;
                skipping = false;
                skipped = 0;
            } else if (lf > pos && lf - pos <= maxLineBytes)
                handler(QByteArrayView(data + pos, lf - pos));
            pos = lf + 1;
            from = pos;
        }
        carry = end - pos;
        if (skipping || carry > maxLineBytes) {
            // Counted once its line feed has been seen; until then a later call reads it again.
            skipping = true;
            skipped += quint64(carry);
            carry = 0;
        }
        total += quint64(pos);
        if (pos > 0 && carry > 0)
            std::memmove(buffer.data(), data + pos, size_t(carry));
    }
    return total;
}
