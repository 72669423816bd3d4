#pragma once

#include <QList>
#include <QString>

#include <optional>

// One group of the status line, such as all sites or all bots.
struct SummaryPart {
    int ok = 0;
    int total = 0;
    QString whole; // the phrase when all are fine: count and plural noun
    QString name;  // the short name when something is wrong

    // The one-line summary of the groups that have members: the failing groups with their
    // counts, or every group's `whole` when all are fine. Absent when no group has members.
    static std::optional<QString> line(const QList<SummaryPart>& parts);
};
