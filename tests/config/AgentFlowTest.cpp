#include "config/AgentFlow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// "A>BC" is agent A handing to B then C; "A" hands to nobody. All agents are idle.
QList<AgentInfo> agents(std::initializer_list<const char*> specs)
{
    QList<AgentInfo> result;
    for (const char* spec : specs) {
        const QString text = QString::fromUtf8(spec);
        const qsizetype arrow = text.indexOf(u'>');
        AgentInfo agent{
            text.left(arrow), u"n"_s, u"r"_s, {}, AgentInfo::Status::idle, {}, {}, {}, {}, {}};
        if (arrow >= 0)
            for (QChar target : text.mid(arrow + 1))
                agent.handsTo.append(target);
        result.append(agent);
    }
    return result;
}

// Chains written as ids, "|" between chains.
QString written(const QList<QList<AgentInfo>>& chains)
{
    QStringList parts;
    for (const QList<AgentInfo>& chain : chains) {
        QString ids;
        for (const AgentInfo& agent : chain)
            ids += agent.id;
        parts.append(ids);
    }
    return parts.join(u'|');
}

TEST(AgentFlow, Chains)
{
    struct Case {
        std::initializer_list<const char*> agents;
        const char* chains;
    };
    const Case cases[] = {
        {{}, ""},
        {{"A>B", "B>C", "C"}, "ABC"},
        {{"A>B", "B>A"}, ""},                                 // a closed ring has no start
        {{"A>B", "B>C", "C>B"}, "ABC"},                       // ends before the repeated agent
        {{"A>X"}, ""},                                        // a chain of one is dropped
        {{"A>CD", "B>C", "C>E", "D>F", "E", "F"}, "ACE|BCE"}, // only the first hand-off is followed
        {{"A", "B"}, ""},
        {{"A>A"}, ""},
        {{"C", "A>B", "B>C", "D>B"}, "ABC|DBC"},
        {{"A>B", "B>C", "B>D", "C", "D"}, "ABC"}, // the first agent of an id is the one followed
    };
    for (const Case& c : cases) {
        const QList<AgentInfo> list = agents(c.agents);
        EXPECT_EQ(written(AgentFlow::chains(list)), QString::fromUtf8(c.chains))
            << testing::PrintToString(std::vector<const char*>(c.agents));
    }
}

TEST(AgentFlow, ChainsCarryTheWholeAgents)
{
    QList<AgentInfo> list = agents({"A>B", "B"});
    list[1].status = AgentInfo::Status::error;
    list[1].task = u"сборка"_s;
    const QList<QList<AgentInfo>> chains = AgentFlow::chains(list);
    ASSERT_EQ(chains.size(), 1);
    EXPECT_EQ(chains[0], list);
}

TEST(AgentFlow, Counts)
{
    EXPECT_TRUE(AgentFlow::counts({}).isEmpty());
    QList<AgentInfo> list = agents({"A", "B", "C"});
    list[0].status = AgentInfo::Status::busy;
    list[1].status = AgentInfo::Status::busy;
    list[2].status = AgentInfo::Status::error;
    const QMap<AgentInfo::Status, int> expected{{AgentInfo::Status::busy, 2},
                                                {AgentInfo::Status::error, 1}};
    EXPECT_EQ(AgentFlow::counts(list), expected);
}

} // namespace
