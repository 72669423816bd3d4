#include "platform/Memory.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace Memory {

namespace {

// "Key:   1234 kB" lines as bytes.
QHash<QByteArray, quint64> meminfo(const QString& procRoot)
{
    QHash<QByteArray, quint64> out;
    QFile file(procRoot + QStringLiteral("/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArray> rest = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = rest.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const bool kilobytes = rest.size() > 1 && rest[1] == "kB";
        out.insert(line.left(colon), kilobytes ? value * 1024 : value);
    }
    return out;
}

} // namespace

Status read(const QString& procRoot)
{
    const auto info = meminfo(procRoot);
    const auto get = [&](const char* key) { return info.value(key); };
    Status s;
    s.total = get("MemTotal");
    const char* const availableKey = info.contains("MemAvailable") ? "MemAvailable" : "MemFree";
    if (s.total > 0 && info.contains(availableKey)) {
        const quint64 available = std::min(get(availableKey), s.total);
        const quint64 used = s.total - available;
        s.app = std::min(get("AnonPages"), used);
        s.compressed = std::min(get("Zswap"), used - s.app);
        s.wired = used - s.app - s.compressed;
        s.cached = std::min(get("Buffers") + get("Cached") + get("SReclaimable"), available);
        s.freePercent = int(available * 100 / s.total);
    }
    s.swapTotal = get("SwapTotal");
    const quint64 swapFree = get("SwapFree");
    s.swapUsed = swapFree < s.swapTotal ? s.swapTotal - swapFree : 0;
    return s;
}

} // namespace Memory
