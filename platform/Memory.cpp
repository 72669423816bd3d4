#include "platform/Memory.h"

#include <QFile>
#include <QHash>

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
    s.app = get("AnonPages");
    s.wired = get("Unevictable") + get("SUnreclaim") + get("KernelStack") + get("PageTables");
    s.compressed = get("Zswap");
    s.cached = get("Cached") + get("Buffers");
    s.swapTotal = get("SwapTotal");
    const quint64 swapFree = get("SwapFree");
    s.swapUsed = swapFree < s.swapTotal ? s.swapTotal - swapFree : 0;
    if (s.total > 0 && info.contains("MemAvailable"))
        s.freePercent = int(std::min<quint64>(get("MemAvailable"), s.total) * 100 / s.total);
    return s;
}

} // namespace Memory
