#pragma once

#include "config/AppConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One subscription or payment as of a given day.
struct SubscriptionItem {
    QString name;
    QString amount;       // as the owner wrote it; empty when not given
    QString pay;          // how it is paid; empty when not given
    QDateTime next;       // 00:00 local time of the next payment day
    qint64 daysLeft = 0;  // calendar days from today to next; negative once a fixed date passed
    double progress = 0;  // share of the current period that has run, 0...1
    bool monthly = false; // recurs every month (a `day`), else a fixed `date`

    const QString& id() const { return name; }
};

// The payment calendar, in civil days of the current time zone.
namespace Subscriptions {

// The rows for the day that contains `today`: coming payments nearest first, then passed
// fixed dates longest-past first; entries that cannot be dated are left out.
QList<SubscriptionItem> items(const QList<AppConfig::Subscription>& subscriptions,
                              const QDateTime& today);

} // namespace Subscriptions
