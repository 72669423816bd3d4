#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One quota window of an AI service.
struct LimitWindow {
    QString label;
    std::optional<double> used; // fraction of the quota, 1 or more meaning used up
    std::optional<QDateTime> resetsAt;
    std::optional<QString> note;
    bool atLeast = false; // the figure is a lower bound: the data behind it is stale

    const QString& id() const { return label; }
    // "≥" for a stale figure that is not yet full.
    QString prefix() const
    {
        return atLeast && (!used || *used < 1.0) ? QStringLiteral("≥") : QString();
    }
};

// One AI service as the dashboard shows it.
struct AILimit {
    QString name;
    QString plan;
    QList<LimitWindow> windows;
    QString source;
    std::optional<QDateTime> asOf;

    const QString& id() const { return name; }
    // The largest known `used`; 0 when no window has one.
    double maxUsed() const
    {
        double best = 0.0;
        bool any = false;
        for (const LimitWindow& w : windows)
            if (w.used && (!any || *w.used > best)) {
                best = *w.used;
                any = true;
            }
        return best;
    }
};
