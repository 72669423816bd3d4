/*
 * Converts the list of agents into plain values for the agents tab, with no widgets involved.
 * build counts agents per status for the tiles, turns the chains found by AgentFlow into chips,
 * and makes one card per agent in list order. The results compare by value, which lets the widgets
 * skip unchanged data. Durations are measured from the time passed in, so the cards of one build
 * share one moment.
 */
#include "tabs/AgentsModel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "config/AgentFlow.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace AgentsModel {

ColorRole statusTone(AgentInfo::Status status)
{
    switch (status) {
    case AgentInfo::Status::busy: return ColorRole::text;
    case AgentInfo::Status::error: return ColorRole::bad;
    // Idle falls through to the muted return, which also gives the function a result for a value
    // outside the enum.
    case AgentInfo::Status::idle: break;
    }
    return ColorRole::muted;
}

QString firstGrapheme(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at position 0, so the next boundary ends the first grapheme, which may
    // span several QChars. It returns -1 if there is no boundary, and then the whole text is used.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

namespace {

Card card(const AgentInfo& agent, const QDateTime& now)
{
    using Status = AgentInfo::Status;
    const bool idle = agent.status == Status::idle;
    Card c;
    c.id = agent.id;
    c.avatar = firstGrapheme(agent.name);
    c.avatarTone = idle ? ColorRole::secondary : ColorRole::text;
    c.color = statusTone(agent.status);
    // Both busy and error count as lit and as active for the pill; only idle is subdued.
    c.lit = !idle;
    c.name = agent.name;
    c.subline = Text::dotJoined({agent.model.value_or(QString()), agent.role});
    c.pill = title(agent.status);
    c.pillLevel = agent.status == Status::error ? Level::bad : Level::ok;
    c.pillActive = !idle;
    // A task is shown whatever the status, so an idle agent that still has one does not get the
    // waiting text.
    if (agent.task) {
        c.task = *agent.task;
        c.taskTone = agent.status == Status::error ? ColorRole::bad : ColorRole::text;
    } else {
        c.task = u"Ждёт задачу"_s;
        c.taskTone = ColorRole::muted;
    }
    // A progress that is not a number shows no bar; others are held to 0...1.
    if (agent.status == Status::busy && agent.progress && std::isfinite(*agent.progress)) {
        c.progress = std::clamp(*agent.progress, 0.0, 1.0);
        // The cast cuts off the fraction, so 0.999 gives 99% and 100% appears only for a full 1.0.
        // Outside the busy state the text stays empty.
        c.percent = QString::number(qint64(*c.progress * 100)) + u'%';
    }
    // An idle agent shows no start time even if the feed has one. The clock time has no date; the
    // duration after it tells how long ago that was.
    if (agent.since && !idle)
        c.since = u"с "_s + QLocale().toString(agent.since->toLocalTime().time(), u"HH:mm"_s) +
                  u" · "_s + durationText(double(agent.since->msecsTo(now)) / 1000.0);
    c.log = agent.log;
    return c;
}

} // namespace

Model build(const QList<AgentInfo>& agents, const QDateTime& now)
{
    using Status = AgentInfo::Status;
    Model model;
    const QMap<Status, int> counts = AgentFlow::counts(agents);
    // value gives 0 for a status that no agent has, so the tiles need no special case for an empty
    // list.
    const int errors = counts.value(Status::error);
    model.tiles = {
        {u"Агентов"_s, QString::number(agents.size()), u"в офисе"_s, Level::ok, u"person.3"_s},
        {u"Свободен"_s, QString::number(counts.value(Status::idle)), u"ждут задачу"_s, Level::ok,
         u"cup.and.saucer"_s},
        {u"В работе"_s, QString::number(counts.value(Status::busy)), u"выполняют задачи"_s,
         Level::ok, u"hammer"_s},
        {u"Ошибка"_s, QString::number(errors), u"нужна помощь"_s,
         errors >= 1 ? Level::bad : Level::ok, u"exclamationmark.triangle"_s},
    };
    for (const QList<AgentInfo>& chain : AgentFlow::chains(agents)) {
        QList<Chip> chips;
        for (qsizetype i = 0; i < chain.size(); ++i) {
            const AgentInfo& agent = chain[i];
            Chip chip{agent.id,
                      std::nullopt,
                      statusTone(agent.status),
                      agent.name,
                      title(agent.status),
                      agent.status == Status::error ? ColorRole::bad : ColorRole::muted};
            // The arrow belongs to the receiving chip but takes its colour from the sender: if the
            // first agent is busy and the second idle, the second chip gets an accent arrow.
            if (i > 0)
                chip.arrow = chain[i - 1].status == Status::busy ? ColorRole::accent : ColorRole::muted;
            chips.append(chip);
        }
        model.chains.append(chips);
    }
    for (const AgentInfo& agent : agents)
        model.cards.append(card(agent, now));
    // The tiles are still filled with zeros in this case; the notice is what makes the tab swap
    // its chains and cards for the empty page.
    if (agents.isEmpty())
        model.notice = FeedNotice{u"агенты и их задачи"_s, u"agents"_s};
    return model;
}

} // namespace AgentsModel
