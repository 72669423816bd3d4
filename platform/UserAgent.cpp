#include "UserAgent.h"

#include <QHash>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace UserAgent {

QStringList showArguments(const QString& label)
{
    return {u"--user"_s, u"show"_s, u"--property=LoadState,ExecMainCode,ExecMainStatus"_s, u"--"_s,
            label};
}

namespace {

// Whole-text decimal integer, as systemd prints them.
std::optional<qint64> integer(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || text.isEmpty() || !(text[0].isDigit() || text[0] == u'-'))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<Status> readShow(const QString& output)
{
    QHash<QString, QString> properties;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            properties.insert(line.first(eq), line.sliced(eq + 1).trimmed());
    }
    if (properties.value(u"LoadState"_s) != u"loaded"_s)
        return std::nullopt;

    // ExecMainCode follows siginfo: 0 never exited, 1 exited, 2 killed, 3 dumped core.
    Status status;
    const auto code = integer(properties.value(u"ExecMainCode"_s));
    const auto value = integer(properties.value(u"ExecMainStatus"_s));
    if (code && value && *code == 1)
        status.lastExitCode = *value;
    else if (code && value && (*code == 2 || *code == 3))
        // A signal number, negated; the lowest 64-bit value has no negative and is clamped.
        status.lastExitCode = -std::max(*value, -std::numeric_limits<qint64>::max());
    return status;
}

} // namespace UserAgent
