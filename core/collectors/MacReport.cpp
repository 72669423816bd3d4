/*
 * Formats a snapshot as Russian text: one memory line, one line per application and per disk in
 * the order given, then one power line.
 */
#include "collectors/MacReport.h"

#include "common/Formatters.h"
#include "common/Text.h"

using namespace Qt::StringLiterals;

namespace MacReport {

namespace {

QString gigabytes(quint64 bytes, int digits)
{
    // The unit is 2^30 bytes, so 8589934592 bytes print as 8.
    return Text::fixed(double(bytes) / double(1ull << 30), digits);
}

} // namespace

QStringList lines(const MacSnapshot& s, const QString& system)
{
    QStringList out;
    // One arg() call with four strings fills the places in a single pass, so a "%1" inside system
    // would not be replaced in turn. The last percent sign is plain text.
    out << u"Память: %1 из %2 ГБ, свободно по %3 %4%"_s
               .arg(gigabytes(s.memory.used(), 1), gigabytes(s.memory.total, 0), system,
                    QString::number(s.memory.freePercent));
    for (const AppUsage& app : s.apps)
        out << u"  "_s + Text::oneLine(app.name) + u": "_s + bytesText(app.rss) + u", ЦП "_s +
                   Text::fixed(app.cpu, 1) + u'%';
    for (const DiskInfo& disk : s.disks)
        out << u"Диск "_s + (disk.path == u"/"_s ? system : Text::oneLine(disk.label)) +
                   u": свободно "_s + gigabytes(disk.free, 0) +
                   u" из "_s + gigabytes(disk.total, 0) + u" ГБ"_s;
    const QString charge = s.power.percent ? QString::number(*s.power.percent) + u'%' : u"—"_s;
    out << u"Питание: "_s + charge + u", "_s + (s.power.onAC ? u"сеть"_s : u"батарея"_s);
    return out;
}

} // namespace MacReport
