/*
 * Turns speech levels into brightness frames for the LED ring, with a fast rise and a slow fall,
 * and thins out a queue of waiting levels.
 */
#include "RingBreath.h"

#include <algorithm>
#include <cmath>

QByteArray RingBreath::frame(double level)
{
    double x = (level + 40) / 30;
    if (!(x >= 0)) // below 0, or not a number
        x = 0;
    x = std::min(x, 1.0);
    if (glow < x)
        glow = x;
    else
        glow = x * 0.18000000000000005 + glow * 0.82;
    const double b = (std::min(glow, 1.0) * 0.9450980392156862 + 0.054901960784313725) * 255;
    return QByteArray(frameLength, char(std::lround(b)));
}

std::optional<double> RingBreath::nextLevel(QList<double>& waiting)
{
    if (waiting.size() > backlogLimit) {
        // Seven waiting levels become three: the maximum of the oldest five, returned now, and the
        // newest two.
        const qsizetype merged = waiting.size() - 2;
        const double loudest = *std::max_element(waiting.cbegin(), waiting.cbegin() + merged);
        waiting.remove(0, merged);
        waiting.prepend(loudest);
    }
    if (waiting.isEmpty())
        return std::nullopt;
    return waiting.takeFirst();
}

QString hexEncoded(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}
