#pragma once

#include <QString>

// One group of the status line, such as all sites or all bots.
struct SummaryPart {
    int ok = 0;
    int total = 0;
    QString whole; // the phrase when all are fine: count and plural noun
    QString name;  // the short name when something is wrong
};
