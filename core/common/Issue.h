#pragma once

#include "common/Level.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

// One problem found. `key` is its stable identity; equality covers all four fields, so a
// changed text or fact counts as a change of the issue list.
struct Issue {
    QString key;
    QString text;
    Level level = Level::warn;
    QList<QString> facts;

    const QString& id() const { return key; }
    bool operator==(const Issue&) const = default;
};

inline size_t qHash(const Issue& issue, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, issue.key);
    seed = combine(seed, issue.text);
    seed = combine(seed, rawValue(issue.level));
    seed = combine(seed, issue.facts.size());
    for (const QString& fact : issue.facts)
        seed = combine(seed, fact);
    return seed;
}
