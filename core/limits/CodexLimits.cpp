/*
 * Finds the newest rate-limit report in recent session logs and turns it into a limit for display.
 * read() gets the logs from recentFiles(), latest modified first, has tailScan() search the end of
 * those not yet cached in their present state, and passes the report with the latest timestamp to
 * limit(). tailScan() hands the lines holding the marker to parse(), which uses window() for the
 * two windows. Between calls only the cache changes; an entry holds as long as the log's date and
 * size match.
 */
#include "CodexLimits.h"

#include "limits/ISODate.h"
#include "limits/LineReader.h"
#include "limits/LogValues.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr int dayFolders = 10;
constexpr qsizetype filesRead = 6;
constexpr qsizetype cacheLimit = 40;
constexpr qint64 cacheKeepSeconds = 950400; // 11 days
constexpr qint64 staleSeconds = 3600;

// Within 5 % of `target` minutes: some versions log a window a minute short (299, 10079).
bool near(qint64 minutes, qint64 target)
{
    // Integer form of the 5 % test: for 300 the allowed gap is 15 minutes, so 285 to 315 pass; 299
    // gives 1 * 20 = 20 <= 300.
    return std::abs(minutes - target) * 20 <= target;
}

QString windowLabel(qint64 minutes)
{
    // Tested first because 10080 is also a whole number of days. What matches neither usual length
    // shows as days, 2880 as 2, or else as hours rounded down, 90 as 1.
    if (near(minutes, 10080))
        return u"неделя"_s;
    if (near(minutes, 300))
        return u"5 часов"_s;
    if (minutes % 1440 == 0)
        return QString::number(minutes / 1440) + u" дн"_s;
    return QString::number(minutes / 60) + u" ч"_s;
}

} // namespace

CodexLimits::CodexLimits(QString root) : root(std::move(root)) {}

std::optional<CodexLimits::Window> CodexLimits::window(const QJsonValue& value,
                                                       const QDateTime& at)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue used = o.value("used_percent"_L1);
    const QJsonValue resets = o.value("resets_at"_L1);
    // Versions up to 0.47 say how long until the reset, counted from the line's time.
    const QJsonValue resetsIn = o.value("resets_in_seconds"_L1);
    if (!used.isDouble() || !(resets.isDouble() || resetsIn.isDouble()))
        return std::nullopt;
    const auto resetsAt =
        resets.isDouble()
            ? LogValues::fromEpochSeconds(resets.toDouble())
            : LogValues::fromEpochSeconds(double(at.toMSecsSinceEpoch()) / 1000.0 +
                                          resetsIn.toDouble());
    if (!resetsAt)
        return std::nullopt;
    return Window{used.toDouble(), LogValues::whole(o.value("window_minutes"_L1)).value_or(0),
                  *resetsAt};
}

namespace {

// The word every report line holds; others are passed over before any JSON is decoded.
constexpr QByteArrayView reportMarker = "\"rate_limits\"";

} // namespace

std::optional<CodexLimits::Snapshot> CodexLimits::parse(QByteArrayView line)
{
    if (!LogValues::contains(line, reportMarker))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject top = doc.object();
    const QJsonValue payload = top.value("payload"_L1);
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject p = payload.toObject();
    const QJsonValue type = p.value("type"_L1);
    const QJsonValue limits = p.value("rate_limits"_L1);
    if (!type.isString() || type.toString() != "token_count"_L1 || !limits.isObject())
        return std::nullopt;
    const QJsonObject rl = limits.toObject();
    // Since 0.100 a log also reports other limit families (a model's own, "premium") beside
    // the account's "codex" one; only that one is the account's. Older lines name none.
    const QJsonValue family = rl.value("limit_id"_L1);
    if (!(family.isUndefined() || family.isNull() ||
          (family.isString() && family.toString() == "codex"_L1)))
        return std::nullopt;
    const auto at = parseISODate(top.value("timestamp"_L1));
    // Without a time the report is of no use: window() counts a relative reset from it, and read()
    // compares reports by it.
    if (!at)
        return std::nullopt;

    Snapshot s;
    s.at = *at;
    s.primary = window(rl.value("primary"_L1), *at);
    s.secondary = window(rl.value("secondary"_L1), *at);
    if (!s.primary && !s.secondary)
        return std::nullopt;
    const QJsonValue plan = rl.value("plan_type"_L1);
    if (plan.isString())
        s.plan = plan.toString();
    return s;
}

AILimit CodexLimits::limit(const std::optional<Snapshot>& snapshot, const QDateTime& now)
{
    AILimit out{u"Codex"_s, u"ChatGPT Plus"_s, {}, u"из логов"_s, std::nullopt};
    if (snapshot) {
        // After more than an hour the figure is only a lower bound, as use may have gone on since
        // the report. This marks just the windows that have not reset yet.
        const bool stale = snapshot->at.msecsTo(now) > staleSeconds * 1000;
        for (const auto* w : {&snapshot->primary, &snapshot->secondary}) {
            if (!*w)
                continue;
            LimitWindow lw{windowLabel((*w)->minutes)};
            // The reported use belonged to a window that has ended, so 0 is shown and no next
            // reset time is given.
            if ((*w)->resetsAt <= now) {
                lw.used = 0.0;
                lw.note = u"окно сброшено"_s;
            } else {
                lw.used = std::min((*w)->usedPercent / 100.0, 1.0);
                lw.resetsAt = (*w)->resetsAt;
                lw.atLeast = stale;
            }
            out.windows.append(lw);
        }
        // The plan name set above stands for a missing plan and for "plus"; another name is shown
        // as the log gives it.
        if (snapshot->plan && *snapshot->plan != "plus"_L1)
            out.plan = *snapshot->plan;
        out.asOf = snapshot->at;
    }
    if (out.windows.isEmpty()) {
        LimitWindow none{u"5 часов"_s};
        none.note = u"нет данных: Codex не запускался 10 дней"_s;
        out.windows.append(none);
    }
    return out;
}

QList<CodexLimits::File> CodexLimits::recentFiles(const QDateTime& now) const
{
    // Calendar days of the local zone, stepped back as dates so that a daylight-saving change
    // never skips or repeats a day.
    const QDate today = now.toLocalTime().date();
    QList<File> files;
    for (int i = 0; i < dayFolders; ++i) {
        const QDate day = today.addDays(-i);
        // Zero-padded to fixed widths, as in 2025/05/01; a folder that does not exist gives no
        // entries.
        const QString folder = root + u'/' +
                               u"%1/%2/%3"_s.arg(day.year(), 4, 10, QChar(u'0'))
                                   .arg(day.month(), 2, 10, QChar(u'0'))
                                   .arg(day.day(), 2, 10, QChar(u'0'));
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& e : entries)
            if (e.suffix() == "jsonl"_L1)
                if (const auto log = regularLog(e.filePath()))
                    files.append(File{e.filePath(), log->modified, log->size});
    }
    // Stable, so logs with equal dates stay in the order of newer day folder first, then by name.
    std::stable_sort(files.begin(), files.end(), [](const File& a, const File& b) {
        // An unreadable date is the distant past.
        const qint64 ta = a.modified.isValid() ? a.modified.toMSecsSinceEpoch() : LLONG_MIN;
        const qint64 tb = b.modified.isValid() ? b.modified.toMSecsSinceEpoch() : LLONG_MIN;
        return ta > tb;
    });
    return files;
}

std::optional<CodexLimits::Snapshot> CodexLimits::tailScan(const QString& path, quint64 size,
                                                           LineReader& reader)
{
    // Tries the last 1 MiB, then the last 8 MiB. A 3 MiB log is read from 2 MiB on and, if that
    // holds no report, from 0; a 20 MiB one from 19 MiB, then from 12 MiB, and no further back.
    for (const quint64 span : {quint64(1) << 20, quint64(8) << 20}) {
        const quint64 start = size < span ? 0 : size - span;
        std::optional<Snapshot> last;
        // The start may fall inside a line; the cut piece is no JSON object, so parse() refuses
        // it. Lines come in file order, so a later report replaces an earlier one.
        reader.read(path, start, reportMarker, [&](QByteArrayView line) {
            if (auto s = parse(line))
                last = std::move(s);
        });
        if (last)
            return last;
        if (span >= size)
            return std::nullopt;
    }
    return std::nullopt;
}

AILimit CodexLimits::read(const QDateTime& now)
{
    const QList<File> files = recentFiles(now);
    LineReader reader;
    std::optional<Snapshot> best;
    for (const File& f : files.first(std::min(files.size(), filesRead))) {
        // A log without a report is cached too, with an empty snapshot, and not searched again
        // until its date or size changes.
        auto it = cache.find(f.path);
        if (it == cache.end() || it->modified != f.modified || it->size != f.size)
            it =
                cache.insert(f.path, Scanned{f.modified, f.size, tailScan(f.path, f.size, reader)});
        // Compared by the report's own time, not the file's date, since the most recently modified
        // log need not hold the newest report.
        if (it->snapshot && (!best || it->snapshot->at > best->at))
            best = it->snapshot;
    }
    // Past 40 entries, those of logs last modified 11 days ago or earlier are dropped. Losing one
    // costs only another scan.
    if (cache.size() > cacheLimit) {
        const QDateTime keepAfter = now.addSecs(-cacheKeepSeconds);
        cache.removeIf(
            [&](QHash<QString, Scanned>::iterator e) { return !(e->modified > keepAfter); });
    }
    return limit(best, now);
}
