#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Turns the Station's raw stream (mono, signed 32-bit little-endian, full scale 2^31) into
// float samples. Chunks may end inside a sample: the bytes of an unfinished sample wait in
// `leftover` for the next chunk, so fewer than 4 remain there after every call.
struct StationPCMDecoder {
    QByteArray leftover;

    // Every whole sample of leftover + chunk, in order; -1.0 <= sample <= 1.0 (the largest
    // integers round to exactly 1.0).
    QList<float> decode(QByteArrayView chunk);
};
