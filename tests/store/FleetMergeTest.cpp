/*
 * Takes one Store through a row of fleet reads, whole and incomplete, and checks after each merge
 * what it shows, how old that is and what counts as stale. The small builders make one state each,
 * and fleetRead joins them into a snapshot. The steps share the Store, its configuration file and
 * the clock, so what a step expects rests on the ones before it, and their order matters.
 */
#include "StoreFixture.h"

using namespace Qt::StringLiterals;

namespace {

MailState mail(const QString& host)
{
    return {host, 200, {{u"SMTP"_s, true}}, std::nullopt};
}

BotState bot(const QString& unit)
{
    return {unit, unit, true, u"active"_s, std::nullopt};
}

// Only the disk figure differs between reads, so it tells which read a kept state came from.
NodeState node(const QString& host, double disk)
{
    return {host, 10, 20, disk, {}};
}

// A read as Fleet::read returns it: always loaded.
FleetSnapshot fleetRead(std::optional<MailState> m, QList<BotState> bots, QList<NodeState> nodes)
{
    FleetSnapshot snapshot;
    snapshot.mail = std::move(m);
    snapshot.bots = std::move(bots);
    for (const NodeState& n : nodes)
        snapshot.nodes.insert(n.host, n);
    snapshot.loaded = true;
    return snapshot;
}

} // namespace

TEST_F(StoreTest, FleetMergeKeepsWhatAnIncompleteReadLacks)
{
    const QByteArray mailAndBots =
        "\"mail_host\": \"mx.test\", \"bots\": {\"units\": [{\"unit\": \"b1\", \"name\": \"Б\"}]}, "
        "\"nodes\": {\"n1.test\": [], \"n2.test\": [\"x-ui\"]}";
    // Only a container: b1, kept as one, is still configured, so its reading is still its own.
    const QByteArray botsOnly =
        "\"bots\": {\"units\": [], \"docker\": [{\"unit\": \"b1\", \"name\": \"Б\"}]}, "
        "\"nodes\": {\"n1.test\": []}";
    // With neither mail nor bots configured, a read that brings none is complete, so the fleet is
    // not stale.
    const QByteArray nothing = "\"nodes\": {\"n1.test\": []}";

    // Each step: the configuration in force at the merge, the read, then what the Store shows.
    // A time of -1 means absent; times count minutes since the start.
    const struct {
        const char* what;
        QByteArray config;
        FleetSnapshot read;
        bool mail;
        QStringList bots;
        QStringList nodes;
        // Only a read with mail or bots moves this time. The third step is the last such read, so
        // the value stays 3 up to the eighth step, though a node still answers there.
        int fetchedAt;
        bool stale;
        // Configured nodes that answered before and are missing from this read. In the first step
        // none has answered yet, so none is stale.
        QStringList staleNodes;
    } steps[] = {
        {"empty read before any good read", mailAndBots, fleetRead({}, {}, {}), false, {}, {}, -1, false,
         {}},
        {"mail but no bots is a good read", mailAndBots,
         fleetRead(mail(u"mx.test"_s), {}, {node(u"n1.test"_s, 10), node(u"n2.test"_s, 20)}), true, {},
         {u"n1.test"_s, u"n2.test"_s}, 2, false, {}},
        {"bots come back", mailAndBots,
         fleetRead(mail(u"mx.test"_s), {bot(u"b1"_s)}, {node(u"n1.test"_s, 11), node(u"n2.test"_s, 21)}),
         true, {u"b1"_s}, {u"n1.test"_s, u"n2.test"_s}, 3, false, {}},
        {"empty read after a good one, mail host configured", mailAndBots,
         fleetRead({}, {}, {node(u"n1.test"_s, 12)}), true, {u"b1"_s}, {u"n1.test"_s, u"n2.test"_s}, 3,
         true, {u"n2.test"_s}},
        {"two reads in a row without a node", mailAndBots, fleetRead({}, {}, {node(u"n1.test"_s, 13)}),
         true, {u"b1"_s}, {u"n1.test"_s, u"n2.test"_s}, 3, true, {u"n2.test"_s}},
        {"no mail host: old bots, no mail; n2 no longer configured", botsOnly,
         fleetRead({}, {}, {node(u"n1.test"_s, 14)}), false, {u"b1"_s}, {u"n1.test"_s}, 3, true, {}},
        {"nothing expected", nothing, fleetRead({}, {}, {}), false, {}, {u"n1.test"_s}, 3, false,
         {u"n1.test"_s}},
        {"the node answers again", nothing, fleetRead({}, {}, {node(u"n1.test"_s, 15)}), false, {},
         {u"n1.test"_s}, 3, false, {}},
    };

    writeConfig(mailAndBots);
    Store& s = make();
    const QDateTime start = world.now();
    QHash<QString, QDateTime> answered;
    for (const auto& step : steps) {
        writeConfig(step.config);
        s.reloadConfig();
        // The clock moves before the merge, so the first step merges at minute 1 and the eighth at
        // minute 8.
        world.advance(60);
        s.mergeFleet(step.read);
        const FleetSnapshot& f = s.fleet();
        EXPECT_TRUE(f.loaded) << step.what;
        EXPECT_EQ(f.mail.has_value(), step.mail) << step.what;
        QStringList bots;
        for (const BotState& b : f.bots)
            bots.append(b.unit);
        EXPECT_EQ(bots, step.bots) << step.what;
        EXPECT_EQ(f.nodes.keys(), step.nodes) << step.what;
        EXPECT_EQ(s.fleetFetchedAt(),
                  step.fetchedAt < 0 ? std::optional<QDateTime>()
                                     : start.addSecs(60 * step.fetchedAt))
            << step.what;
        EXPECT_EQ(s.fleetStale(), step.stale) << step.what;
        EXPECT_EQ(sorted(s.staleNodes()), step.staleNodes) << step.what;
        for (auto it = step.read.nodes.cbegin(); it != step.read.nodes.cend(); ++it)
            answered.insert(it.key(), world.now());
        // Never removed, even for a node that left the configuration.
        EXPECT_EQ(s.nodeFetchedAt(), answered) << step.what;
        // The snapshot's own time follows the latest read, even where its mail and bots are kept
        // from an older one.
        EXPECT_EQ(f.fetchedAt, step.read.fetchedAt) << step.what;
    }
    // A stale node keeps its last answered state.
    writeConfig(mailAndBots);
    s.reloadConfig();
    world.advance(60);
    s.mergeFleet(fleetRead({}, {}, {}));
    EXPECT_EQ(s.fleet().nodes[u"n1.test"_s].diskPercent, 15);
    // Its last answer came with the eighth step, one minute before this empty read, hence an age
    // of 60 seconds.
    ASSERT_TRUE(s.nodeStaleAge(u"n1.test"_s, world.now()));
    EXPECT_EQ(*s.nodeStaleAge(u"n1.test"_s, world.now()), 60);
    // The sixth step's configuration dropped n2 and its state, so naming it again brings back
    // nothing that could be stale.
    EXPECT_FALSE(s.nodeStaleAge(u"n2.test"_s, world.now())); // answered once, but not stale now
    drain();
}
