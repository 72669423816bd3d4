/*
 * Checks what AgentsModel::build makes of a list of agents and a given moment: count tiles,
 * hand-over chains, cards and the notice for an empty list. Each test makes its agents with one
 * helper, sets the fields it is about and compares texts, tones and levels in the result. The
 * moment is passed in, so elapsed times do not depend on the machine's clock. Only the time zone
 * is taken from the process, which one test changes on purpose.
 */
#include "tabs/AgentsModel.h"

#include "collectors/Print.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Local time, as no zone is given, so a clock text such as 09:40 is expected in whichever zone the
// tests run.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 5));
using Status = AgentInfo::Status;

// Id and name are the same string. Task, model, progress and since keep their defaults until a
// test sets them.
AgentInfo agent(const QString& id, Status status, QList<QString> handsTo = {})
{
    AgentInfo a;
    a.id = id;
    a.name = id;
    a.role = u"роль"_s;
    a.status = status;
    a.handsTo = handsTo;
    return a;
}

} // namespace

TEST(AgentsModel, TilesCountStatuses)
{
    const auto model = AgentsModel::build({agent(u"a"_s, Status::idle), agent(u"b"_s, Status::busy),
                                           agent(u"c"_s, Status::busy),
                                           agent(u"d"_s, Status::error)},
                                          now);
    QStringList values;
    for (const auto& tile : model.tiles)
        values.append(tile.value);
    // Four agents in all, then one idle, two busy and one in error.
    EXPECT_EQ(values, (QStringList{u"4"_s, u"1"_s, u"2"_s, u"1"_s}));
    EXPECT_EQ(model.tiles[3].level, Level::bad);
    EXPECT_FALSE(model.notice);

    const auto calm = AgentsModel::build({agent(u"a"_s, Status::idle)}, now);
    // The error tile is bad only while it counts something; at 0 it goes back to ok.
    EXPECT_EQ(calm.tiles[3].value, u"0"_s);
    EXPECT_EQ(calm.tiles[3].level, Level::ok);

    const auto empty = AgentsModel::build({}, now);
    EXPECT_EQ(empty.notice, (FeedNotice{u"агенты и их задачи"_s, u"agents"_s}));
    for (const auto& tile : empty.tiles) {
        EXPECT_EQ(tile.value, u"0"_s);
        EXPECT_EQ(tile.level, Level::ok);
    }
}

TEST(AgentsModel, ChainArrowsFollowTheAgentBefore)
{
    const auto model = AgentsModel::build({agent(u"A"_s, Status::busy, {u"B"_s}),
                                           agent(u"B"_s, Status::idle, {u"C"_s}),
                                           agent(u"C"_s, Status::error)},
                                          now);
    // A hands to B and B to C, which gives one chain of three. The arrow into a chip is toned by
    // the agent before it: accent after busy A, muted after idle B, none before the first.
    ASSERT_EQ(model.chains.size(), 1);
    const auto& chain = model.chains[0];
    ASSERT_EQ(chain.size(), 3);
    EXPECT_FALSE(chain[0].arrow);
    EXPECT_EQ(chain[1].arrow, ColorRole::accent);
    EXPECT_EQ(chain[2].arrow, ColorRole::muted);
    EXPECT_EQ(chain[0].dot, ColorRole::text);
    EXPECT_EQ(chain[1].dot, ColorRole::muted);
    EXPECT_EQ(chain[2].dot, ColorRole::bad);
    EXPECT_EQ(chain[2].status, u"Ошибка"_s);
    EXPECT_EQ(chain[2].statusTone, ColorRole::bad);
    EXPECT_EQ(chain[1].statusTone, ColorRole::muted);
    // An agent that hands to nobody and is handed nothing makes no chain.
    EXPECT_TRUE(AgentsModel::build({agent(u"A"_s, Status::busy)}, now).chains.isEmpty());
}

TEST(AgentsModel, Cards)
{
    AgentInfo busy = agent(u"Менеджер"_s, Status::busy);
    busy.model = u"Opus"_s;
    busy.task = u"План"_s;
    busy.progress = 0.427;
    busy.since = now.addSecs(-25 * 60);
    const auto card = AgentsModel::build({busy}, now).cards[0];
    EXPECT_EQ(card.avatar, u"М"_s);
    EXPECT_EQ(card.avatarTone, ColorRole::text);
    EXPECT_TRUE(card.lit);
    EXPECT_EQ(card.subline, u"Opus · роль"_s);
    EXPECT_EQ(card.pill, u"В работе"_s);
    EXPECT_TRUE(card.pillActive);
    EXPECT_EQ(card.progress, 0.427);
    // 42.7 is cut down, not rounded to 43.
    EXPECT_EQ(card.percent, u"42%"_s);
    // 10:05 less 25 minutes is 09:40.
    EXPECT_EQ(card.since, u"с 09:40 · 25 мин"_s);
    EXPECT_EQ(card.taskTone, ColorRole::text);

    // The copy still carries progress and since, so their absence from the card comes from the
    // status alone.
    AgentInfo idle = busy;
    idle.status = Status::idle;
    const auto resting = AgentsModel::build({idle}, now).cards[0];
    EXPECT_FALSE(resting.progress);
    EXPECT_FALSE(resting.since);
    EXPECT_EQ(resting.avatarTone, ColorRole::secondary);
    EXPECT_FALSE(resting.pillActive);

    AgentInfo failing = agent(u"x"_s, Status::error);
    failing.task = u"Снимки"_s;
    failing.model = u"M"_s;
    failing.role = QString();
    const auto broken = AgentsModel::build({failing}, now).cards[0];
    EXPECT_EQ(broken.taskTone, ColorRole::bad);
    EXPECT_EQ(broken.pillLevel, Level::bad);
    EXPECT_EQ(broken.subline, u"M"_s); // no separator before a missing role
    // With no task the placeholder is muted although the agent is still in error: the bad tone
    // belongs to a real task.
    failing.task.reset();
    const auto waiting = AgentsModel::build({failing}, now).cards[0];
    EXPECT_EQ(waiting.task, u"Ждёт задачу"_s);
    EXPECT_EQ(waiting.taskTone, ColorRole::muted);

    AgentInfo odd = busy;
    // Not a number means no progress at all, while values outside 0 to 1 are clamped: 1.7 shows
    // 100% and -0.2 shows 0%.
    for (double p : {std::nan(""), 1.7, -0.2}) {
        odd.progress = p;
        const auto c = AgentsModel::build({odd}, now).cards[0];
        if (std::isnan(p))
            EXPECT_FALSE(c.progress);
        else
            EXPECT_EQ(c.percent, p > 1 ? u"100%"_s : u"0%"_s);
    }
    odd.progress.reset();
    EXPECT_FALSE(AgentsModel::build({odd}, now).cards[0].progress);
}

// The feed's dates are UTC; the card's clock is the local one, as its log lines are.
TEST(AgentsModel, SinceLineReadsTheLocalClock)
{
    const QDateTime nowUtc(QDate(2026, 3, 10), QTime(7, 5), Qt::UTC);
    AgentInfo busy = agent(u"a"_s, Status::busy);
    busy.since = QDateTime(QDate(2026, 3, 10), QTime(6, 40), Qt::UTC);
    // POSIX rules count the offset westwards, so "MSK-3" is three hours ahead of UTC and "<-03>3"
    // three behind: 06:40 UTC reads 09:40 and 03:40. The elapsed 25 minutes are the same in both.
    const struct {
        const char* zone;
        QString line;
    } cases[] = {
        {"MSK-3", u"с 09:40 · 25 мин"_s},
        {"<-03>3", u"с 03:40 · 25 мин"_s},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(AgentsModel::build({busy}, nowUtc).cards[0].since, c.line) << c.zone;
    }
}

TEST(AgentsModel, AvatarIsTheFirstGrapheme)
{
    // The thumb and its skin tone are two code points, each a surrogate pair, so cutting by QChar
    // or by code point would break the avatar.
    EXPECT_EQ(AgentsModel::firstGrapheme(u"👍🏽Бот"_s), u"👍🏽"_s);
    EXPECT_EQ(AgentsModel::firstGrapheme(u"e\u0301x"_s), u"e\u0301"_s);
    EXPECT_EQ(AgentsModel::firstGrapheme(QString()), QString());
    EXPECT_EQ(AgentsModel::firstGrapheme(u"Я"_s), u"Я"_s);
}
