/*
 * Gathers the limits of three AI services and formats them as text. readAll() runs the three
 * readers one after another and returns their results in that order. lines() works only from its
 * arguments, so the caller supplies both the moment that reset times are counted from and the
 * measured duration.
 */
#include "LimitsReport.h"

#include "common/Files.h"
#include "common/Formatters.h"
#include "common/Text.h"
#include "config/ConfigStore.h"
#include "limits/AntigravityLimits.h"
#include "limits/ClaudeUsage.h"
#include "limits/CodexLimits.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace LimitsReport {

QList<AILimit> readAll()
{
    const QString home = Files::home();
    const QString settings = ConfigStore::directory();
    ClaudeUsage claude(home + u"/.claude/projects"_s, settings + u"/claude-usage-cache.json"_s,
                       settings + u"/claude-statusline.json"_s);
    CodexLimits codex(home + u"/.codex/sessions"_s);
    AntigravityLimits antigravity(home + u"/.gemini"_s);

    QList<AILimit> out;
    // Each read gets the time anew, as the reads before it may have taken a while.
    out.append(claude.read(QDateTime::currentDateTimeUtc()));
    out.append(codex.read(QDateTime::currentDateTimeUtc()));
    out.append(antigravity.read(QDateTime::currentDateTimeUtc()));
    return out;
}

QStringList lines(const QList<AILimit>& limits, const QDateTime& now, double elapsedSeconds)
{
    QStringList out;
    for (const AILimit& l : limits) {
        // Converted to UTC first, so the fixed +0000 is true. A limit without a time for its data
        // shows a dash.
        const QString asOf =
            l.asOf ? l.asOf->toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" +0000"_s : u"—"_s;
        // Names, plans and labels come from logs and the hub: no escape reaches the terminal.
        out.append(Text::oneLine(l.name + u" ("_s + l.plan + u") — "_s + l.source +
                                 u", данные на "_s + asOf));
        // For the share used, isfinite() comes before the clamp, which would let NaN through to
        // llround(). The figure is rounded: 0.426 shows as 43 %.
        for (const LimitWindow& w : l.windows) {
            // No reader gives more than 1; a negative figure from a broken file is 0 %.
            const QString used =
                w.used && std::isfinite(*w.used)
                    ? QString::number(std::llround(std::clamp(*w.used, 0.0, 1.0) * 100)) + u'%'
                    : u"нет данных"_s;
            const QString reset =
                w.resetsAt ? u"сброс через "_s +
                                 longDurationText(double(now.msecsTo(*w.resetsAt)) / 1000.0)
                           : QString();
            out.append(Text::oneLine(u"  "_s + w.label + u": "_s + w.prefix() + used + u' ' +
                                     reset + u' ' + w.note.value_or(QString())));
        }
    }
    out.append(u"за "_s + Text::fixed(elapsedSeconds, 2, u'.') + u" с"_s);
    return out;
}

} // namespace LimitsReport
