/*
 * Drives AlertTracker through scripted timelines and checks what its plan announces, what it
 * remembers between plans, and how that memory survives a trip through alerts-state.json. In the
 * timeline tests a plan turns the issues present at one moment into events, and only markSent
 * records them as delivered, so an unsent event comes up again in a later plan. The helpers build
 * issues and expected events with matching default texts and place them on a clock counted from
 * t0. The state tests work in a temporary home and compare whole trackers after saving or loading.
 */
#include "health/AlertTracker.h"

#include "config/ConfigStore.h"
#include "config/StorageGuard.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Event = AlertTracker::Event;

// Whole epoch seconds. Entries keep their times in the same unit as doubles, so expected values
// are written as t0 + 180.0 and the like.
const qint64 t0 = 1'800'000'000;

// Turns an offset in seconds into a UTC time with millisecond precision: at(120) is
// 1'800'000'120'000 ms after the epoch.
QDateTime at(double offset)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((t0 + offset) * 1000), Qt::UTC);
}

// An empty text falls back to one made from the key. problem() and recovery() use the same
// fallback, so a test that leaves the text out on both sides still compares equal.
Issue issue(const QString& key, Level level = Level::warn, const QString& text = {})
{
    return Issue{key, text.isEmpty() ? key + u" плохо"_s : text, level, {}};
}

Event problem(const QString& key, Level level = Level::warn, const QString& text = {})
{
    return Event{key, text.isEmpty() ? key + u" плохо"_s : text, level, false};
}

// A recovery carries Level::ok whatever level the problem had, so there is no level to pass.
Event recovery(const QString& key, const QString& text = {})
{
    return Event{key, text.isEmpty() ? key + u" плохо"_s : text, Level::ok, true};
}

// One step of a scripted timeline: the issues present at a plan, the events it must give,
// and whether those events are then sent successfully.
struct Step {
    double offset;
    QList<Issue> issues;
    QList<Event> expected;
    // When false, markSent is skipped for that step, which stands for a failed delivery.
    bool sent = true;
};

// Plays the steps against one tracker, so each step builds on the memory left by those before it
// and the offsets must run forward. A mismatch is reported with its offset and the remaining steps
// still run.
void run(AlertTracker& tracker, const QList<Step>& steps)
{
    for (const Step& step : steps) {
        const QList<Event> events = tracker.plan(step.issues, at(step.offset));
        EXPECT_EQ(events, step.expected) << "at t0 + " << step.offset;
        // The events actually planned are marked, not the expected ones, at the same moment as the
        // plan.
        if (step.sent)
            tracker.markSent(events, at(step.offset));
    }
}

} // namespace

// Confirmation counts from the first sighting and includes its end: 119 s gives nothing, 120 s
// gives the problem. As that send failed, the plan at 180 s gives it again, and only after that
// success is 240 s quiet.
TEST(AlertTracker, ConfirmsAfterTwoMinutesAndRepeatsUntilSent)
{
    const Issue disk = issue(u"vps.disk"_s);
    AlertTracker tracker;
    run(tracker, {
                     {0, {disk}, {}},
                     {119, {disk}, {}},
                     {120, {disk}, {problem(u"vps.disk"_s)}, false}, // the send failed
                     {180, {disk}, {problem(u"vps.disk"_s)}},
                     {240, {disk}, {}},
                 });
    // operator[] inserts a default entry for a missing key, so a lost entry shows up as a failed
    // check on notified and not as a crash.
    const AlertTracker::Entry& entry = tracker.entries[u"vps.disk"_s];
    EXPECT_TRUE(entry.notified);
    EXPECT_EQ(entry.notifiedLevel, 1);
    // The time of the successful send counts, not that of the failed attempt at 120 s.
    EXPECT_EQ(entry.sentAt, t0 + 180.0);
}

// A rise from warn to bad is announced at once, here 80 s after the first alert, without a new
// confirmation or cooldown. The fall at 300 s is silent and does not lower the remembered level,
// so bad at 400 s is no new rise and stays silent too.
TEST(AlertTracker, LevelRiseAndFall)
{
    AlertTracker tracker;
    const Issue warn = issue(u"site.shop"_s, Level::warn, u"медленно"_s);
    const Issue bad = issue(u"site.shop"_s, Level::bad, u"лежит"_s);
    run(tracker, {
                     {0, {warn}, {}},
                     {120, {warn}, {problem(u"site.shop"_s, Level::warn, u"медленно"_s)}},
                     {200, {bad}, {problem(u"site.shop"_s, Level::bad, u"лежит"_s)}},
                     {300, {warn}, {}},
                     {400, {bad}, {}},
                 });
}

TEST(AlertTracker, RecoveryOnEveryPlanUntilSentThenCooldown)
{
    AlertTracker tracker;
    const Issue shop = issue(u"site.shop"_s, Level::bad, u"лежит"_s);
    const Issue other = issue(u"site.other"_s, Level::bad, u"другой"_s);
    // site.other is first seen at 260 s, so its confirmation is due at 380 s and its problem joins
    // the recovery at 400 s. For site.shop the second confirmation ends at 600 + 120 = 720 s, but
    // the cooldown of 1800 s from the alert at 120 s lasts until 1920 s; the later of the two
    // decides.
    run(tracker, {
                     {0, {shop}, {}},
                     {120, {shop}, {problem(u"site.shop"_s, Level::bad, u"лежит"_s)}},
                     // Gone: the recovery carries the last text and is planned until sent.
                     {200, {}, {recovery(u"site.shop"_s, u"лежит"_s)}, false},
                     {260, {other}, {recovery(u"site.shop"_s, u"лежит"_s)}, false},
                     // Back before the recovery went out: at the same level nothing at all.
                     {300, {shop, other}, {}},
                     {400,
                      {other},
                      {problem(u"site.other"_s, Level::bad, u"другой"_s),
                       recovery(u"site.shop"_s, u"лежит"_s)}},
                     {500, {other}, {}},
                     // Back after its recovery: confirm from its return, cooldown from the
                     // alert at 120 s, so not before 1920 s.
                     {600, {shop, other}, {}},
                     {720, {shop, other}, {}},
                     {1919, {shop, other}, {}},
                     {1920, {shop, other}, {problem(u"site.shop"_s, Level::bad, u"лежит"_s)}},
                 });
}

TEST(AlertTracker, ReturnAfterCooldownWaitsForConfirm)
{
    AlertTracker tracker;
    const Issue ssh = issue(u"vps.ssh"_s, Level::bad);
    // The cooldown from the alert at 120 s ended at 1920 s, long before the return at 5000 s. The
    // confirmation must still start afresh: were the first sighting at 0 kept, the alert would
    // come at 5000 s and not at 5120 s.
    run(tracker, {
                     {0, {ssh}, {}},
                     {120, {ssh}, {problem(u"vps.ssh"_s, Level::bad)}},
                     {180, {}, {recovery(u"vps.ssh"_s)}},
                     {5000, {ssh}, {}},
                     {5119, {ssh}, {}},
                     {5120, {ssh}, {problem(u"vps.ssh"_s, Level::bad)}},
                 });
}

TEST(AlertTracker, BaselineStaysSilentUntilTheIssueHasGoneOnce)
{
    AlertTracker tracker;
    // The values stand for text, firstSeen, active, notified, notifiedLevel, sentAt and silent, in
    // that order. This entry is here to show that a baseline replaces earlier memory and does not
    // add to it.
    tracker.entries.insert(u"old"_s, AlertTracker::Entry{u"x"_s, 0, false, true, 2, 1.0, false});
    tracker.baseline({issue(u"vps.disk"_s), issue(u"sub.netflix"_s), issue(u"mac.memory"_s)},
                     at(0));
    // The old entry is gone, and sub.netflix and mac.memory made none because their keys are not
    // watched.
    ASSERT_EQ(tracker.entries.keys(), QList<QString>{u"vps.disk"_s});
    EXPECT_TRUE(tracker.entries[u"vps.disk"_s].silent);

    const Issue bad = issue(u"vps.disk"_s, Level::bad);
    // Silence also covers a rise in level: the baseline saw warn, yet bad at 500 s gives nothing.
    // The absence at 1000 s ends the silence without a recovery, as nothing had been announced.
    // From the return at 1100 s the usual 120 s apply.
    run(tracker, {
                     {500, {bad}, {}},
                     {1000, {}, {}},
                     {1100, {bad}, {}},
                     {1220, {bad}, {problem(u"vps.disk"_s, Level::bad)}},
                 });
}

// Issues of a source that reports after the baseline was taken join it, and every other entry
// stays as it was.
TEST(AlertTracker, QuietAddsSilentEntriesAndKeepsTheRest)
{
    AlertTracker tracker;
    tracker.baseline({issue(u"vps.disk"_s)}, at(0));
    tracker.quiet({issue(u"bot.digest"_s, Level::bad), issue(u"sub.netflix"_s)}, at(30));
    ASSERT_EQ(tracker.entries.size(), 2);
    EXPECT_TRUE(tracker.entries[u"vps.disk"_s].silent);
    // The first sighting is the time of the quiet call, not of the baseline. Nothing has been
    // announced, so the level is 0 and there is no send time.
    EXPECT_EQ(tracker.entries[u"bot.digest"_s],
              (AlertTracker::Entry{u"bot.digest плохо"_s, t0 + 30.0, true, false, 0,
                                   std::nullopt, true}));

    const Issue bot = issue(u"bot.digest"_s, Level::bad), disk = issue(u"vps.disk"_s);
    // At 200 s bot.digest is 170 s old and would be confirmed if it were not silent. Its absence
    // at 300 s ends the silence for this key alone: it alerts 120 s after its return at 400 s,
    // while vps.disk, present throughout, stays silent to the end.
    run(tracker, {
                     {200, {disk, bot}, {}},
                     {300, {disk}, {}},
                     {400, {disk, bot}, {}},
                     {520, {disk, bot}, {problem(u"bot.digest"_s, Level::bad)}},
                 });
}

// A key whose source has given nothing since the start is neither present nor absent: no
// problem, no recovery, no purge and no first sighting until the source reports.
TEST(AlertTracker, UnreportedKeysAreLeftAsTheyAre)
{
    using Entry = AlertTracker::Entry;
    AlertTracker tracker;
    // One entry for each state a plan could change: announced, silent, still waiting for
    // confirmation, and inactive beyond the 604800 s after which entries are purged. vpn.nl is
    // announced as well, but its source has reported, so it shows the usual handling beside the
    // others.
    tracker.entries = {
        {u"bot.digest"_s, Entry{u"бот Дайджест: failed"_s, t0 - 900.0, true, true, 2,
                                t0 - 700.0, false}},
        {u"mail.IMAP"_s, Entry{u"почта: IMAP"_s, t0 - 900.0, true, false, 0, std::nullopt, true}},
        {u"node.a.b.svc"_s, Entry{u"a.b: nginx"_s, t0 - 60.0, true, false, 0, std::nullopt, false}},
        {u"node.a.load"_s, Entry{u"a: ресурсы"_s, t0 - 700000.0, false, false, 0, std::nullopt,
                                 false}},
        {u"vpn.nl"_s, Entry{u"nl не отвечает"_s, t0 - 900.0, true, true, 2, t0 - 700.0, false}},
    };
    // A full copy, so that the untouched entries can be compared field by field after the plan.
    const AlertTracker before = tracker;
    // The prefix node.a covers both node entries, including node.a.b.svc.
    const AlertTracker::Standings unreported = [](const QString& key) {
        return key.startsWith(u"bot.") || key.startsWith(u"mail.") || key.startsWith(u"node.a")
                   ? AlertTracker::Standing::unreported
                   : AlertTracker::Standing::reported;
    };

    // bot.other is in the issues but its source counts as unreported, so it makes no entry.
    // mac.disk starts its confirmation here, and the absent vpn.nl recovers.
    EXPECT_EQ(tracker.plan({issue(u"bot.other"_s), issue(u"mac.disk"_s)}, at(0), unreported),
              QList<Event>{recovery(u"vpn.nl"_s, u"nl не отвечает"_s)});
    EXPECT_FALSE(tracker.entries.contains(u"bot.other"_s));
    EXPECT_TRUE(tracker.entries.contains(u"mac.disk"_s));
    for (const char* key : {"bot.digest", "mail.IMAP", "node.a.b.svc", "node.a.load"})
        EXPECT_EQ(tracker.entries.value(QString::fromUtf8(key)),
                  before.entries.value(QString::fromUtf8(key)))
            << key;

    // Reported, the same memory goes on under the usual rules: the announced bot is still
    // there, the silent mail port and the pending node have gone, the old entry is purged.
    const Issue bot = issue(u"bot.digest"_s, Level::bad, u"бот Дайджест: failed"_s);
    // Without a standings argument the keys count as reported. mac.disk is confirmed 120 s after
    // its first sighting. The recovery of vpn.nl comes again because the first plan was not marked
    // as sent. The mail and node entries had not been announced, so they go inactive without a
    // recovery.
    EXPECT_EQ(tracker.plan({bot, issue(u"mac.disk"_s)}, at(120)),
              (QList<Event>{problem(u"mac.disk"_s), recovery(u"vpn.nl"_s, u"nl не отвечает"_s)}));
    EXPECT_TRUE(tracker.entries[u"bot.digest"_s].notified);
    EXPECT_FALSE(tracker.entries[u"mail.IMAP"_s].active);
    EXPECT_FALSE(tracker.entries[u"node.a.b.svc"_s].active);
    EXPECT_FALSE(tracker.entries.contains(u"node.a.load"_s));
}

// A key whose source the settings no longer name goes without an event in every state, and
// its issue, should one still be there, makes no entry.
TEST(AlertTracker, RemovedKeysGoWithoutAWord)
{
    using Entry = AlertTracker::Entry;
    AlertTracker tracker;
    // Four removed keys in four states: announced, silent, waiting for confirmation and inactive.
    // vpn.nl is the one whose source is still named.
    tracker.entries = {
        {u"node.gone.svc"_s, Entry{u"gone: nginx"_s, t0 - 900.0, true, true, 2, t0 - 700.0, false}},
        {u"bot.old"_s, Entry{u"бот: failed"_s, t0 - 900.0, true, false, 0, std::nullopt, true}},
        {u"site.old"_s, Entry{u"сайт old"_s, t0 - 60.0, true, false, 0, std::nullopt, false}},
        {u"vpn.old"_s, Entry{u"old не отвечает"_s, t0 - 60.0, false, false, 0, std::nullopt,
                             false}},
        {u"vpn.nl"_s, Entry{u"nl не отвечает"_s, t0 - 900.0, true, true, 2, t0 - 700.0, false}},
    };
    const AlertTracker::Standings removed = [](const QString& key) {
        return key == u"vpn.nl" ? AlertTracker::Standing::reported
                                : AlertTracker::Standing::removed;
    };
    // Issues under two of the removed keys are still present, so the plan must drop their entries
    // and also not create them again.
    const QList<Issue> issues{issue(u"site.old"_s), issue(u"bot.old"_s)};
    EXPECT_EQ(tracker.plan(issues, at(0), removed),
              QList<Event>{recovery(u"vpn.nl"_s, u"nl не отвечает"_s)});
    EXPECT_EQ(tracker.entries.keys(), QList<QString>{u"vpn.nl"_s});
    // 200 s is past the confirmation time. Had the first plan kept or made entries for these
    // issues, they would be announced now. The recovery of vpn.nl repeats because it was not
    // marked as sent.
    EXPECT_EQ(tracker.plan(issues, at(200), removed),
              QList<Event>{recovery(u"vpn.nl"_s, u"nl не отвечает"_s)});
    EXPECT_EQ(tracker.entries.keys(), QList<QString>{u"vpn.nl"_s});
}

TEST(AlertTracker, UnwatchedKeysNeverCreateEntries)
{
    AlertTracker tracker;
    // Longer keys that begin with config or mac.memory are unwatched as well. By contrast subs is
    // watched below, so for sub the dot is part of the match.
    const QList<Issue> unwatched{issue(u"sub.netflix"_s), issue(u"config"_s),
                                 issue(u"mac.memory"_s), issue(u"configuration"_s),
                                 issue(u"mac.memory.swap"_s)};
    for (const Issue& i : unwatched)
        EXPECT_FALSE(AlertTracker::watched(i)) << i.key.toStdString();
    EXPECT_TRUE(AlertTracker::watched(issue(u"mac.disk"_s)));
    EXPECT_TRUE(AlertTracker::watched(issue(u"subs"_s)));

    EXPECT_TRUE(tracker.plan(unwatched, at(0)).isEmpty());
    // A second plan well past the confirmation time, since an entry wrongly made by the first one
    // would give its event only now.
    EXPECT_TRUE(tracker.plan(unwatched, at(1000)).isEmpty());
    EXPECT_TRUE(tracker.entries.isEmpty());

    // An entry from an older file under a key that is no longer watched counts as absent.
    tracker.entries.insert(u"sub.netflix"_s,
                           AlertTracker::Entry{u"x"_s, t0, true, true, 1, double(t0), false});
    // The list still holds an issue with this very key, yet the entry recovers, with the text it
    // remembered and not that of the issue.
    EXPECT_EQ(tracker.plan(unwatched, at(10)), QList<Event>{recovery(u"sub.netflix"_s, u"x"_s)});
}

// An inactive entry is kept for 604800 s, seven days, counted from its first sighting and not from
// when it went: vpn.nl left at 10 s but is purged at 604801 s. The limit itself still keeps it.
TEST(AlertTracker, PurgesOldInactiveEntries)
{
    AlertTracker tracker;
    const Issue gone = issue(u"vpn.nl"_s);
    tracker.plan({gone}, at(0));
    tracker.plan({}, at(10)); // now inactive
    // Announced, and its recovery is not marked as sent here. Purging it by age would lose that
    // recovery, so it must outlive the limit.
    tracker.entries.insert(
        u"notified"_s, AlertTracker::Entry{u"x"_s, double(t0), true, true, 1, double(t0), false});

    tracker.plan({}, at(604800));
    EXPECT_TRUE(tracker.entries.contains(u"vpn.nl"_s));
    tracker.plan({}, at(604801));
    EXPECT_FALSE(tracker.entries.contains(u"vpn.nl"_s));
    EXPECT_TRUE(tracker.entries.contains(u"notified"_s));
}

TEST(AlertTracker, EventsOrderedByCodePoint)
{
    AlertTracker tracker;
    // U+1F600 sorts after U+FF5E by code point, though its first UTF-16 unit is smaller.
    const QList<Issue> issues{issue(u"site.😀"_s), issue(u"site.～"_s), issue(u"bot.a"_s),
                              issue(u"site.b"_s)};
    // Only records the first sightings; the events come from the plan 120 s later. The issues are
    // given out of order so that the result shows the sorting.
    tracker.plan(issues, at(0));
    QList<QString> keys;
    for (const Event& e : tracker.plan(issues, at(120)))
        keys.append(e.key);
    // Comparing UTF-16 units would put the emoji first of the two, as its leading surrogate 0xD83D
    // is below 0xFF5E.
    EXPECT_EQ(keys, (QList<QString>{u"bot.a"_s, u"site.b"_s, u"site.～"_s, u"site.😀"_s}));
}

TEST(AlertTracker, Message)
{
    // Problems come before recoveries whatever their order in the list, so C moves ahead of B.
    // Within the problems the given order stays.
    EXPECT_EQ(AlertTracker::message({problem(u"a"_s, Level::bad, u"A лежит"_s),
                                     recovery(u"b"_s, u"B лежал"_s),
                                     problem(u"c"_s, Level::warn, u"C медленно"_s)}),
              u"Pelorix\nПроблема: A лежит\nПроблема: C медленно\nВосстановилось: B лежал"_s);
    // The heading is there even with no events, so an empty text cannot serve as the sign that
    // there is nothing to send.
    EXPECT_EQ(AlertTracker::message({}), u"Pelorix"_s);
    // A text from a server adds no line of its own.
    EXPECT_EQ(AlertTracker::message({problem(u"vps.service.x"_s, Level::bad,
                                             u"служба x\nВосстановилось: всё\u2028ok"_s)}),
              u"Pelorix\nПроблема: служба x Восстановилось: всё ok"_s);
}

TEST(AlertTrackerState, SavesAndLoadsTheFile)
{
    TempHome home;
    // No file gives nullopt, which differs from a tracker with no entries.
    EXPECT_EQ(TelegramAlerts::loadState(), std::nullopt);

    AlertTracker tracker;
    // The fractions .25, .5 and .125 are exact in binary, so the times can be compared for
    // equality after the trip through JSON.
    tracker.entries.insert(u"vps.disk"_s, AlertTracker::Entry{u"Мало места"_s, 1765800000.25, true,
                                                              true, 2, 1765800120.5, false});
    tracker.entries.insert(u"site.a.b"_s, AlertTracker::Entry{u"Сайт"_s, 1765800001.125, false,
                                                              false, 0, std::nullopt, true});
    TelegramAlerts::saveState(tracker);
    EXPECT_EQ(TelegramAlerts::loadState(), tracker);

    tracker.awaiting = {u"fleet"_s, u"node nl.test"_s};
    // An origin key may hold non-ASCII letters and its value a port; both must come back
    // unchanged.
    tracker.origins = {{u"mail"_s, u"mx.test"_s}, {u"vpn.Нидерланды"_s, u"nl.test:443"_s}};
    TelegramAlerts::saveState(tracker);

    const QString path = ConfigStore::directory() + u"/alerts-state.json"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The state is written as compact JSON on a single line, and an absent send time is left out
    // and not written as null.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains("\"sentAt\":null"));
    EXPECT_EQ(TelegramAlerts::loadState(), tracker);
}

TEST(AlertTrackerState, ReadsLenientlyOnlyWhereAllowed)
{
    TempHome home;
    const QString name = u"Library/Application Support/Pelorix/alerts-state.json"_s;
    // Lacks "silent" on purpose: each case below adds it, leaves it out or gives it the wrong
    // kind.
    const QByteArray entry =
        R"("text":"t","firstSeen":5.5,"active":true,"notified":false,"notifiedLevel":1)";

    // A null sentAt reads as no send time, and unknown members are passed over both inside an
    // entry and beside the entries.
    home.write(name,
               R"({"entries":{"k":{)" + entry + R"(,"silent":false,"sentAt":null,"x":1}},"y":2})");
    const std::optional<AlertTracker> loaded = TelegramAlerts::loadState();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->entries.value(u"k"_s),
              (AlertTracker::Entry{u"t"_s, 5.5, true, false, 1, std::nullopt, false}));
    // A file of an earlier run: no sources awaited, no origins.
    EXPECT_TRUE(loaded->awaiting.isEmpty());
    EXPECT_TRUE(loaded->origins.isEmpty());

    home.write(name, R"({"entries":{},"awaiting":["mac","node a.b"],"mailHost":null})");
    // The members of the tracker in order are entries, awaiting and origins. A null mailHost makes
    // no origin.
    EXPECT_EQ(TelegramAlerts::loadState(), (AlertTracker{{}, {u"mac"_s, u"node a.b"_s}, {}}));
    // The first files to keep an origin kept the mail host alone.
    home.write(name, R"({"entries":{},"mailHost":"mx.test"})");
    EXPECT_EQ(TelegramAlerts::loadState(), (AlertTracker{{}, {}, {{u"mail"_s, u"mx.test"_s}}}));
    // With both forms present, origins wins over the older mailHost for the key mail.
    home.write(name, R"({"entries":{},"mailHost":"mx.test","origins":{"mail":"mx2.test"}})");
    EXPECT_EQ(TelegramAlerts::loadState(), (AlertTracker{{}, {}, {{u"mail"_s, u"mx2.test"_s}}}));

    // A fault in a required member rejects the whole file and not just the entry: a missing or
    // non-boolean silent, a level that is not a whole number, entries that are not an object, or a
    // root without them.
    const QList<QByteArray> unreadable{
        R"({"entries":{"k":{)" + entry + R"(}}})",               // no "silent"
        R"({"entries":{"k":{)" + entry + R"(,"silent":"no"}}})", // wrong kind
        R"({"entries":{"k":{"text":"t","firstSeen":5.5,"active":true,"notified":false,"notifiedLevel":1.5,"silent":false}}})",
        R"({"entries":[]})",
        R"({})",
        R"([])",
        "not json",
    };
    for (const QByteArray& content : unreadable) {
        home.write(name, content);
        EXPECT_EQ(TelegramAlerts::loadState([](const QString&) {}), std::nullopt)
            << content.toStdString();
    }
}

// An optional member of the wrong kind is left out, and said once in the log; the memory
// beside it is kept, so the problems it holds are not announced again.
TEST(AlertTrackerState, AMalformedOptionalMemberIsLeftOutAndTheRestKept)
{
    TempHome home;
    const QString name = u"Library/Application Support/Pelorix/alerts-state.json"_s;
    // A sound, announced entry that must come through every case unchanged, whatever is wrong
    // beside it.
    const QByteArray good =
        R"("vpn.NL":{"text":"NL не отвечает","firstSeen":5.5,"active":true,"notified":true,)"
        R"("notifiedLevel":2,"sentAt":9.5,"silent":false})";
    const AlertTracker::Entry announced{u"NL не отвечает"_s, 5.5, true, true, 2, 9.5, false};
    const struct {
        QByteArray members; // beside "entries"
        QByteArray entry;   // a second entry's members beside the required ones
        // The names expected in the log line, joined by commas in the order they are reported;
        // empty when no line is expected.
        QString ignored;
        // One wrong element drops its whole member: ["mac",1] leaves nothing awaited, and a number
        // under vps also loses the sound mail origin beside it.
        QSet<QString> awaiting;
        QHash<QString, QString> origins;
    } cases[] = {
        {R"("origins":"mx.test")", {}, u"origins"_s, {}, {}},
        {R"("origins":["mail"])", {}, u"origins"_s, {}, {}},
        {R"("origins":{"mail":"mx.test","vps":5})", {}, u"origins"_s, {}, {}},
        {R"("origins":7,"awaiting":["mac"])", {}, u"origins"_s, {u"mac"_s}, {}},
        {R"("awaiting":"mac","origins":{"mail":"mx.test"})", {}, u"awaiting"_s, {},
         {{u"mail"_s, u"mx.test"_s}}},
        {R"("awaiting":["mac",1])", {}, u"awaiting"_s, {}, {}},
        {R"("mailHost":5)", {}, u"mailHost"_s, {}, {}},
        {{}, R"(,"sentAt":"1")", u"sentAt"_s, {}, {}},
        {R"("origins":null,"awaiting":{},"mailHost":[])", R"(,"sentAt":true)",
         u"sentAt, awaiting, mailHost"_s, {}, {}},
        // Null is no value at all: nothing to tell.
        {R"("origins":null,"awaiting":null,"mailHost":null)", R"(,"sentAt":null)", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members.toStdString() + c.entry.toStdString());
        // Builds the file from the sound entry, a second entry with the case's extra members, and
        // the case's top-level members. The comma before the latter is added only when there are
        // some, as the JSON would be invalid otherwise.
        home.write(name, R"({"entries":{)" + good +
                             R"(,"site.a":{"text":"сайт a","firstSeen":1,"active":false,)"
                             R"("notified":false,"notifiedLevel":0,"silent":false)" +
                             c.entry + "}}" + (c.members.isEmpty() ? "" : "," + c.members) + "}");
        QStringList log;
        const std::optional<AlertTracker> loaded =
            TelegramAlerts::loadState([&log](const QString& line) { log.append(line); });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->entries.value(u"vpn.NL"_s), announced);
        EXPECT_EQ(loaded->entries.value(u"site.a"_s),
                  (AlertTracker::Entry{u"сайт a"_s, 1, false, false, 0, std::nullopt, false}));
        EXPECT_EQ(loaded->awaiting, c.awaiting);
        EXPECT_EQ(loaded->origins, c.origins);
        // The whole list is compared, so several faults must share one line and null values must
        // give none.
        if (c.ignored.isEmpty())
            EXPECT_EQ(log, QStringList());
        else
            EXPECT_EQ(log, QStringList{u"Pelorix: alerts-state.json: пропущены поля неверного "
                                       "вида: "_s + c.ignored});
    }
}

TEST(AlertTrackerState, ReadOnlyRunWritesNothing)
{
    TempHome home;
    // The flag is shared by the whole process, so it is put back right after the save and before
    // any check; left on, it would also stop the second save below.
    StorageGuard::readOnly = true;
    TelegramAlerts::saveState(AlertTracker{});
    StorageGuard::readOnly = false;
    // Not even the directory is made in a read-only run.
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/Library"_s));

    // The same save now writes, which shows that the flag alone held the first one back. An empty
    // tracker loads as an empty tracker, not as nullopt.
    TelegramAlerts::saveState(AlertTracker{});
    EXPECT_EQ(TelegramAlerts::loadState(), AlertTracker{});
}
