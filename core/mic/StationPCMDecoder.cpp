/*
 * Joins each chunk to the bytes held over from the last, converts the whole samples and keeps the
 * remainder.
 */
#include "StationPCMDecoder.h"

#include <QtEndian>

QList<float> StationPCMDecoder::decode(QByteArrayView chunk)
{
    leftover.append(chunk);
    const qsizetype n = leftover.size();
    // With 3 bytes held and 6 arriving, n is 9: two samples come out and one byte waits.
    const qsizetype whole = n - n % 4;
    QList<float> samples(whole / 4);
    const char* bytes = leftover.constData();
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const qint32 v = qFromLittleEndian<qint32>(bytes + 4 * i);
        // Exact in double, then rounded once to float.
        samples[i] = float(double(v) / 2147483648.0);
    }
    leftover = leftover.sliced(whole);
    return samples;
}
