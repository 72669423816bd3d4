/*
 * Builds the two Claude windows, five hours and a week, from a status file and from refusals found
 * in log files. read() first runs scan(), which loads the cache on its first call, picks the logs
 * with unread bytes, has readLogs() parse those bytes on several threads, and merges the results
 * into `state` on the calling thread before save(). parseStatus() keeps only windows still
 * running, and windows() takes each one from there or, failing that, from the collected reset
 * times. The reading threads fill only their LogRead records, so `state` needs no lock.
 */
#include "ClaudeUsage.h"

#include "common/Files.h"
#include "config/StorageGuard.h"
#include "limits/LineReader.h"
#include "limits/LogValues.h"
#include "platform/Descriptors.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Serves as two cutoffs in scan(): a log not modified for this long is ignored, and a five-hour
// reset time this far in the past is forgotten.
constexpr qint64 logAgeSeconds = 1296000; // 15 days
constexpr qint64 saveEverySeconds = 300;
constexpr qint64 weekSeconds = 604800;

QJsonArray toArray(const QSet<qint64>& set)
{
    QJsonArray a;
    for (qint64 v : set)
        a.append(v);
    return a;
}

std::optional<QSet<qint64>> setFrom(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QSet<qint64> out;
    for (const QJsonValue& v : value.toArray()) {
        const auto i = LogValues::integer(v);
        if (!i)
            return std::nullopt;
        out.insert(*i);
    }
    return out;
}

// Seconds since 1970 with the milliseconds of `t`.
double epochSeconds(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromSeconds(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
}

// The status file gives percent and the window holds a fraction: 42 becomes 0.42, and 130 is
// capped at 1.0.
LimitWindow fromStatus(const QString& label, const ClaudeUsage::StatusWindow& s)
{
    LimitWindow w{label};
    w.used = std::min(s.used / 100.0, 1.0);
    w.resetsAt = s.resetsAt;
    return w;
}

LimitWindow exhausted(const QString& label, qint64 resetsAt)
{
    LimitWindow w{label, 1.0, fromSeconds(resetsAt)};
    w.note = u"лимит исчерпан"_s;
    return w;
}

LimitWindow unknown(const QString& label)
{
    LimitWindow w{label};
    w.note = u"нет данных"_s;
    return w;
}

// The new part of one log and the refusals found in it.
struct LogRead {
    QString path;
    quint64 start = 0;
    // Bytes of complete lines past `start`, so start + consumed is where the next scan resumes.
    quint64 consumed = 0;
    QSet<qint64> fiveHour, weekly;
};

// The word every refusal line holds; others are passed over before any JSON is decoded.
constexpr QByteArrayView refusalMarker = "\"rate_limit_info\"";

void readLog(LogRead& r, LineReader& reader)
{
    r.consumed = reader.read(r.path, r.start, refusalMarker, [&](QByteArrayView line) {
        const auto rejection = ClaudeUsage::parse(line);
        if (!rejection)
            return;
        if (rejection->type == "five_hour"_L1)
            r.fiveHour.insert(rejection->resetsAt);
        else if (rejection->type == "seven_day"_L1)
            r.weekly.insert(rejection->resetsAt);
    });
}

// Reads the logs eight at a time: a cold first scan waits on the disk, and that many reads in
// flight keep it busy; a warm one parses on as many cores. Each read fills only its own
// record; the sets merge the same in any order. Each thread reads all its logs through one
// buffer.
void readLogs(QList<LogRead>& reads)
{
    constexpr qsizetype parallelReads = 8;
    LogRead* const all = reads.data(); // no detach check on the readers' threads
    const qsizetype count = reads.size();
    std::atomic<qsizetype> next = 0;
    const auto work = [&] {
        LineReader reader;
        for (qsizetype i; (i = next.fetch_add(1)) < count;)
            readLog(all[i], reader);
    };
    // Each helper has a thread and a log open at a time: as many as the table has room for.
    std::vector<Descriptors::Claim> room;
    // The calling thread reads too, so one helper less is wanted: 3 logs ask for 2, 20 logs for 7,
    // and an empty list for none. The first refused claim ends the asking, and the work goes on
    // with fewer threads.
    while (qsizetype(room.size()) < std::min(parallelReads, count) - 1)
        if (std::optional<Descriptors::Claim> one =
                Descriptors::claim(Descriptors::threadStart + 1, Descriptors::Share::one))
            room.push_back(std::move(*one));
        else
            break;
    const int helpers = int(room.size());
    if (helpers <= 0) {
        work();
        return;
    }
    // Declared after `room`, so destroyed before it: the claims outlast the threads they stand
    // for.
    QThreadPool pool;
    pool.setMaxThreadCount(helpers);
    for (int i = 0; i < helpers; ++i)
        pool.start(work);
    work(); // and this thread reads too
    // The helpers use `next`, `all` and `count` of this frame by reference, so they must finish
    // before it ends. After this the caller may read the records.
    pool.waitForDone();
}

} // namespace

QJsonObject ClaudeUsage::State::toJson() const
{
    QJsonObject o;
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        o.insert(it.key(), qint64(it.value()));
    return QJsonObject{
        {"offsets"_L1, o}, {"fiveHour"_L1, toArray(fiveHour)}, {"weekly"_L1, toArray(weekly)}};
}

// One bad part refuses the whole state: offsets kept without their reset times would skip lines
// whose refusals were lost. scan() then starts empty and reads the recent logs from 0.
std::optional<ClaudeUsage::State> ClaudeUsage::State::fromJson(const QJsonObject& o)
{
    const QJsonValue offsets = o.value("offsets"_L1);
    if (!offsets.isObject())
        return std::nullopt;
    State s;
    const QJsonObject map = offsets.toObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const auto v = LogValues::integer(it.value());
        if (!v || *v < 0)
            return std::nullopt;
        s.offsets.insert(it.key(), quint64(*v));
    }
    auto fiveHour = setFrom(o.value("fiveHour"_L1));
    auto weekly = setFrom(o.value("weekly"_L1));
    if (!fiveHour || !weekly)
        return std::nullopt;
    s.fiveHour = std::move(*fiveHour);
    s.weekly = std::move(*weekly);
    return s;
}

ClaudeUsage::ClaudeUsage(QString root, QString cacheURL, QString statusURL)
    : root(std::move(root)), cacheURL(std::move(cacheURL)), statusURL(std::move(statusURL))
{
}

std::optional<ClaudeUsage::Rejection> ClaudeUsage::parse(QByteArrayView line)
{
    if (!LogValues::contains(line, refusalMarker))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray());
    const QJsonValue params = doc.object().value("apiErrorParams"_L1);
    const QJsonValue info = params.toObject().value("rate_limit_info"_L1);
    if (!doc.isObject() || !params.isObject() || !info.isObject())
        return std::nullopt;
    const QJsonValue type = info.toObject().value("rateLimitType"_L1);
    const auto resetsAt = LogValues::whole(info.toObject().value("resetsAt"_L1));
    if (!type.isString() || !resetsAt)
        return std::nullopt;
    return Rejection{type.toString(), *resetsAt};
}

void ClaudeUsage::scan(const QDateTime& now)
{
    if (!loaded) {
        // Set before the attempt, so an absent or refused cache is not tried again and the object
        // starts with an empty state.
        loaded = true;
        if (const std::optional<QByteArray> bytes = Files::readFile(cacheURL))
            if (auto s = State::fromJson(QJsonDocument::fromJson(*bytes).object()))
                state = std::move(*s);
    }

    // Returns before the pruning below: with the folder gone for the moment, `seen` would be empty
    // and every offset would be dropped.
    if (!QFileInfo(root).isDir())
        return;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QSet<QString> seen;
    QList<LogRead> reads;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    while (it.hasNext()) {
        const QString path = it.next();
        // One lstat per log: a regular file, not a link, and its date and size.
        const auto log = path.endsWith(".jsonl"_L1) ? regularLog(path) : std::nullopt;
        if (!log || nowMs - log->modified.toMSecsSinceEpoch() >= logAgeSeconds * 1000)
            continue;
        // Marked before the nothing-new test below, since an unchanged log must also keep its
        // offset in the pruning.
        seen.insert(path);
        const quint64 size = log->size;

        const auto stored = state.offsets.constFind(path);
        // A log without a stored offset starts at 0. One shorter than its offset does too: with
        // 500 stored and a size of 200, bytes 0 to 200 are read.
        quint64 start = stored == state.offsets.cend() ? 0 : *stored;
        if (size < start)
            start = 0; // replaced or truncated
        // Nothing new to read; an emptied file still has its offset moved back to 0.
        if (start >= size && (stored == state.offsets.cend() || *stored == start))
            continue;
        reads.append({path, start});
    }

    readLogs(reads);
    for (const LogRead& r : std::as_const(reads)) {
        state.fiveHour.unite(r.fiveHour);
        state.weekly.unite(r.weekly);
        // A log that cannot be opened gives 0 consumed bytes, so its offset stays at `start` and
        // the next scan tries again. Refusals come only from consumed lines, so a new one also
        // moves the offset and sets `dirty`.
        const quint64 offset = r.start + r.consumed;
        const auto stored = state.offsets.constFind(r.path);
        // Re-reading an unfinished last line changes nothing, so it does not call for a save.
        if (stored == state.offsets.cend() || *stored != offset) {
            state.offsets.insert(r.path, offset);
            dirty = true;
        }
    }

    const qsizetype before = state.offsets.size();
    state.offsets.removeIf(
        [&](QHash<QString, quint64>::iterator e) { return !seen.contains(e.key()); });
    const double nowSeconds = epochSeconds(now);
    state.fiveHour.removeIf([&](qint64 t) { return nowSeconds - double(t) >= logAgeSeconds; });
    // The latest weekly reset is enough: windows() uses the maximum, either as it is or as the
    // base for stepping on in whole weeks.
    if (!state.weekly.isEmpty())
        state.weekly = {*std::max_element(state.weekly.cbegin(), state.weekly.cend())};
    if (state.offsets.size() != before)
        dirty = true;
    save(now);
}

void ClaudeUsage::save(const QDateTime& now)
{
    if (StorageGuard::readOnly || !dirty)
        return;
    // The first change of a run is written at once; later ones wait until more than 300 s have
    // passed since the last write. `dirty` stays set meanwhile, so a later scan writes them.
    if (savedAt && !(savedAt->msecsTo(now) > saveEverySeconds * 1000))
        return;
    Files::writeAtomically(cacheURL, QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact));
    savedAt = now;
    dirty = false;
}

ClaudeUsage::Status ClaudeUsage::parseStatus(const QByteArray& data, const QDateTime& now)
{
    Status out;
    const QJsonValue limits = QJsonDocument::fromJson(data).object().value("rate_limits"_L1);
    if (!limits.isObject())
        return out;
    const double nowSeconds = epochSeconds(now);
    for (const QString& key : {u"five_hour"_s, u"seven_day"_s}) {
        const QJsonObject w = limits.toObject().value(key).toObject();
        const QJsonValue used = w.value("used_percentage"_L1);
        const QJsonValue resets = w.value("resets_at"_L1);
        // A window whose reset is not after now is left out, so windows() falls back to the logs
        // for it. A missing or mistyped member has the same effect, for that window alone.
        if (!used.isDouble() || !resets.isDouble() || !(resets.toDouble() > nowSeconds))
            continue;
        if (const auto at = LogValues::fromEpochSeconds(resets.toDouble()))
            out.insert(key, StatusWindow{used.toDouble(), *at});
    }
    return out;
}

QList<LimitWindow> ClaudeUsage::windows(const QSet<qint64>& fiveHour, const QSet<qint64>& weekly,
                                        const QDateTime& now, const Status& status)
{
    const double nowSeconds = epochSeconds(now);
    QList<LimitWindow> out;

    const QString hours = u"5 часов"_s;
    if (status.contains(u"five_hour"_s)) {
        out.append(fromStatus(hours, status.value(u"five_hour"_s)));
    } else {
        std::optional<qint64> latest;
        // Of several resets still ahead the latest counts. Past ones say nothing about the present
        // window, so with only those the result is unknown.
        for (qint64 t : fiveHour)
            if (double(t) > nowSeconds && (!latest || t > *latest))
                latest = t;
        out.append(latest ? exhausted(hours, *latest) : unknown(hours));
    }

    const QString week = u"неделя"_s;
    if (status.contains(u"seven_day"_s)) {
        out.append(fromStatus(week, status.value(u"seven_day"_s)));
    } else if (!weekly.isEmpty()) {
        const qint64 t = *std::max_element(weekly.cbegin(), weekly.cend());
        if (double(t) > nowSeconds) {
            out.append(exhausted(week, t));
        } else {
            // The next moment after now that lies whole weeks after the last known reset.
            LimitWindow w = unknown(week);
            // With t = 1000 and now = 908200, 1.5 weeks have passed: floor gives 1, plus 1 is 2,
            // and the reset is 1000 + 2 * 604800 = 1210600. At now == t the result is one week on,
            // so it always lies after now.
            const auto weeks = qint64(std::floor((nowSeconds - double(t)) / weekSeconds)) + 1;
            w.resetsAt = fromSeconds(t + weeks * weekSeconds);
            out.append(w);
        }
    } else {
        out.append(unknown(week));
    }
    return out;
}

AILimit ClaudeUsage::read(const QDateTime& now)
{
    // Runs even when the status file will answer, so offsets and reset times are up to date once
    // that file is stale or absent.
    scan(now);
    Status status;
    if (const std::optional<QByteArray> bytes = Files::readFile(statusURL))
        status = parseStatus(*bytes, now);
    return AILimit{u"Claude"_s, u"Max"_s, windows(state.fiveHour, state.weekly, now, status),
                   status.isEmpty() ? u"только упор в лимит"_s : u"statusline Claude Code"_s,
                   std::nullopt};
}
