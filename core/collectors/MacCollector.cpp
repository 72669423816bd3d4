/*
 * Turns platform readings into the parts of a MacSnapshot and passes the error text of a failed
 * source straight up. snapshot() reads its sources one after another and stops at the first
 * failure. Live processes and parsed ps text meet in Groups, which sums them under groupName() and
 * sorts once at the end. disks() without arguments measures the mounted volumes, then leaves the
 * choice, the reserve and the order to its overload over a plain list.
 */
#include "collectors/MacCollector.h"

#include "common/Text.h"
#include "platform/Memory.h"
#include "platform/Power.h"
#include "platform/Processes.h"
#include "platform/Specs.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace MacCollector {

namespace {

constexpr quint64 oneGiB = 1ull << 30;

// The last non-empty piece between "/" separators, or the whole text when it has none.
QStringView lastComponent(QStringView path)
{
    // Trailing separators are skipped first: "/mnt/data/" gives "data". Without a separator
    // lastIndexOf() returns -1, so the slice starts at 0. The result is a view into path and lives
    // no longer than its text.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.sliced(slash + 1, end - slash - 1);
}

QString bundleOrFileName(QStringView name)
{
    // The match is exact and case-sensitive, so a bundle spelled with a capital letter stays a
    // group of its own.
    if (name == u"claude")
        return u"Claude Code"_s;
    return name.toString();
}

// Splits "  rss  pcpu path with blanks" into its three fields; the third keeps its blanks.
bool splitProcessLine(QStringView line, QStringView& rss, QStringView& cpu, QStringView& path)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    // Each call goes on from where the last one stopped, because i is shared; an empty field means
    // the line has run out.
    const auto field = [&](QStringView& out) {
        while (i < n && line[i] == u' ')
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != u' ')
            ++i;
        out = line.sliced(start, i - start);
        return !out.isEmpty();
    };
    // At least one character must follow the blank after the second field. "  2048  1.5 /opt/my
    // app" gives "2048", "1.5" and "/opt/my app".
    if (!field(rss) || !field(cpu) || i + 1 >= n)
        return false;
    path = line.sliced(i + 1);
    return true;
}

// Processes summed per application, keyed by group name before the one sort.
class Groups {
public:
    void add(QStringView path, quint64 rss, double cpu)
    {
        const QString name = groupName(path);
        AppUsage& group = groups[name];
        // A count of 0 marks an entry that operator[] has just created, so the name is set once
        // per group.
        if (group.count == 0)
            group.name = name;
        group.rss += rss;
        group.cpu += cpu;
        group.count += 1;
    }

    // The `limit` largest by resident memory.
    QList<AppUsage> largest(int limit)
    {
        QList<AppUsage> out;
        out.reserve(groups.size());
        // Moves the entries out of the hash, so the object is spent after one call. Groups of
        // equal size come out in no fixed order, since neither the hash nor the partial sort keeps
        // one.
        for (auto& group : groups)
            out.append(std::move(group));
        // Keeps the middle iterator of the sort within the list: a negative limit becomes 0, one
        // beyond the number of groups becomes that number.
        const qsizetype keep = std::clamp<qsizetype>(limit, 0, out.size());
        std::partial_sort(out.begin(), out.begin() + keep, out.end(),
                          [](const AppUsage& a, const AppUsage& b) { return a.rss > b.rss; });
        out.resize(keep);
        return out;
    }

private:
    QHash<QString, AppUsage> groups;
};

QList<AppUsage> largestGroups(const QList<Processes::Process>& processes, int limit)
{
    Groups groups;
    for (const Processes::Process& p : processes)
        groups.add(p.path, p.rss, p.cpu);
    return groups.largest(limit);
}

} // namespace

std::expected<MacSnapshot, QString> snapshot(int appLimit)
{
    MacSnapshot s;
    const auto load = SystemInfo::loadAverages();
    if (!load)
        return std::unexpected(load.error());
    s.load = {(*load)[0], (*load)[1], (*load)[2]};
    const auto memoryRead = memory();
    if (!memoryRead)
        return std::unexpected(memoryRead.error());
    s.memory = *memoryRead;
    // The process reading has read the uptime already.
    std::optional<double> uptime;
    // With a limit of 0 or less the processes are not read at all, so they cannot fail the sample,
    // and the uptime is fetched separately further down.
    if (appLimit > 0) {
        const auto reading = Processes::reading();
        if (!reading)
            return std::unexpected(reading.error());
        s.apps = largestGroups(reading->processes, appLimit);
        uptime = reading->uptime;
    }
    const auto disksRead = disks();
    if (!disksRead)
        return std::unexpected(disksRead.error());
    s.disks = *disksRead;
    const auto powerRead = power();
    if (!powerRead)
        return std::unexpected(powerRead.error());
    s.power = *powerRead;
    s.cpuCount = SystemInfo::activeProcessorCount();
    if (!uptime) {
        const auto since = SystemInfo::uptime();
        if (!since)
            return std::unexpected(since.error());
        uptime = *since;
    }
    s.uptime = *uptime;
    return s;
}

std::expected<MemoryInfo, QString> memory()
{
    const auto m = Memory::read();
    if (!m)
        return std::unexpected(m.error());
    return MemoryInfo{.total = m->total,
                      .app = m->app,
                      .wired = m->wired,
                      .compressed = m->compressed,
                      .cached = m->cached,
                      .swapTotal = m->swapTotal,
                      .swapUsed = m->swapUsed,
                      .freePercent = m->freePercent};
}

std::expected<QList<AppUsage>, QString> apps(int limit)
{
    if (limit <= 0)
        return QList<AppUsage>();
    const auto processes = Processes::list();
    if (!processes)
        return std::unexpected(processes.error());
    return largestGroups(*processes, limit);
}

QList<AppUsage> parseProcessList(QStringView output, int limit)
{
    Groups groups;
    QString cpuText;
    for (QStringView line : Text::lines(output)) {
        QStringView rssField, cpuField, path;
        if (!splitProcessLine(line, rssField, cpuField, path))
            continue;
        // A line whose first field is not a number, such as a heading, is skipped and does not
        // fail the list.
        const auto kilobytes = Text::toUInt64(rssField);
        if (!kilobytes)
            continue;
        // Some locales write the percentage with a decimal comma.
        std::optional<double> cpu;
        if (cpuField.contains(u',')) {
            cpuText = cpuField.toString();
            cpuText.replace(u',', u'.');
            cpu = Text::toDouble(cpuText);
        } else {
            cpu = Text::toDouble(cpuField);
        }
        if (!cpu)
            continue;
        // ps gives resident memory in units of 1024 bytes, so 2048 becomes 2097152 bytes.
        groups.add(path, *kilobytes * 1024, *cpu);
    }
    return groups.largest(limit);
}

QString groupName(QStringView path)
{
    // The first ".app/" is the outermost bundle, so a helper in
    // "/Applications/Foo.app/Contents/Helper.app/Contents/MacOS/Helper" counts towards "Foo". This
    // test comes before the system prefixes, so a bundle under "/System/" keeps its own name.
    if (const qsizetype bundle = path.indexOf(u".app/"); bundle >= 0)
        return bundleOrFileName(lastComponent(path.first(bundle)));
    if (path.endsWith(u".app"))
        return bundleOrFileName(lastComponent(path.first(path.indexOf(u".app"))));
    // The system's own programs are one group, named after the system they belong to.
    static const QString systemGroup = u"Система "_s + Specs::kernelName();
    // The list leaves out "/usr/bin/", so a program there is grouped by its file name:
    // "/usr/bin/python3" gives "python3".
    for (QStringView system :
         {u"/System/", u"/usr/libexec/", u"/usr/sbin/", u"/sbin/", u"/Library/Apple/"})
        if (path.startsWith(system))
            return systemGroup;
    return bundleOrFileName(lastComponent(path));
}

std::expected<QList<DiskInfo>, QString> disks()
{
    // Only the places that can be shown are measured.
    const auto mounted = Volumes::mounted(
        u"/"_s, [](QStringView path) { return path == u"/" || Volumes::isExtraPlace(path); });
    if (!mounted)
        return std::unexpected(mounted.error());
    // Without the system volume's free space there is no disk figure to judge.
    for (const Volumes::Volume& v : *mounted)
        if (v.path == u"/"_s && (!v.total || !v.available))
            return std::unexpected(u"/: объём не прочитан"_s);
    // An extra volume without figures gets this far and is dropped by the overload, whereas the
    // same gap at "/" has already ended in an error.
    return disks(*mounted);
}

QList<DiskInfo> disks(const QList<Volumes::Volume>& mounted)
{
    QList<DiskInfo> out;
    for (const Volumes::Volume& v : mounted) {
        const bool system = v.path == u"/"_s;
        if (!system && !Volumes::isExtraPlace(v.path))
            continue;
        // The two presence checks must come first, as the size test dereferences total. A volume
        // of exactly 1 GiB is left out as well.
        if (!v.total || !v.available || *v.total <= oneGiB)
            continue;
        QString label = system ? u"MacBook"_s : v.name;
        if (label.isEmpty())
            label = lastComponent(v.path).toString();
        // With 50 GiB free and 45 GiB available, 5 GiB are reserved. An unknown free figure counts
        // as no reserve, and the comparison below keeps the unsigned subtraction from wrapping.
        const quint64 unused = v.free.value_or(*v.available);
        out.append({.label = label,
                    .path = v.path,
                    .total = *v.total,
                    .free = *v.available,
                    .reserved = unused > *v.available ? unused - *v.available : 0});
    }
    // The system volume first, the others by label in code-point order.
    std::stable_sort(out.begin(), out.end(), [](const DiskInfo& a, const DiskInfo& b) {
        const bool aRoot = a.path == u"/"_s, bRoot = b.path == u"/"_s;
        // Two entries at "/" compare as equal, which the sort needs for a consistent order.
        if (aRoot || bRoot)
            return aRoot && !bRoot;
        // Comparing QStrings directly would go by UTF-16 units and put characters beyond U+FFFF
        // before those from U+E000 on.
        return a.label.toUcs4() < b.label.toUcs4();
    });
    return out;
}

std::expected<PowerInfo, QString> power()
{
    const auto read = Power::read();
    if (!read)
        return std::unexpected(read.error());
    // Two levels of absence: a failed reading is an error, while a good reading without power
    // sources means a computer on mains with no charge to show.
    const std::optional<Power::Sources>& sources = *read;
    if (!sources)
        return PowerInfo{.percent = std::nullopt, .onAC = true, .charging = false};
    return PowerInfo{
        .percent = sources->percent, .onAC = sources->onMains, .charging = sources->charging};
}

} // namespace MacCollector
