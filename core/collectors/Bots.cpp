/*
 * Matches the remote report against the configured bots. Lines of the form "name state seconds"
 * are first gathered by name, then looked up in the order of the configured lists, units before
 * containers, so a reported name that is not configured is dropped.
 */
#include "Bots.h"

#include "collectors/Epoch.h"
#include "common/Text.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace Bots {

namespace {

struct Entry {
    QString state;
    std::optional<QDateTime> lastActivity;
};

} // namespace

QList<BotState> parse(const QString& section, const QList<AppConfig::Bot>& units,
                      const QList<AppConfig::Bot>& docker)
{
    QHash<QString, Entry> reported;
    for (QStringView line : Text::lines(section)) {
        const auto w = Text::words(line);
        if (w.isEmpty())
            continue;
        Entry e{w.size() > 1 ? w[1].toString() : u"нет службы"_s, std::nullopt};
        if (w.size() > 2)
            if (const auto seconds = Text::toDouble(w[2]))
                e.lastActivity = fromEpochSeconds(*seconds);
        // A name reported twice keeps its last line.
        reported.insert(w[0].toString(), e);
    }
    if (reported.isEmpty())
        return {};

    QList<BotState> out;
    for (const AppConfig::Bot& bot : units) {
        const auto it = reported.constFind(bot.unit);
        if (it == reported.cend())
            out.append({bot.name, bot.unit, false, u"нет данных"_s, std::nullopt});
        else
            out.append({bot.name, bot.unit, it->state == u"active"_s, it->state, it->lastActivity});
    }
    // Containers count as active on "running", where units need "active", and their last activity
    // stays empty even if a time was reported.
    for (const AppConfig::Bot& bot : docker) {
        const auto it = reported.constFind(bot.unit);
        const QString state = it == reported.cend() ? u"нет данных"_s : it->state;
        out.append({bot.name, bot.unit, state == u"running"_s, state, std::nullopt});
    }
    return out;
}

} // namespace Bots
