/*
 * Turns successive lists of issues into alert events and keeps the memory behind them in a JSON
 * file. plan() updates the entries and returns what should go out, message() turns those events
 * into text, and markSent() records them after a successful send. Until markSent() runs, plan()
 * offers an event again as long as its condition holds, so a failed send loses nothing. baseline()
 * and quiet() enter issues that must not be announced. loadState() and saveState() carry the whole
 * tracker from one run to the next through fromJson() and toJson().
 */
#include "health/AlertTracker.h"

#include "common/Files.h"
#include "common/Text.h"
#include "config/ConfigStore.h"
#include "config/StorageGuard.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds survive as a fraction, so 1500 ms becomes 1.5. Entry times and the three limits are
// all in seconds and can be compared directly.
double seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// Orders keys by Unicode code points; plain QString order is by UTF-16 units, which puts
// characters beyond the basic plane before U+E000..U+FFFF.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString statePath()
{
    return ConfigStore::directory() + u"/alerts-state.json"_s;
}

// Names `member` in `ignored`, once.
void ignore(QStringList* ignored, const QString& member)
{
    if (ignored && !ignored->contains(member))
        ignored->append(member);
}

// Gives nothing when a required member is missing or of the wrong kind, and fromJson() then
// rejects the whole state. Only "sentAt" may be wrong without that effect.
std::optional<AlertTracker::Entry> entryFromJson(const QJsonValue& value, QStringList* ignored)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue text = o.value(u"text"), firstSeen = o.value(u"firstSeen"),
                     active = o.value(u"active"), notified = o.value(u"notified"),
                     level = o.value(u"notifiedLevel"), sentAt = o.value(u"sentAt"),
                     silent = o.value(u"silent");
    if (!text.isString() || !firstSeen.isDouble() || !active.isBool() || !notified.isBool() ||
        !silent.isBool())
        return std::nullopt;
    // An integer member: a whole number within range, not 1.5.
    const double rawLevel = level.toDouble(std::nan(""));
    // A level that is not a number became NaN above, which also fails the comparison with its
    // truncated self. The range is checked before the cast below, because converting an
    // out-of-range double to int is undefined: 2.0 passes, 1.5 and 1e12 do not.
    if (!level.isDouble() || rawLevel != std::trunc(rawLevel) ||
        rawLevel < std::numeric_limits<int>::min() || rawLevel > std::numeric_limits<int>::max())
        return std::nullopt;
    // Without its time the entry is only missing its cooldown: it goes on.
    if (!sentAt.isUndefined() && !sentAt.isNull() && !sentAt.isDouble())
        ignore(ignored, u"sentAt"_s);

    AlertTracker::Entry entry;
    entry.text = text.toString();
    entry.firstSeen = firstSeen.toDouble();
    entry.active = active.toBool();
    entry.notified = notified.toBool();
    entry.notifiedLevel = int(rawLevel);
    if (sentAt.isDouble())
        entry.sentAt = sentAt.toDouble();
    entry.silent = silent.toBool();
    return entry;
}

} // namespace

// Matches by prefix, so every key that begins with one of these texts is left out, whatever
// follows it.
bool AlertTracker::watched(const Issue& issue)
{
    return !issue.key.startsWith(u"sub.") && !issue.key.startsWith(u"config") &&
           !issue.key.startsWith(u"mac.memory");
}

void AlertTracker::baseline(const QList<Issue>& issues, const QDateTime& now)
{
    *this = AlertTracker();
    // The reset above also empties `awaiting` and `origins`, so a caller that needs them must fill
    // them after this call.
    quiet(issues, now);
}

// An existing entry under the same key is replaced, and with it go its record of having been
// notified and the time of its last alert.
void AlertTracker::quiet(const QList<Issue>& issues, const QDateTime& now)
{
    const double t = seconds(now);
    for (const Issue& issue : issues)
        if (watched(issue))
            entries.insert(issue.key, Entry{issue.text, t, true, false, 0, std::nullopt, true});
}

// Works in two passes: the first updates the entries of issues that are present and finds due
// problems, the second looks at every entry whose issue is gone. It changes the entries but never
// marks anything as sent.
QList<AlertTracker::Event> AlertTracker::plan(const QList<Issue>& issues, const QDateTime& now,
                                              const Standings& standing)
{
    const double t = seconds(now);
    const auto stands = [&standing](const QString& key) {
        return standing ? standing(key) : Standing::reported;
    };
    QList<Event> events;
    QSet<QString> present;

    for (const Issue& issue : issues) {
        // An issue whose source has not reported or was removed is not counted as present; the
        // second pass then decides what becomes of its entry.
        if (!watched(issue) || stands(issue.key) != Standing::reported)
            continue;
        present.insert(issue.key);

        auto it = entries.find(issue.key);
        if (it == entries.end())
            it = entries.insert(issue.key,
                                Entry{issue.text, t, true, false, 0, std::nullopt, false});
        else if (!it->active) {
            // A returning issue must last the confirmation time again, and it is no longer silent.
            // `sentAt` stays, so the cooldown still runs from the earlier alert.
            it->active = true;
            it->firstSeen = t;
            it->silent = false;
        }
        Entry& entry = *it;
        entry.text = issue.text;

        // A silent entry is never due, and an announced one only when its level exceeds the last
        // one sent, without waiting. A first alert needs 120 seconds: at 119 it waits, at 120 it
        // goes. Later ones need the cooldown too: sent at 1000, cleared, and back at 1500, the
        // issue is due at 2800.
        bool due = false;
        if (entry.silent)
            due = false;
        else if (entry.notified)
            due = entry.notifiedLevel < rawValue(issue.level);
        else if (!entry.sentAt)
            due = t - entry.firstSeen >= confirm;
        else
            due = t - entry.firstSeen >= confirm && t - *entry.sentAt >= cooldown;
        if (due)
            events.append(Event{issue.key, issue.text, issue.level, false});
    }

    // The loop header has no increment because erase() already returns the next entry; every other
    // branch must advance by itself.
    for (auto it = entries.begin(); it != entries.end();) {
        const Standing source = present.contains(it.key()) ? Standing::reported : stands(it.key());
        if (source == Standing::removed) {
            // Nothing recovered: the user stopped watching it.
            it = entries.erase(it);
        } else if (present.contains(it.key()) || source == Standing::unreported) {
            // An issue still present was handled above. For a source that has not reported,
            // absence proves nothing, so its entry stays as it is.
            ++it;
        } else if (it->notified) {
            // Planned again on every call until a send records it.
            events.append(Event{it.key(), it->text, Level::ok, true});
            ++it;
        } else if (it->active) {
            // It cleared without an open alert, so no recovery is announced. Dropping the silent
            // mark lets a later return count as a new problem.
            it->active = false;
            it->silent = false;
            ++it;
        } else if (t - it->firstSeen > purgeAge) {
            // Age runs from the last appearance, not from the disappearance: an issue that stood
            // for eight days is marked inactive by one plan and erased by the next if still
            // absent.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }

    // Hash order is not fixed, so sorting gives the same message for the same events.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return codePointLess(a.key, b.key); });
    return events;
}

// Call this only after the send succeeded. A recovery keeps `sentAt`, so the cooldown covers an
// issue that soon returns; an event whose entry is gone by now is skipped.
void AlertTracker::markSent(const QList<Event>& events, const QDateTime& now)
{
    const double t = seconds(now);
    for (const Event& event : events) {
        auto it = entries.find(event.key);
        if (it == entries.end())
            continue;
        if (event.recovered) {
            it->notified = false;
            it->active = false;
        } else {
            it->notified = true;
            it->notifiedLevel = rawValue(event.level);
            it->sentAt = t;
        }
    }
}

QString AlertTracker::message(const QList<Event>& events)
{
    // A text from a server is one line: it cannot add a problem or a recovery of its own.
    QStringList lines{u"Pelorix"_s};
    // Two passes over the same list put all problems before the recoveries while keeping key order
    // within each group. An empty list gives the heading alone.
    for (const Event& event : events)
        if (!event.recovered)
            lines.append(u"Проблема: "_s + Text::oneLine(event.text));
    for (const Event& event : events)
        if (event.recovered)
            lines.append(u"Восстановилось: "_s + Text::oneLine(event.text));
    return lines.join(u'\n');
}

std::optional<AlertTracker> AlertTracker::fromJson(const QJsonObject& json, QStringList* ignored)
{
    const QJsonValue all = json.value(u"entries");
    if (!all.isObject())
        return std::nullopt;
    AlertTracker tracker;
    const QJsonObject members = all.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        std::optional<Entry> entry = entryFromJson(it.value(), ignored);
        if (!entry)
            return std::nullopt;
        tracker.entries.insert(it.key(), *entry);
    }
    // All optional: files of earlier runs have none, and the first of them kept the mail host
    // alone. Null is the same as none; one of another wrong kind is left out whole.
    const QJsonValue awaiting = json.value(u"awaiting"), origins = json.value(u"origins"),
                     mailHost = json.value(u"mailHost");
    if (!awaiting.isUndefined() && !awaiting.isNull()) {
        const QJsonArray sources = awaiting.toArray();
        // The kind is checked as well as the elements, because toArray() on another kind gives an
        // empty array, for which all_of is true. One element that is not a string drops the whole
        // list.
        if (awaiting.isArray() &&
            std::ranges::all_of(sources, [](const QJsonValue& source) { return source.isString(); }))
            for (const QJsonValue& source : sources)
                tracker.awaiting.insert(source.toString());
        else
            ignore(ignored, u"awaiting"_s);
    }
    if (!origins.isUndefined() && !origins.isNull()) {
        const QJsonObject read = origins.toObject();
        if (origins.isObject() &&
            std::ranges::all_of(read, [](const QJsonValue& origin) { return origin.isString(); }))
            for (auto it = read.begin(); it != read.end(); ++it)
                tracker.origins.insert(it.key(), it.value().toString());
        else
            ignore(ignored, u"origins"_s);
    }
    // Read after `origins`, since an origin already given there for "mail" wins over this older
    // member.
    if (!mailHost.isUndefined() && !mailHost.isNull()) {
        if (!mailHost.isString())
            ignore(ignored, u"mailHost"_s);
        else if (!tracker.origins.contains(u"mail"_s))
            tracker.origins.insert(u"mail"_s, mailHost.toString());
    }
    return tracker;
}

// "mailHost" is not written: once read, it lives on as the "mail" member of "origins". Empty
// collections and an absent "sentAt" are left out.
QJsonObject AlertTracker::toJson() const
{
    QJsonObject members;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const Entry& e = *it;
        QJsonObject o{
            {u"text"_s, e.text},
            {u"firstSeen"_s, e.firstSeen},
            {u"active"_s, e.active},
            {u"notified"_s, e.notified},
            {u"notifiedLevel"_s, e.notifiedLevel},
            {u"silent"_s, e.silent},
        };
        if (e.sentAt)
            o.insert(u"sentAt"_s, *e.sentAt);
        members.insert(it.key(), o);
    }
    QJsonObject json{{u"entries"_s, members}};
    if (!awaiting.isEmpty()) {
        QStringList sources(awaiting.begin(), awaiting.end());
        // Set order can differ between runs; sorting gives equal trackers the same text.
        sources.sort();
        json.insert(u"awaiting"_s, QJsonArray::fromStringList(sources));
    }
    if (!origins.isEmpty()) {
        QJsonObject all;
        for (auto it = origins.begin(); it != origins.end(); ++it)
            all.insert(it.key(), it.value());
        json.insert(u"origins"_s, all);
    }
    return json;
}

namespace TelegramAlerts {

std::optional<AlertTracker> loadState()
{
    return loadState(systemLog);
}

std::optional<AlertTracker> loadState(const std::function<void(const QString& line)>& log)
{
    const std::optional<QByteArray> bytes = Files::readFile(statePath());
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QStringList ignored;
    std::optional<AlertTracker> tracker = AlertTracker::fromJson(document.object(), &ignored);
    // An empty function is allowed and means that the skipped members go unreported; the tracker
    // is returned either way.
    if (tracker && !ignored.isEmpty() && log)
        log(u"Pelorix: alerts-state.json: пропущены поля неверного вида: "_s +
            ignored.join(u", "_s));
    return tracker;
}

void saveState(const AlertTracker& tracker)
{
    // Returns before the folder is created, so read-only mode leaves no trace on disk.
    if (StorageGuard::readOnly)
        return;
    const QByteArray data = QJsonDocument(tracker.toJson()).toJson(QJsonDocument::Compact);
    QDir().mkpath(ConfigStore::directory());
    Files::writeAtomically(statePath(), data);
}

} // namespace TelegramAlerts
