#include "store/Store.h"

#include "config/StorageGuard.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> failure(const TelegramSendResult& result)
{
    if (result.ok())
        return std::nullopt;
    return result.text();
}

} // namespace

void Store::saveTracker(const AlertTracker& tracker)
{
    if (!StorageGuard::readOnly)
        services.saveAlerts(tracker);
}

QFuture<void> Store::sendAlerts()
{
    if (StorageGuard::readOnly || !hasTelegram_ || !telegramAlerts_ || !remoteUpdated_ ||
        alertBusy_)
        return QtFuture::makeReadyFuture();
    alertBusy_ = true;
    AlertTracker tracker = tracker_.value_or(AlertTracker());
    const int generation = alertGeneration;
    const QDateTime at = now();
    followOrigins(tracker);
    const QList<AlertTracker::Event> events =
        tracker.plan(issues_, at, [this](const QString& key) { return standing(key); });
    if (events.isEmpty()) {
        // This run's bookkeeping (first sightings, quiet recoveries, purges) must survive a
        // restart too.
        tracker_ = tracker;
        saveTracker(tracker);
        alertBusy_ = false;
        return QtFuture::makeReadyFuture();
    }
    return onMain(
        services.telegram(AlertTracker::message(events)),
        [this, tracker, generation, events, at](const TelegramSendResult& result) mutable {
            // A result that comes back after the switch was used belongs to the old setting.
            const bool wanted = generation == alertGeneration && telegramAlerts_;
            if (wanted) {
                telegramFailure_ = failure(result);
                touch(Field::telegramFailure);
                if (result.ok())
                    tracker.markSent(events, at);
                tracker_ = tracker;
            }
            alertBusy_ = false;
            if (wanted)
                saveTracker(*tracker_);
            // Sources that first reported while the message was out.
            quietLateReports();
        });
}

void Store::setTelegramAlerts(bool on)
{
    services.defaults->setValue(u"telegramAlerts"_s, on);
    telegramAlerts_ = on;
    ++alertGeneration;
    touch(Field::telegramAlerts);
    if (!on) {
        telegramFailure_.reset();
        touch(Field::telegramFailure);
        return;
    }
    AlertTracker tracker;
    tracker.baseline(issues_, now());
    // What has not reported yet is silenced as it first does, in this run or a later one.
    tracker.awaiting = unreported_;
    followOrigins(tracker);
    tracker_ = tracker;
    saveTracker(tracker);
}

void Store::quietLateReports()
{
    // While a message is out its result replaces the memory: its end comes back here.
    if (!telegramAlerts_ || alertBusy_ || !tracker_ || tracker_->awaiting.isEmpty())
        return;
    QList<Issue> late;
    for (const Issue& issue : std::as_const(issues_)) {
        const std::optional<QString> source = issueSource(issue.key);
        if (source && tracker_->awaiting.contains(*source) && !unreported_.contains(*source))
            late.append(issue);
    }
    const QSet<QString> still = tracker_->awaiting & unreported_;
    if (late.isEmpty() && still == tracker_->awaiting)
        return;
    tracker_->quiet(late, now());
    tracker_->awaiting = still;
    saveTracker(*tracker_);
}

QFuture<void> Store::sendTestMessage()
{
    return onMain(services.telegram(u"Pelorix\nТестовое сообщение: уведомления работают."_s),
                  [this](const TelegramSendResult& result) {
            telegramFailure_ = failure(result);
            touch(Field::telegramFailure);
        });
}
