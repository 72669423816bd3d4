#pragma once

#include "common/Issue.h"
#include "common/Level.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The memory that decides when an issue is worth an alert: announced once it has lasted
// `confirm`, again only when its level rises, reported once it clears, not re-announced
// within `cooldown` of the previous alert, silent about what was there when alerts were
// switched on, and forgotten after a week. A plain value, kept on the main thread.
struct AlertTracker {
    struct Entry {
        QString text;                 // as last seen; also the text of its recovery line
        double firstSeen = 0;         // seconds since 1970 when it was last seen appearing
        bool active = false;          // present, as far as the tracker knows
        bool notified = false;        // a problem alert went out and no recovery since
        int notifiedLevel = 0;        // raw level of the last problem alert
        std::optional<double> sentAt; // seconds since 1970 of the last problem alert
        bool silent = false;          // present when alerts were switched on

        bool operator==(const Entry&) const = default;
    };

    // One line of an alert message.
    struct Event {
        QString key;
        QString text;
        Level level = Level::ok;
        bool recovered = false;

        bool operator==(const Event&) const = default;
    };

    static constexpr double confirm = 120;
    static constexpr double cooldown = 1800;
    static constexpr double purgeAge = 604800;

    // Where the source of a key stands at a plan: it has reported since the start; it has not
    // yet, so the key is neither present nor absent; or the settings no longer name it, so
    // the key's entry goes without an event.
    enum class Standing { reported, unreported, removed };
    using Standings = std::function<Standing(const QString& key)>;

    QHash<QString, Entry> entries;
    // The sources that had not reported when the baseline was taken and have not since: what
    // each first reports joins the baseline, in this run or the next.
    QSet<QString> awaiting;
    // What the entries of a source were read from, for the sources whose keys do not say it
    // (the mail host for "mail", a VPN target's host and port for "vpn.<name>"): entries read
    // from something else are not the source's now.
    QHash<QString, QString> origins;

    // Subscriptions, configuration errors and Mac memory never lead to alerts.
    static bool watched(const Issue& issue);

    // Forgets everything and marks the watched issues of this moment as silent.
    void baseline(const QList<Issue>& issues, const QDateTime& now);
    // Marks the watched issues as silent and keeps every other entry: the baseline of a source
    // that first reports after it was taken.
    void quiet(const QList<Issue>& issues, const QDateTime& now);
    // Updates the memory with the current issues and gives the events to send now, by key.
    // Without `standing` every key counts as reported.
    QList<Event> plan(const QList<Issue>& issues, const QDateTime& now,
                      const Standings& standing = {});
    // Records the events of a successful send; `now` is the time given to plan.
    void markSent(const QList<Event>& events, const QDateTime& now);

    // "Pelorix", then the problems, then the recoveries; no final line feed.
    static QString message(const QList<Event>& events);

    // The form of alerts-state.json. Decoding fails as a whole on a missing required member
    // or a required one of the wrong kind; an optional member of the wrong kind ("awaiting",
    // "origins", "mailHost", an entry's "sentAt") is left out, named once in `ignored`, and
    // the rest is kept.
    static std::optional<AlertTracker> fromJson(const QJsonObject& json,
                                                QStringList* ignored = nullptr);
    QJsonObject toJson() const;

    bool operator==(const AlertTracker&) const = default;
};

// The alert memory's file, alerts-state.json in the settings folder. The rest of this
// namespace, the Telegram client, lives in its own header.
namespace TelegramAlerts {

// Absent when the file is missing or does not decode. The optional members left out of it
// are told to `log` in one line; without one, to the system log.
std::optional<AlertTracker> loadState();
std::optional<AlertTracker> loadState(const std::function<void(const QString& line)>& log);
// Writes atomically unless storage is read-only; failures are ignored.
void saveState(const AlertTracker& tracker);

} // namespace TelegramAlerts
