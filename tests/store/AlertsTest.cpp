/*
 * Tests how a Store turns problems into Telegram messages and what it remembers about them between
 * runs. The tests feed readings in through the Store's apply and merge calls, move the fixture's
 * clock and call sendAlerts(); a problem is noted at first sight, sent on a later run once it has
 * lasted, and marked as announced when the send succeeds. A captured send stays open until the
 * test answers it, so a test can act while a message is out. The later tests check which reading
 * each alert key depends on, what happens to keys after a settings change, and the road through
 * the real client to a local server.
 */
#include "StoreFixture.h"

#include "config/TelegramAlerts.h"
#include "support/HttpServer.h"

#include <QNetworkProxy>

using namespace Qt::StringLiterals;

namespace {

// Telegram sends that wait until the test answers them.
struct Outbox {
    // Texts stay here after they are answered, so their count is the number of sends since the
    // last rebuild(), while pending shrinks with each answer.
    QStringList texts;
    QList<std::shared_ptr<QPromise<TelegramSendResult>>> pending;

    // Completes the oldest unanswered send, so answers go out in the order of the sends. With
    // nothing pending the assertion ends this helper but not the calling test, whose own checks
    // then go on.
    void answer(const TelegramSendResult& result)
    {
        ASSERT_FALSE(pending.isEmpty());
        const auto promise = pending.takeFirst();
        promise->addResult(result);
        promise->finish();
    }
};

// Fixture whose Store has Telegram configured, alerts switched on and sends captured in the
// outbox. Time and the saved memory belong to the fixture's world, so a test decides both when a
// problem is old enough and what a restarted Store remembers.
class AlertsTest : public StoreTest {
protected:
    // The settings must be written before rebuild(), which asserts that the new Store has Telegram
    // configured.
    void SetUp() override
    {
        StoreTest::SetUp();
        writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}");
        rebuild();
    }
    // A Store with alerts switched on, an empty outbox and the given saved memory.
    void rebuild(const std::optional<AlertTracker>& memory = std::nullopt)
    {
        // The old Store goes before its sends are cancelled and the outbox is emptied, so no Store
        // is left for a cancelled send to report to.
        store.reset();
        dropPending();
        outbox = {};
        {
            // The counter and the saved memory are shared with the Store's services and are
            // touched under this lock. The block ends before the new Store is built, so
            // construction does not run with the lock held.
            std::lock_guard hold(world.lock);
            world.alertSaves = 0;
            world.savedAlerts = memory;
        }
        // The preference is set directly, before construction. Calling setTelegramAlerts(true)
        // would take a baseline that marks the present problems as silent, and the tests that
        // expect a message would get none.
        defaults->setValue(u"telegramAlerts"_s, true);
        Store::Services s = services();
        // Stands in for the network: it notes the text and hands back a started future with no
        // result. The shared promise stays in the outbox so that answer() can complete that future
        // later.
        s.telegram = [this](const QString& text) {
            outbox.texts.append(text);
            auto promise = std::make_shared<QPromise<TelegramSendResult>>();
            promise->start();
            outbox.pending.append(promise);
            return promise->future();
        };
        store = std::make_unique<Store>(std::move(s));
        ASSERT_TRUE(store->hasTelegram());
        ASSERT_TRUE(store->telegramAlerts());
    }
    void TearDown() override
    {
        // The Store is destroyed before the open sends are closed, and both before the base
        // fixture takes down the world and the preferences they use.
        store.reset();
        dropPending();
        StoreTest::TearDown();
    }
    // Sends the test left unanswered are called off.
    void dropPending()
    {
        // Cancelling leaves the future without a result, and finishing it afterwards lets whatever
        // waits on it end.
        for (const auto& promise : outbox.pending) {
            promise->future().cancel();
            promise->finish();
        }
        outbox.pending.clear();
    }

    // A remote refresh's end: the VPN target fails or answers, then the alert road.
    QFuture<void> remoteEnds(bool targetDown)
    {
        // The last field is whether the target answers, hence the negation. The returned future is
        // finished at once when the run sends nothing, and otherwise finishes after the test has
        // answered the message.
        store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, !targetDown}});
        return store->sendAlerts();
    }
    int saves()
    {
        // Counts writes of the alert memory since the last rebuild(). Tests compare it to prove
        // that a run touched the memory, or that it left it alone.
        std::lock_guard hold(world.lock);
        return world.alertSaves;
    }
    std::optional<AlertTracker> saved()
    {
        std::lock_guard hold(world.lock);
        return world.savedAlerts;
    }
    bool announced(const QString& key) const
    {
        // False as well for a key that has no entry, since value() then gives a default entry.
        // Tests that need the entry to exist check contains() separately.
        return store->tracker() && store->tracker()->entries.value(key).notified;
    }

    Outbox outbox;
};

// The alert key of the target that remoteEnds() reports: "vpn." followed by the target's name.
const QString down = u"vpn.Нидерланды"_s;

} // namespace

// Follows one problem through its life: noted, due after the clock has moved by 121, sent,
// confirmed and then left alone.
TEST_F(AlertsTest, AProblemIsSentOnceConfirmedAndRemembered)
{
    // First sight: nothing is due yet, and the memory is still saved.
    EXPECT_TRUE(remoteEnds(true).isFinished());
    EXPECT_TRUE(outbox.texts.isEmpty());
    EXPECT_EQ(saves(), 1);
    ASSERT_TRUE(store->tracker());
    EXPECT_TRUE(store->tracker()->entries.contains(down));
    EXPECT_EQ(saved(), store->tracker());

    world.advance(121);
    QFuture<void> run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 1);
    EXPECT_TRUE(outbox.texts[0].startsWith(u"Pelorix\n"));
    EXPECT_TRUE(outbox.texts[0].contains(u"Нидерланды не отвечает"));
    // While the message is out the Store is busy and the run's future stays open. The entry
    // becomes announced after the answer, not when the text is handed over.
    EXPECT_TRUE(store->alertBusy());
    EXPECT_FALSE(run.isFinished());
    // A second run while the message is out returns at once.
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(outbox.texts.size(), 1);

    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->alertBusy());
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(announced(down));
    // One save for the first sight and one for the run that sent. The overlapping sendAlerts()
    // above added none.
    EXPECT_EQ(saves(), 2);
    EXPECT_EQ(saved(), store->tracker());

    // Nothing new: each run saves and sends nothing.
    world.advance(60);
    EXPECT_TRUE(remoteEnds(true).isFinished());
    EXPECT_EQ(outbox.texts.size(), 1);
    EXPECT_EQ(saves(), 3);
}

// A server error must not lose the problem: the entry stays, not announced, and the failure text
// is kept for display.
TEST_F(AlertsTest, AFailedSendKeepsTheProblemUnannounced)
{
    remoteEnds(true);
    world.advance(121);
    QFuture<void> run = remoteEnds(true);
    outbox.answer(TelegramSendResult::http(500));
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_EQ(store->telegramFailure(), u"ошибка Telegram (HTTP 500)");
    EXPECT_FALSE(announced(down));
    EXPECT_TRUE(store->tracker()->entries.contains(down));
    // The failed run still saves its memory, so the count is the same as after a successful send.
    EXPECT_EQ(saves(), 2);

    // Planned again on the next run; a good send clears the failure.
    world.advance(60);
    // The clock moved by just 60 since the failed attempt, yet the message goes out again: the
    // entry kept its age, so the problem does not have to last anew.
    run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 2);
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(announced(down));
}

// A result that arrives after the switch was used belongs to a state that is gone. It must neither
// show a failure, nor mark the problem announced, nor overwrite the baseline taken when alerts
// came back on.
TEST_F(AlertsTest, TheSwitchUsedDuringASendDropsItsResult)
{
    // Off alone is tried with a failure, which must not reappear after the switch cleared it. Off
    // and on again is tried with both outcomes, as a success could wrongly mark the new silent
    // entry as announced.
    const struct {
        bool offThenOn;
        TelegramSendResult result;
    } cases[] = {{false, TelegramSendResult::http(403)}, {true, TelegramSendResult::sent()},
                 {true, TelegramSendResult::http(403)}};
    for (const auto& c : cases) {
        rebuild();
        // The first report of the backups would change the baseline on its own.
        ASSERT_TRUE(waitFor([this] { return !store->localBackups().isEmpty(); }));
        remoteEnds(true);
        world.advance(121);
        QFuture<void> run = remoteEnds(true);
        ASSERT_EQ(outbox.texts.size(), 1);
        // Taken while the message is out, so the difference at the end holds the saves made by the
        // switch and by the late answer together.
        const int savesBefore = saves();

        store->setTelegramAlerts(false);
        EXPECT_FALSE(store->telegramAlerts());
        EXPECT_EQ(defaults->value(u"telegramAlerts"_s).toBool(), false);
        std::optional<AlertTracker> baseline;
        if (c.offThenOn) {
            store->setTelegramAlerts(true);
            // Switching on takes a new baseline in which the problem still present is silent, and
            // saves it straight away.
            baseline = store->tracker();
            ASSERT_TRUE(baseline);
            EXPECT_TRUE(baseline->entries.value(down).silent);
            EXPECT_EQ(saved(), baseline);
        }
        outbox.answer(c.result);
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
        EXPECT_FALSE(store->alertBusy());
        EXPECT_FALSE(store->telegramFailure()) << c.offThenOn;
        EXPECT_FALSE(announced(down)) << c.offThenOn;
        // The one extra save is the baseline's, made when alerts came back on. The late answer
        // adds nothing in either case.
        EXPECT_EQ(saves(), savesBefore + (c.offThenOn ? 1 : 0));
        if (c.offThenOn) {
            EXPECT_EQ(store->tracker(), baseline);
        }
    }
}

// Takes away one condition at a time: a finished remote refresh, the switch, writable storage and
// the Telegram settings. Each time sendAlerts() must end at once without saving or sending, so the
// save count is the main witness.
TEST_F(AlertsTest, NothingRunsWithoutEverythingInPlace)
{
    // Before the first remote refresh has ended.
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), 0);

    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->setTelegramAlerts(false);
    const int afterSwitch = saves();
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), afterSwitch);
    store->setTelegramAlerts(true);

    // This flag is shared by the whole process, so it has to be put back below or later tests
    // would run read-only. The checks in between are EXPECTs, which let the test go on to that
    // line when they fail.
    StorageGuard::readOnly = true;
    const int before = saves();
    EXPECT_TRUE(store->sendAlerts().isFinished());
    // Switching on would normally save a baseline; with read-only storage the count must stay
    // where it was.
    store->setTelegramAlerts(true);
    EXPECT_EQ(saves(), before);
    StorageGuard::readOnly = false;

    // Settings without a telegram section, taken up by the running Store through reloadConfig()
    // rather than by a rebuild.
    writeConfig();
    store->reloadConfig();
    EXPECT_FALSE(store->hasTelegram());
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), before);
    EXPECT_TRUE(outbox.texts.isEmpty());
}

TEST_F(AlertsTest, SwitchingOnSilencesWhatIsThereAndOffClearsTheFailure)
{
    // The problem is on the Store before any alert run has seen it, so the baseline below has to
    // come from the present state and not from an earlier memory.
    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->sendTestMessage();
    outbox.answer(TelegramSendResult::noToken());
    ASSERT_TRUE(waitFor([&] { return store->telegramFailure().has_value(); }));
    EXPECT_EQ(store->telegramFailure(), u"в .env нет BOT_TOKEN");

    // Alerts are already on here, and the call still takes a baseline. The problem enters it as
    // silent.
    store->setTelegramAlerts(true);
    EXPECT_EQ(store->telegramFailure(), u"в .env нет BOT_TOKEN"); // switching on keeps it
    EXPECT_TRUE(store->tracker()->entries.value(down).silent);
    const std::optional<AlertTracker> baseline = store->tracker();
    store->setTelegramAlerts(false);
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_EQ(store->tracker(), baseline); // switching off leaves the memory alone

    // A silent problem is never announced while it stays.
    store->setTelegramAlerts(true);
    // Each step is longer than the 121 after which an ordinary problem is sent, so it is the
    // silent mark, and not its age, that holds the message back.
    for (int i = 0; i < 3; ++i) {
        world.advance(200);
        remoteEnds(true);
    }
    EXPECT_TRUE(outbox.texts.size() == 1); // only the test message
}

// The test message goes out with the switch off and before any remote refresh has ended. It shares
// the failure text with real alerts, so a good test also clears an earlier failure, but it leaves
// the alert memory unsaved.
TEST_F(AlertsTest, TestMessageIgnoresTheSwitchAndReportsItsOutcome)
{
    store->setTelegramAlerts(false);
    QFuture<void> test = store->sendTestMessage();
    ASSERT_EQ(outbox.texts, QStringList{u"Pelorix\nТестовое сообщение: уведомления работают."_s});
    outbox.answer(TelegramSendResult::notConfigured());
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }));
    EXPECT_EQ(store->telegramFailure(), u"не настроено (раздел telegram в config.json)");
    test = store->sendTestMessage();
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_EQ(saves(), 0);
}

TEST_F(AlertsTest, TheRemoteRefreshWaitsForItsAlertSend)
{
    // A first sight ahead of the refresh. Without it the refresh's own alert run would be the
    // first to see the problem, would send nothing, and the wait for a pending send would fail.
    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->sendAlerts();
    world.advance(121);
    world.vps = std::unexpected(RemoteCollector::VPSError::ssh);
    QFuture<void> run = store->refreshRemote();
    ASSERT_TRUE(waitFor([&] { return !outbox.pending.isEmpty(); }));
    settle();
    // The message is out but unanswered, so both the busy flag and the refresh's future must still
    // hold.
    EXPECT_TRUE(store->remoteBusy());
    EXPECT_FALSE(run.isFinished());
    EXPECT_TRUE(outbox.texts[0].contains(u"Нидерланды не отвечает"));
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->remoteBusy());
}

// A restart keeps each key's memory until the key's own source has reported: the first alert
// roads, which end before the slower reads are back, tell no recovery of theirs.
TEST_F(AlertsTest, EveryKeyWaitsForItsOwnSource)
{
    // The settings name the mail host, the bot and the node whose keys are put in the memory
    // below; a key that the settings do not name would be dropped without a recovery and the steps
    // would miss it.
    writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}, \"mail_host\": \"mx.test\", "
                "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}, "
                "\"nodes\": {\"nl.test\": [\"nginx\"]}");
    const QDateTime now = world.now();
    // An hour ago, in seconds since the epoch. The entries are thus old and already announced, and
    // each one's text is its own key, which lets the steps below read the recovered keys straight
    // from the message.
    const double then = double(now.toSecsSinceEpoch() - 3600);
    AlertTracker announced;
    for (const char* key : {"mac.disk", "vps.service.nginx", "bot.digest", "mail.IMAP",
                            "node.nl.test.svc", "backup.tm", "script.x", "vpn.Нидерланды"})
        announced.entries.insert(QString::fromUtf8(key),
                                 {QString::fromUtf8(key), then, true, true, 2, then, false});
    // The backups read that the construction starts waits for its step.
    ASSERT_TRUE(waitFor([this] { return world.count(u"tm"_s) == 1; }));
    // The first "tm" read belongs to the Store that SetUp built, and the wait above makes sure it
    // has been counted. The second is then the one started by rebuild() below, and it is held
    // until its step opens the gate.
    const OpenAtEnd backups{world.hold(u"tm"_s, 2)};
    rebuild(announced);

    // A completed fleet read that has the node but neither mail nor bots. It may settle the node's
    // key alone, which is why the full read is a separate, later step.
    FleetSnapshot nodeOnly(now);
    nodeOnly.loaded = true;
    nodeOnly.nodes.insert(u"nl.test"_s, NodeState{u"nl.test"_s, 1, 1, 1, {}});
    FleetSnapshot full = nodeOnly;
    full.bots = {{u"Дайджест"_s, u"digest"_s, true, u"active"_s, std::nullopt}};
    full.mail = MailState{u"mx.test"_s, 200,
                          {{u"HTTPS"_s, true}, {u"SMTP"_s, true}, {u"SMTP 587"_s, true},
                           {u"IMAP"_s, true}},
                          std::nullopt};
    VPSInfo vps;
    vps.generatedAt = now;
    // Widened before the shift: 100 << 30 does not fit in an int, while this gives 100 GiB.
    vps.diskTotal = quint64(100) << 30;

    // The steps build on each other in one Store, so their order matters: each adds one source,
    // and the keys listed are those that this source alone was still holding back. A failed VPS
    // read comes first, and vps.service.nginx must wait for the real snapshot at the end.
    const struct {
        const char* source;
        std::function<void()> report;
        QStringList recovered;
    } steps[] = {
        {"the remote refresh, the VPS down",
         [&] { store->applyVPS(std::unexpected(RemoteCollector::VPSError::ssh)); },
         {u"vpn.Нидерланды"_s}},
        {"a Mac sample", [&] { store->applyMac(MacSnapshot()); }, {u"mac.disk"_s}},
        {"the local backups",
         [&] {
             // The held read now goes through, and waiting for its result puts the backups in the
             // Store before the alert run looks.
             backups.gate->open();
             ASSERT_TRUE(waitFor([this] { return !store->localBackups().isEmpty(); }));
         },
         {u"backup.tm"_s}},
        {"the extras", [&] { store->applyExtras(ModuleExtras()); }, {u"script.x"_s}},
        {"a fleet read that the VPS missed", [&] { store->mergeFleet(nodeOnly); },
         {u"node.nl.test.svc"_s}},
        {"a fleet read with mail and bots", [&] { store->mergeFleet(full); },
         {u"bot.digest"_s, u"mail.IMAP"_s}},
        {"a VPS snapshot", [&] { store->applyVPS(vps); }, {u"vps.service.nginx"_s}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.source);
        step.report();
        // Tells a message of this step from those before it. If the step sends nothing, the
        // recovered list stays empty and the comparison below fails.
        const qsizetype before = outbox.texts.size();
        QFuture<void> run = remoteEnds(false);
        QStringList recovered;
        if (outbox.texts.size() > before) {
            // The prefix "Восстановилось: " is 16 characters long, so mid(16) leaves the entry's
            // text, which here is the key. Apart from the heading, a line of another kind fails
            // the test.
            for (const QString& line : outbox.texts.last().split(u'\n'))
                if (line.startsWith(u"Восстановилось: "))
                    recovered.append(line.mid(16));
                else
                    EXPECT_EQ(line, u"Pelorix"_s);
            outbox.answer(TelegramSendResult::sent());
        }
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
        EXPECT_EQ(recovered, step.recovered);
    }
}

// Alerts switched on before the fleet's first read: the issues that read brings join the
// baseline, also when it comes back while a message is out.
TEST_F(AlertsTest, ABaselineTakenEarlyTakesInWhatTheFleetFirstBrings)
{
    // The bot has to be in the settings, as its key is to be kept in the memory once the fleet has
    // reported it.
    writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}, "
                "\"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}]}");
    rebuild();
    // Ends a remote refresh with nothing wrong. The baseline taken next is therefore empty of the
    // VPN problem, which comes afterwards and is announced as usual.
    remoteEnds(false);
    store->setTelegramAlerts(true);
    remoteEnds(true);
    world.advance(121);
    QFuture<void> run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 1);

    FleetSnapshot read(world.now());
    read.loaded = true;
    read.bots = {{u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt}};
    // The fleet's first read arrives while the VPN message is unanswered. The answer must then
    // mark the VPN entry as announced without losing the bot's silent entry, and the saved memory
    // must hold both.
    store->mergeFleet(read);
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_TRUE(announced(down));
    EXPECT_TRUE(store->tracker()->entries.value(u"bot.digest"_s).silent);
    EXPECT_EQ(saved(), store->tracker());
    world.advance(300);
    remoteEnds(true);
    EXPECT_EQ(outbox.texts.size(), 1);

    // Once it has gone, its return is announced as ever.
    read.bots[0] = {u"Дайджест"_s, u"digest"_s, true, u"active"_s, std::nullopt};
    // The bot is back, which ends its silent entry. No recovery is told for a problem that was not
    // announced; the total of two messages further down would be three otherwise.
    store->mergeFleet(read);
    remoteEnds(true);
    // Failing again makes a new entry that is no longer silent: it is seen first, then sent after
    // the clock has moved by 121.
    read.bots[0] = {u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt};
    store->mergeFleet(read);
    remoteEnds(true);
    world.advance(121);
    run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 2);
    EXPECT_EQ(outbox.texts[1], u"Pelorix\nПроблема: бот Дайджест: failed"_s);
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
}

// A key whose thing the settings no longer name goes from the memory without a recovery, and
// the thing under its new name starts fresh. The announced Финляндия, still configured and no
// longer failing, shows that recoveries do get through.
TEST_F(AlertsTest, WhatLeftTheSettingsGoesWithoutARecovery)
{
    // Makes a report that builds its read when called, because each case reports twice and the
    // second read needs the later time. The change is copied into the result, as the argument may
    // be a temporary that is gone by then.
    const auto fleetWith = [this](const std::function<void(FleetSnapshot&)>& change) {
        return [this, change] {
            FleetSnapshot read(world.now());
            read.loaded = true;
            change(read);
            store->mergeFleet(read);
        };
    };
    // SMTP answers and IMAP does not, so the host given here has a mail.IMAP problem of its own
    // under the same key as the old host's.
    const auto mail = [](const QString& host) {
        return MailState{host, 200, {{u"SMTP"_s, true}, {u"IMAP"_s, false}}, std::nullopt};
    };
    // A VPS read with nothing wrong, of whichever host the settings name.
    const auto vpsFine = [this] {
        VPSInfo info;
        info.name = u"Главный"_s;
        info.generatedAt = world.now();
        info.diskTotal = quint64(100) << 30;
        store->applyVPS(info);
    };
    // The Vault copy is fine, which would read as a recovery of the remembered failure if the
    // memory did not tell the old job from the new.
    const auto vaultFine = [this] {
        store->applyBackups({{u"backup.vault"_s, u"Vault"_s, world.now(), Level::ok, u"ok"_s}});
    };
    // The log is the one in the remembered source and the unit alone differs, which must be enough
    // to make it another job.
    const QByteArray vaultJob = "\"vault\": {\"log\": \"~/vault.log\", \"agent\": \"vault-2.service\"}";
    // Each case pairs settings already changed with a memory from before the change. The announced
    // key is the one that must go quietly, and report supplies the reading under the new settings,
    // which could be mistaken for its recovery.
    const struct {
        const char* change;
        QByteArray settings;
        QByteArray sites;
        QString announced;
        std::function<void()> report;
        bool targetDown;
        QString fresh; // the problem under the new name, when there is one
        // What the memory's source was read from, when not what the settings name now.
        std::pair<QString, QString> was = {};
    } cases[] = {
        {"a node taken out", "\"nodes\": {}", "[\"a.test\"]", u"node.old.test.svc"_s,
         fleetWith([](FleetSnapshot&) {}), false, {}},
        {"a node renamed", "\"nodes\": {\"nl.test\": [\"nginx\"]}", "[\"a.test\"]",
         u"node.old.test.svc"_s,
         fleetWith([](FleetSnapshot& f) {
             f.nodes.insert(u"nl.test"_s, NodeState{u"nl.test"_s, 1, 1, 1, {u"nginx"_s}});
         }),
         false, u"Нидерланды: не работает nginx"_s},
        {"a bot renamed",
         "\"bots\": {\"units\": [{\"unit\": \"digest-2\", \"name\": \"Дайджест\"}]}",
         "[\"a.test\"]", u"bot.digest"_s,
         fleetWith([](FleetSnapshot& f) {
             f.bots = {{u"Дайджест"_s, u"digest-2"_s, false, u"failed"_s, std::nullopt}};
         }),
         false, u"бот Дайджест: failed"_s},
        {"a site taken out", {}, "[\"a.test\"]", u"site.b.test"_s, [] {}, false, {}},
        {"a VPN target renamed", {}, "[\"a.test\"]", u"vpn.Голландия"_s, [] {}, true,
         u"Нидерланды не отвечает"_s},
        {"the mail host taken out", {}, "[\"a.test\"]", u"mail.IMAP"_s, [] {}, false, {}},
        {"the Vault job taken out", {}, "[\"a.test\"]", u"backup.vault"_s, [] {}, false, {}},
        {"the mail host changed", "\"mail_host\": \"mx2.test\"", "[\"a.test\"]", u"mail.IMAP"_s,
         fleetWith([mail](FleetSnapshot& f) { f.mail = mail(u"mx2.test"_s); }), false,
         u"почта: IMAP не отвечает"_s},
        // The old host's failed service and the old job's failure are not the new ones' to
        // recover from.
        {"the VPS's host changed", {}, "[\"a.test\"]", u"vps.service.nginx"_s, vpsFine, false, {},
         {u"vps"_s, u"old.test"_s}},
        {"the Vault job's unit changed", vaultJob, "[\"a.test\"]", u"backup.vault"_s, vaultFine,
         false, {}, {u"vault"_s, u"vault-backup.service ~/vault.log"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The case's settings follow the telegram section after a comma, and none is added when
        // there are none, which keeps the JSON valid.
        writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}" +
                        (c.settings.isEmpty() ? QByteArray() : ", " + c.settings),
                    c.sites);
        const double then = double(world.now().toSecsSinceEpoch() - 3600);
        AlertTracker memory;
        // The lost key and the control key get equal entries, so the difference in what happens to
        // them comes from the settings or the source and not from their age or state.
        for (const QString& key : {c.announced, u"vpn.Финляндия"_s})
            memory.entries.insert(key, {key + u" не в порядке"_s, then, true, true, 2, then, false});
        // The remembered mail reading came from mx.test in all cases. With mx2.test configured,
        // the key mail.IMAP is the same but its source is not.
        memory.origins.insert(u"mail"_s, u"mx.test"_s);
        if (!c.was.first.isEmpty())
            memory.origins.insert(c.was.first, c.was.second);
        rebuild(memory);

        c.report();
        QFuture<void> run = remoteEnds(c.targetDown);
        ASSERT_EQ(outbox.texts.size(), 1);
        // Compared as a whole: a recovery of the lost key would add a line to this same message,
        // which a check of the message count would not notice.
        EXPECT_EQ(outbox.texts[0], u"Pelorix\nВосстановилось: vpn.Финляндия не в порядке"_s);
        outbox.answer(TelegramSendResult::sent());
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
        // Gone, or under the same key a new host's problem seen for the first time.
        const QHash<QString, AlertTracker::Entry> kept = saved()->entries;
        // The remembered entry was an hour old, so a first sight equal to the present time proves
        // that the entry was made anew and not carried over.
        EXPECT_TRUE(!kept.contains(c.announced) ||
                    kept[c.announced].firstSeen == double(world.now().toSecsSinceEpoch()));

        // The second report and run let a problem under the new name become due. Where the case
        // has none, the count must stay at the one recovery.
        world.advance(121);
        c.report();
        run = remoteEnds(c.targetDown);
        if (c.fresh.isEmpty()) {
            EXPECT_EQ(outbox.texts.size(), 1);
        } else {
            ASSERT_EQ(outbox.texts.size(), 2);
            EXPECT_EQ(outbox.texts[1], u"Pelorix\nПроблема: "_s + c.fresh);
            outbox.answer(TelegramSendResult::sent());
        }
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    }
}

// A node that stops answering keeps its last reading on screen, and to the alert memory that
// held reading is still the node's report: a problem it shows is announced once it has
// lasted, and is not told recovered while the node stays silent.
TEST_F(AlertsTest, ANodesHeldReadingCountsAsItsReport)
{
    writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}, \"nodes\": {\"n1.test\": "
                "[\"nginx\"]}");
    rebuild();
    const auto fleetRead = [this](bool answers) {
        FleetSnapshot read(world.now());
        read.loaded = true;
        // A silent node is one missing from a read that did complete, not one that is present with
        // zeros.
        if (answers)
            read.nodes.insert(u"n1.test"_s, NodeState{u"n1.test"_s, 0, 10, 10, {u"nginx"_s}});
        store->mergeFleet(read);
    };
    fleetRead(true);
    EXPECT_TRUE(remoteEnds(false).isFinished());
    EXPECT_TRUE(outbox.texts.isEmpty());

    fleetRead(false);
    // Makes sure the reading is being held, since the message below is meant to come from it and
    // not from a new answer.
    ASSERT_EQ(store->staleNodes(), QSet<QString>{u"n1.test"_s});
    world.advance(121);
    QFuture<void> run = remoteEnds(false);
    ASSERT_EQ(outbox.texts.size(), 1);
    EXPECT_EQ(outbox.texts[0], u"Pelorix\nПроблема: n1.test: не работает nginx"_s);
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));

    fleetRead(false);
    // A long silence later there is no recovery and no second message, and the entry is still
    // marked as announced.
    world.advance(1801);
    EXPECT_TRUE(remoteEnds(false).isFinished());
    EXPECT_EQ(outbox.texts.size(), 1);
    EXPECT_TRUE(announced(u"node.n1.test.svc"_s));
}

// Every key that computeIssues gives, from a state that raises every issue it can: held back
// while nothing has reported, counted once everything has.
TEST_F(StoreTest, EveryIssueKeyWaitsForItsSource)
{
    writeConfig("\"mail_host\": \"mx.test\", \"nodes\": {\"n1.test\": [\"nginx\"], \"n2.test\": "
                "[]}, \"bots\": {\"units\": [{\"unit\": \"digest\", \"name\": \"Дайджест\"}], "
                "\"docker\": [{\"unit\": \"web\", \"name\": \"Сайт\"}]}, "
                "\"vault\": {\"log\": \"~/vault.log\", \"agent\": \"vault-backup.service\"}");
    Store& dense = make();
    // The construction starts a backups read of its own. It has to be in before the failing
    // backups are applied below, or it could land over them.
    ASSERT_TRUE(waitFor([&] { return !dense.localBackups().isEmpty(); }));
    const QDateTime now = world.now();
    constexpr quint64 gib = quint64(1) << 30;

    MacSnapshot mac;
    mac.memory.freePercent = 5;
    mac.disks = {{u"Macintosh HD"_s, u"/"_s, 500 * gib, gib}};
    dense.applyMac(mac);
    VPSInfo vps;
    // A snapshot a day old raises vps.stale. The fields after it each feed one more key: a nearly
    // full disk, full swap, a failed service, a certificate with two days left, a router without a
    // good state and a failed backup.
    vps.generatedAt = now.addDays(-1);
    vps.diskTotal = 100 * gib;
    vps.diskUsed = 99 * gib;
    vps.swapTotal = vps.swapUsed = gib;
    vps.services = {{u"nginx"_s, false, u"failed"_s, 3}};
    vps.certificates = {{u"a.test"_s, now.addDays(2)}};
    RouterState router;
    router.id = u"r1"_s;
    vps.routers = {router};
    vps.backup = BackupStatus{u"backup.vps"_s, u"сервер"_s, std::nullopt, Level::bad, u"ошибка"_s};
    dense.applyVPS(vps);
    dense.applySites({{u"a.test"_s, u"a.test"_s, false}, {u"b.test"_s, u"b.test"_s, false}});
    dense.applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    FleetSnapshot fleet(now);
    fleet.loaded = true;
    // One node has a failed service and the other a load of 99, so both kinds of node key are
    // raised, on different nodes.
    fleet.nodes = {{u"n1.test"_s, {u"n1.test"_s, 0, 10, 10, {u"nginx"_s}}},
                   {u"n2.test"_s, {u"n2.test"_s, 0, 99, 99, {}}}};
    fleet.bots = {{u"Дайджест"_s, u"digest"_s, false, u"failed"_s, std::nullopt},
                  {u"Сайт"_s, u"web"_s, false, u"exited"_s, std::nullopt}};
    fleet.mail = MailState{u"mx.test"_s, 200, {{u"IMAP"_s, false}}, now.addDays(3)};
    dense.mergeFleet(fleet);
    dense.applyBackups(
        {{u"backup.vault"_s, u"Vault"_s, std::nullopt, Level::warn, u"давно"_s},
         {u"backup.tm"_s, u"Time Machine"_s, std::nullopt, Level::bad, u"нет копий"_s}});
    // The script job, the hosting account and the home network are given little more than a name;
    // their default state is enough to raise an issue.
    ModuleExtras extras;
    SyncItem sync;
    sync.name = u"Диск"_s;
    sync.state = SyncItem::State::error;
    extras.sync = {sync};
    ScriptJob job;
    job.name = u"чистка"_s;
    extras.scripts = {job};
    AgentInfo agent;
    agent.id = u"a1"_s;
    agent.status = AgentInfo::Status::error;
    extras.agents = {agent};
    HostingAccount hosting;
    hosting.name = u"Бегет"_s;
    extras.hostings = {hosting};
    extras.network = HomeNetwork{u"Keenetic"_s};
    dense.applyExtras(extras);

    // All sites failing reads as a problem of this computer while the VPS answers.
    QSet<QString> keys;
    // Gathers keys over two calls because no single state raises them all: with the VPS answering,
    // the failed sites give sites.mac, and after its failure they give site.a.test and
    // site.b.test, along with vps.ssh.
    const auto take = [&] {
        for (const Issue& issue : dense.computeIssues())
            if (AlertTracker::watched(issue))
                keys.insert(issue.key);
    };
    take();
    dense.applyVPS(std::unexpected(RemoteCollector::VPSError::ssh));
    take();
    const QStringList raised = sorted(keys);
    // The read that gates each key: until it has reported, the key is neither present nor
    // absent to the memory, and no other read has a say in it.
    const std::map<QString, QString> gates{
        {u"agent.a1"_s, u"extras"_s},        {u"backup.tm"_s, u"backups"_s},
        {u"backup.vault"_s, u"backups"_s},   {u"backup.vps"_s, u"vps"_s},
        {u"bot.digest"_s, u"fleet"_s},       {u"bot.web"_s, u"fleet"_s},
        {u"hosting.Бегет"_s, u"extras"_s},   {u"lan.wan"_s, u"extras"_s},
        {u"mac.disk"_s, u"mac"_s},           {u"mail.IMAP"_s, u"mail"_s},
        {u"mail.ssl"_s, u"mail"_s},          {u"node.n1.test.svc"_s, u"node n1.test"_s},
        {u"node.n2.test.load"_s, u"node n2.test"_s}, {u"router.r1"_s, u"vps"_s},
        {u"script.чистка"_s, u"extras"_s},   {u"site.a.test"_s, u"remote"_s},
        {u"site.b.test"_s, u"remote"_s},     {u"sites.mac"_s, u"vps"_s},
        {u"ssl.a.test"_s, u"vps"_s},         {u"sync.Диск"_s, u"extras"_s},
        {u"vpn.Нидерланды"_s, u"remote"_s},  {u"vps.disk"_s, u"vps"_s},
        {u"vps.service.nginx"_s, u"vps"_s},  {u"vps.ssh"_s, u"remote"_s},
        {u"vps.stale"_s, u"vps"_s},          {u"vps.swap"_s, u"vps"_s},
    };
    // The state raises every issue that alerts can be about.
    QStringList gated;
    // A std::map is walked in key order, which matches the sorted list of raised keys. The
    // comparison works both ways: a new watched issue without a row in the table fails here, and
    // so does a row whose issue is no longer raised.
    for (const auto& [key, read] : gates)
        gated.append(key);
    EXPECT_EQ(raised, gated);
    EXPECT_TRUE(dense.unreportedKeys().isEmpty());
    for (const QString& key : raised)
        EXPECT_EQ(dense.standing(key), AlertTracker::Standing::reported) << key.toStdString();

    // Stores whose backups read, which the construction starts, waits until they are gone.
    const auto withBackupsHeld = [this](const std::shared_ptr<Gate>& held) {
        // The replaced read blocks at the gate on its own thread. The lambda holds a share of the
        // gate, so the gate lasts as long as the service that waits on it.
        Store::Services s = services();
        s.timeMachine = [held](const QDateTime& at) {
            held->pass();
            return BackupStatus{u"backup.tm"_s, u"Time Machine"_s, at, Level::ok, u"tm"_s};
        };
        return std::make_unique<Store>(std::move(s));
    };
    // A Store for each read, in which every read but that one has reported.
    const QStringList reads{u"mac"_s,          u"remote"_s,       u"vps"_s,
                            u"fleet"_s,        u"mail"_s,         u"node n1.test"_s,
                            u"node n2.test"_s, u"backups"_s,      u"extras"_s};
    for (const QString& missing : reads) {
        SCOPED_TRACE(missing.toStdString());
        // Declared before the Store and so destroyed after it: the held read is let go once the
        // Store is gone and cannot report backups in the middle of the checks.
        const OpenAtEnd backupsHeld{std::make_shared<Gate>()};
        const std::unique_ptr<Store> kept = withBackupsHeld(backupsHeld.gate);
        Store& one = *kept;
        if (missing != u"mac")
            one.applyMac(mac);
        // An empty result still counts as a report. This one call also stands for the sites and
        // for vps.ssh, whose keys share the remote gate, so applySites() is not needed.
        if (missing != u"remote")
            one.applyVPN({});
        if (missing != u"vps")
            one.applyVPS(vps);
        FleetSnapshot read(now);
        // Without a completed read (not loaded) but with the mail's own reading: the two
        // gates apart.
        read.loaded = missing != u"fleet";
        if (missing != u"fleet")
            read.bots = fleet.bots;
        // Mail has its own gate: a completed fleet read without it leaves the mail keys waiting,
        // while a mail reading counts even when the fleet read did not complete.
        if (missing != u"mail")
            read.mail = fleet.mail;
        // Nodes are gated one by one, so leaving out n1.test must hold back its key and let that
        // of n2.test through.
        for (auto it = fleet.nodes.cbegin(); it != fleet.nodes.cend(); ++it)
            if (missing != u"node "_s + it.key())
                read.nodes.insert(it.key(), it.value());
        one.mergeFleet(read);
        if (missing != u"backups")
            one.applyBackups({});
        if (missing != u"extras")
            one.applyExtras(ModuleExtras());
        // Exactly the missing read, no more and no fewer. The loop after it checks the same for
        // single keys, so a key tied to the wrong read shows up in two rounds: its own and the
        // other's.
        EXPECT_EQ(one.unreportedKeys(), QSet<QString>{missing});
        for (const auto& [key, gate] : gates)
            EXPECT_EQ(one.standing(key), gate == missing ? AlertTracker::Standing::unreported
                                                         : AlertTracker::Standing::reported)
                << key.toStdString();
    }

    // Before anything has reported, every key waits.
    const OpenAtEnd backupsHeld{std::make_shared<Gate>()};
    const std::unique_ptr<Store> fresh = withBackupsHeld(backupsHeld.gate);
    // The node entries are expected too, although no fleet read has come in: the settings written
    // at the start name both nodes.
    EXPECT_EQ(fresh->unreportedKeys(), QSet<QString>(reads.begin(), reads.end()));
    for (const QString& key : raised)
        EXPECT_EQ(fresh->standing(key), AlertTracker::Standing::unreported) << key.toStdString();
}

// The whole road against a local Bot API server, through the real Telegram client.
TEST_F(StoreTest, AlertsReachATelegramServer)
{
    // Keeps a proxy set on the machine from coming between the client and the local server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    HttpServer server;
    // The address holds for the whole process, not for this Store, so it is set before the first
    // send and put back at the end.
    TelegramAlerts::setBaseAddressForTests(server.baseUrl());
    home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");
    writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}");
    defaults->setValue(u"telegramAlerts"_s, true);
    Store::Services s = services();
    // Just the Telegram service is the real one; the clock and the other readings still come from
    // the fixture.
    s.telegram = Store::Services::live().telegram;
    store = std::make_unique<Store>(std::move(s));

    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    // The first run notes the problem and the second, after the clock has moved, sends it. The VPN
    // state stays on the Store in between, so it is applied once.
    store->sendAlerts();
    world.advance(121);
    QFuture<void> run = store->sendAlerts();
    // A longer wait than elsewhere, as this send goes through a real HTTP exchange instead of
    // being answered by the test.
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }, 15000));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(store->tracker()->entries.value(u"vpn.Нидерланды"_s).notified);
    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    // The path carries the token read from the .env file and the body carries the chat from the
    // settings, so both sources are seen to reach the request.
    EXPECT_EQ(requests[0].path, "/bot123:abc/sendMessage");
    EXPECT_TRUE(requests[0].body.contains("\"chat_id\":42"));
    EXPECT_TRUE(QString::fromUtf8(requests[0].body).contains(u"Нидерланды не отвечает"));

    // The server now refuses the token, and the status has to come back through the client as its
    // own failure text.
    server.answer(401);
    QFuture<void> test = store->sendTestMessage();
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }, 15000));
    EXPECT_EQ(store->telegramFailure(), u"Telegram отклонил токен (HTTP 401)");
    // Work still in the thread pool must end before the address changes, or a late task could take
    // the public address instead of the local server's.
    QThreadPool::globalInstance()->waitForDone();
    TelegramAlerts::setBaseAddressForTests(u"https://api.telegram.org"_s);
}
