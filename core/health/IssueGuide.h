#pragma once

#include "common/Issue.h"

#include <QList>
#include <QString>

// What an issue means and what usually fixes it, for a person and for an AI assistant.
struct IssueGuide {
    QString title;
    QString meaning;
    QList<QString> steps;

    bool operator==(const IssueGuide&) const = default;

    // Recognises the issue by its key (and, for routers, its level); an unknown kind keeps
    // the issue's own text as title. Names from outside enter a title as one line, cut short.
    static IssueGuide explain(const Issue& issue);
    // The Markdown-like report of the issues in the given order, for pasting into a chat, which
    // may act on it: every text from outside stays on its own line and reads as what it is.
    static QString report(const QList<Issue>& issues);
};
