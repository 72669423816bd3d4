#include "store/Store.h"

#include "config/StorageGuard.h"
#include "platform/UserDefaults.h"

#include <utility>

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
    const QList<AlertTracker::Event> events = tracker.plan(issues_, at, unreported_);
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
            const bool late = !lateQuiet_.isEmpty();
            if (late)
                tracker_->quiet(std::exchange(lateQuiet_, {}), now());
            if (wanted || late)
                saveTracker(*tracker_);
        });
}

void Store::setTelegramAlerts(bool on)
{
    services.defaults->setValue(u"telegramAlerts"_s, on);
    telegramAlerts_ = on;
    ++alertGeneration;
    touch(Field::telegramAlerts);
    baselineAwaits_.clear();
    lateQuiet_.clear();
    if (!on) {
        telegramFailure_.reset();
        touch(Field::telegramFailure);
        return;
    }
    AlertTracker tracker;
    tracker.baseline(issues_, now());
    tracker_ = tracker;
    saveTracker(tracker);
    // What has not reported yet is silenced as it first does.
    baselineAwaits_ = unreported_;
}

void Store::quietLateReports()
{
    if (baselineAwaits_.isEmpty())
        return;
    QList<Issue> late;
    for (const Issue& issue : std::as_const(issues_))
        if (AlertTracker::covered(issue.key, baselineAwaits_) &&
            !AlertTracker::covered(issue.key, unreported_))
            late.append(issue);
    baselineAwaits_.intersect(unreported_);
    if (late.isEmpty())
        return;
    if (alertBusy_) {
        lateQuiet_.append(late);
        return;
    }
    tracker_->quiet(late, now());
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
