/*
 * Checks how a Store comes to life: what its constructor reads, what start() sets running, what a
 * configuration reload changes, and what a demonstration leaves alone. Each test prepares the
 * configuration file, the preferences in `defaults` and the faked services in `world` before
 * make(), because construction already reads them. Reads finish on other threads, so the tests
 * wait with waitFor, drain or settle before they compare call counts. Where one test builds
 * several Stores in turn, it resets the old one first and clears whatever the next row would
 * inherit.
 */
#include "StoreFixture.h"

#include "demo/DemoData.h"

#include <QPointer>
#include <QTimer>

#include <thread>

using namespace Qt::StringLiterals;

TEST_F(StoreTest, ConstructionReadsTheSettingsAndStartsOnlyTheBackupsRead)
{
    // These five inputs differ from what an empty setup would give, so the getters below show that
    // construction really took them in.
    writeConfig("\"station\": {\"host\": \"station.lan\"}, \"telegram\": {\"chat\": 5, \"env\": \"/x\"}");
    world.login = LoginItem::Status::enabled;
    world.mic->isDefault = true;
    AlertTracker saved;
    saved.entries.insert(u"vps.disk"_s, AlertTracker::Entry{u"диск"_s, 1});
    world.savedAlerts = saved;

    Store& s = make();
    EXPECT_EQ(Store::current(), &s);
    // A fetch time is set from the start although nothing has been fetched; only `loaded` tells
    // whether there is fleet data.
    EXPECT_FALSE(s.fleet().loaded);
    EXPECT_EQ(s.fleet().fetchedAt, world.now());
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_TRUE(s.stationIsDefaultInput());
    // Neither switch has a stored value here, so these are the defaults: suppression on, alerts
    // off. A configured Telegram makes hasTelegram() true but does not turn the alerts on.
    EXPECT_TRUE(s.stationNoiseSuppression());
    EXPECT_FALSE(s.telegramAlerts());
    EXPECT_EQ(s.tracker(), saved);
    EXPECT_TRUE(s.hasStation());
    EXPECT_TRUE(s.hasTelegram());
    EXPECT_FALSE(s.configError());
    ASSERT_EQ(s.subs().size(), 1);
    EXPECT_EQ(s.subs()[0].name, u"Хостинг");
    EXPECT_EQ(s.mic(), (StationMicControl::Status{StationMicControl::State::idle, -120, {}}));
    EXPECT_TRUE(s.timers().isEmpty());
    // The station is configured, yet the microphone has no host: it gets one in start(), not in
    // the constructor.
    EXPECT_EQ(s.stationMic().host(), u"");

    // The backups read is the one read expected. Settling after it gives an unwanted read time to
    // appear in the counts.
    ASSERT_TRUE(waitFor([&] { return !s.localBackups().isEmpty(); }));
    settle();
    EXPECT_EQ(world.count(u"tm"_s), 1);
    // Counts cannot be negative, so a sum of zero proves that none of these reads ran.
    EXPECT_EQ(world.count(u"mac"_s) + world.count(u"vps"_s) + world.count(u"fleet"_s) +
                  world.count(u"ai"_s) + world.count(u"specs"_s),
              0);
    EXPECT_TRUE(micCalls().isEmpty());
    store.reset();
    EXPECT_EQ(Store::current(), nullptr);
}

// An invalid QVariant means that the key is not written. No row removes a key, so the row without
// values has to stay first; further down it would see the previous row's settings.
TEST_F(StoreTest, SwitchesComeFromTheSettingsFile)
{
    const struct {
        QVariant noise, alerts;
        bool wantNoise, wantAlerts;
    } cases[] = {
        {{}, {}, true, false},
        {false, true, false, true},
        {u"false"_s, u"true"_s, false, true},
        {u"maybe"_s, u"maybe"_s, true, false},
        {0, 1, false, true},
    };
    writeConfig();
    for (const auto& c : cases) {
        if (c.noise.isValid())
            defaults->setValue(u"stationNoiseSuppression"_s, c.noise);
        if (c.alerts.isValid())
            defaults->setValue(u"telegramAlerts"_s, c.alerts);
        Store& s = make();
        // Text and numbers are accepted as well as booleans: "false" and 0 switch off, "true" and
        // 1 switch on. A word that is neither, such as "maybe", gives the default, which is true
        // for noise and false for alerts.
        EXPECT_EQ(s.stationNoiseSuppression(), c.wantNoise) << c.noise.toString().toStdString();
        EXPECT_EQ(s.telegramAlerts(), c.wantAlerts) << c.alerts.toString().toStdString();
        store.reset();
        // Lets work begun by this Store's construction end before the next row changes the
        // settings and builds another.
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StoreTest, StartRunsOnceWithFiveTimersAndTheFirstReads)
{
    writeConfig("\"station\": {\"host\": \"station.lan\", \"port\": 2200}");
    defaults->setValue(u"stationNoiseSuppression"_s, false);
    Store& s = make();
    s.start();
    // The line is logged before the timers are made, so the first start reports 0 of them and the
    // second, further down, reports 5.
    EXPECT_EQ(world.micLog, QStringList{u"Store.start, таймеров 0"_s});

    ASSERT_EQ(s.timers().size(), 5);
    // Seconds, in the order of timers(); a change in that order breaks the test even if the
    // periods stay the same. The remote timer is held apart from these five because its period
    // comes from the configuration.
    const int periods[] = {3, 600, 60, 300, 60};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.timers()[i]->interval(), periods[i] * 1000) << i;
        EXPECT_EQ(s.timers()[i]->timerType(), Qt::PreciseTimer) << i;
        EXPECT_TRUE(s.timers()[i]->isActive()) << i;
    }
    ASSERT_TRUE(s.remoteTimer());
    EXPECT_EQ(s.remoteTimer()->interval(), 60'000);
    EXPECT_EQ(s.remoteTimer()->timerType(), Qt::PreciseTimer);
    // The order is part of the check: the status callback and the noise setting are in place
    // before the microphone starts.
    EXPECT_EQ(micCalls(), (QStringList{u"onStatus"_s, u"noise off"_s, u"start station.lan:2200"_s}));

    drain();
    for (const char* read : {"mac", "vps", "fleet", "specs", "iCloud", "feeds"})
        EXPECT_EQ(world.count(QString::fromLatin1(read)), 1) << read;
    // One AI read makes three calls, so 3 means a single read.
    EXPECT_EQ(world.count(u"ai"_s), 3);
    EXPECT_EQ(world.count(u"tm"_s), 1); // construction's, none from start

    const QList<QTimer*> timers = s.timers();
    QTimer* remote = s.remoteTimer();
    // A second start still writes its log line but must keep the same timer objects and repeat no
    // read or microphone call. The drain comes before the counts so that a repeated read would be
    // seen.
    s.start();
    EXPECT_EQ(world.micLog.last(), u"Store.start, таймеров 5");
    EXPECT_EQ(s.timers(), timers);
    EXPECT_EQ(s.remoteTimer(), remote);
    drain();
    EXPECT_EQ(world.count(u"mac"_s), 1);
    EXPECT_EQ(micCalls().size(), 3);
}

// Values below 15, negative ones included, become 15, and a missing key gives 60. The huge value
// is cut to 2147483 seconds, the most whole seconds whose milliseconds fit a 32-bit int:
// 2147483000 is below 2147483647.
TEST_F(StoreTest, RemoteIntervalIsAtLeastFifteenSecondsAndKeptWhenUnchanged)
{
    const struct {
        const char* extra;
        int seconds;
    } cases[] = {{"\"remote_interval\": 5", 15},   {"\"remote_interval\": 15", 15},
                 {"\"remote_interval\": 120", 120}, {"\"remote_interval\": -3", 15},
                 {"", 60},                          {"\"remote_interval\": 99999999999", 2147483}};
    writeConfig();
    Store& s = make();
    s.start();
    for (const auto& c : cases) {
        writeConfig(c.extra);
        s.reloadConfig();
        ASSERT_TRUE(s.remoteTimer());
        EXPECT_EQ(s.remoteTimer()->interval(), c.seconds * 1000) << c.extra;
        EXPECT_TRUE(s.remoteTimer()->isActive());
    }

    writeConfig("\"remote_interval\": 120");
    s.reloadConfig();
    // A guarded pointer: a replacement timer may be allocated where the old one was.
    const QPointer<QTimer> running = s.remoteTimer();
    // Reloading an unchanged interval must keep the very same timer, since a new one would begin
    // its countdown again at each reload.
    s.reloadConfig();
    EXPECT_EQ(s.remoteTimer(), running.data());
    writeConfig("\"remote_interval\": 30");
    s.reloadConfig();
    EXPECT_TRUE(running.isNull());
    EXPECT_EQ(s.remoteTimer()->interval(), 30'000);
    // Five fixed timers and one remote. A replaced timer that was only stopped, not deleted, would
    // make this 7.
    EXPECT_EQ(s.findChildren<QTimer*>().size(), 6);

    // Without a configuration the timer still runs, every minute.
    home.write(u"Library/Application Support/Pelorix/config.json"_s, "{");
    s.reloadConfig();
    EXPECT_EQ(s.remoteTimer()->interval(), 30'000); // the old configuration stays in use
    drain();
}

TEST_F(StoreTest, HiddenDashboardSamplesEveryTenthTick)
{
    writeConfig();
    Store& s = make();
    bool inView = false;
    s.setWindowInView([&] { return inView; });
    // Waiting for the sample to end matters because a tick during a running sample would start no
    // other, and the counts would fall short. A tick that starts nothing passes at once.
    const auto tickAndWait = [&] {
        s.tick();
        ASSERT_TRUE(waitFor([&] { return !s.macBusy(); }));
    };

    for (int i = 1; i <= 25; ++i) {
        tickAndWait();
        EXPECT_EQ(s.hiddenTicks(), i);
        // Integer division gives the expected samples: none for ticks 1 to 9, one from tick 10,
        // two from tick 20 to 25.
        EXPECT_EQ(world.count(u"mac"_s), i / 10) << i;
    }
    // In view, each tick samples, so two ticks raise the count from 2 to 4, and the hidden counter
    // returns to 0.
    inView = true;
    tickAndWait();
    tickAndWait();
    EXPECT_EQ(s.hiddenTicks(), 0);
    EXPECT_EQ(world.count(u"mac"_s), 4);
    inView = false;
    // Counting starts again from 0, so the tenth hidden tick brings the fifth sample.
    for (int i = 1; i <= 10; ++i)
        tickAndWait();
    EXPECT_EQ(world.count(u"mac"_s), 5);

    // No window question installed: nothing is in view.
    s.setWindowInView({});
    for (int i = 1; i <= 10; ++i)
        tickAndWait();
    EXPECT_EQ(world.count(u"mac"_s), 6);
}

TEST_F(StoreTest, ABrokenConfigurationKeepsThePreviousOneAndShowsTheError)
{
    // Well-formed JSON that lacks a required key: the error names the key by its path, and no part
    // of the configuration is taken over.
    home.write(u"Library/Application Support/Pelorix/config.json"_s, "{\"vps\": {}}");
    world.login = LoginItem::Status::enabled;
    Store& s = make();
    const QString text = u"Не прочитан config.json: «vps.name»: нет ключа"_s;
    EXPECT_EQ(s.configError(), text);
    EXPECT_FALSE(s.config());
    EXPECT_FALSE(s.hasStation());
    EXPECT_FALSE(s.hasTelegram());
    EXPECT_TRUE(s.subs().isEmpty());
    ASSERT_FALSE(s.issues().isEmpty());
    // The configuration error is shown as an issue too, ahead of any others.
    EXPECT_EQ(s.issues()[0], (Issue{u"config"_s, text, Level::bad, {}}));

    // Started without a configuration: no remote or fleet read, no Station.
    s.start();
    drain();
    EXPECT_EQ(world.count(u"vps"_s), 0);
    EXPECT_EQ(world.count(u"fleet"_s), 0);
    EXPECT_EQ(s.stationMic().host(), u"");
    // With no configuration there is nothing to probe, so the returned future is already finished
    // and a caller waiting on it does not hang.
    EXPECT_TRUE(s.refreshRemote().isFinished());

    writeConfig("\"station\": {\"host\": \"station.lan\"}");
    // start() had to leave out the remote and fleet reads; the reload that brings the first good
    // configuration makes them, hence one of each.
    s.reloadConfig();
    EXPECT_FALSE(s.configError());
    ASSERT_TRUE(s.config());
    EXPECT_TRUE(s.hasStation());
    drain();
    EXPECT_EQ(world.count(u"vps"_s), 1);
    EXPECT_EQ(world.count(u"fleet"_s), 1);

    // Broken after a good one: the old settings go on, and the reads run once with them.
    home.write(u"Library/Application Support/Pelorix/config.json"_s, "[1, 2");
    s.reloadConfig();
    ASSERT_TRUE(s.configError());
    // Only the prefix is compared, because the rest of the text depends on how the parsing failed.
    EXPECT_TRUE(s.configError()->startsWith(u"Не прочитан config.json: "));
    ASSERT_TRUE(s.config());
    EXPECT_EQ(s.config()->sites, (QList<QString>{u"a.test"_s, u"b.test"_s}));
    EXPECT_TRUE(s.hasStation());
    EXPECT_EQ(s.subs().size(), 1);
    drain();
    // One more of each read than before: a failed reload still refreshes, using the settings kept
    // from the last good file.
    EXPECT_EQ(world.count(u"vps"_s), 2);
    EXPECT_EQ(world.count(u"fleet"_s), 2);
    EXPECT_EQ(s.issues()[0].key, u"config");
}

TEST_F(StoreTest, StationSettingsReachTheMicrophone)
{
    // The rows form a sequence: each row's calls follow from the difference to the row before, so
    // they cannot be reordered. A changed host or port stops the old connection before starting
    // the new one, and equal settings cause no call. A host that begins with a dash, which ssh
    // would take for an option, counts as no station: the running one is stopped, the host becomes
    // empty and the port returns to 2222.
    const struct {
        const char* station; // empty: none configured
        QStringList calls;   // microphone calls of this reload
        const char* host;
        const char* port;
    } steps[] = {
        {"{\"host\": \"st.lan\"}", {u"start st.lan:2222"_s}, "st.lan", "2222"},
        {"{\"host\": \"st.lan\"}", {}, "st.lan", "2222"},
        {"{\"host\": \"st.lan\", \"port\": 2022}", {u"stop st.lan"_s, u"start st.lan:2022"_s},
         "st.lan", "2022"},
        {"{\"host\": \"other.lan\", \"port\": 2022}",
         {u"stop st.lan"_s, u"start other.lan:2022"_s}, "other.lan", "2022"},
        {"{\"host\": \"-oProxyCommand=x\"}", {u"stop other.lan"_s}, "", "2222"},
        {"{\"host\": \"st.lan\"}", {u"start st.lan:2222"_s}, "st.lan", "2222"},
        {"", {u"stop st.lan"_s}, "", "2222"},
        {"", {}, "", "2222"},
    };
    writeConfig();
    Store& s = make();
    s.start();
    // Skips the calls that start() itself made, so that each row sees just those of its own
    // reload.
    qsizetype seen = micCalls().size();
    for (const auto& step : steps) {
        writeConfig(*step.station ? "\"station\": " + QByteArray(step.station) : QByteArray());
        s.reloadConfig();
        const QStringList calls = micCalls().mid(seen);
        seen = micCalls().size();
        EXPECT_EQ(calls, step.calls) << step.station;
        EXPECT_EQ(s.stationMic().host(), QString::fromUtf8(step.host)) << step.station;
        EXPECT_EQ(s.stationMic().port(), QString::fromUtf8(step.port)) << step.station;
        EXPECT_EQ(s.hasStation(), *step.host != 0) << step.station;
    }
    drain();
}

TEST_F(StoreTest, MicrophoneStatusHopsToTheMainThread)
{
    writeConfig();
    Store& s = make();
    s.start();
    StationMicControl::StatusCallback report;
    {
        // The fake microphone is shared between threads, so its fields are touched under its lock.
        // The callback is copied out and called later, when the lock is free.
        std::lock_guard hold(world.mic->lock);
        report = world.mic->onStatus;
        world.mic->isDefault = true;
    }
    ASSERT_TRUE(report);
    const StationMicControl::Status streaming{StationMicControl::State::streaming, -31.5, u"поток"_s};
    // Joining makes sure the report was delivered before the next check. That check cannot race,
    // because this thread has not yet run its event loop, where the status is applied.
    std::thread([&] { report(streaming); }).join();
    EXPECT_NE(s.mic(), streaming); // not before the main thread runs it
    ASSERT_TRUE(waitFor([&] { return s.mic() == streaming; }));
    // The default-input flag was changed without any notice of its own; the arriving status is
    // what makes the Store look at it again.
    EXPECT_TRUE(s.stationIsDefaultInput());
    drain();

    // After the Store is gone a late status changes nothing and touches nothing.
    store.reset();
    // The test's copy of the callback outlives the Store, as a microphone thread's could. Settling
    // afterwards gives anything it queued a chance to run.
    std::thread([&] { report({StationMicControl::State::error, -120, u"x"_s}); }).join();
    settle();
}

// The first launch registers the item unless it is already enabled, and then remembers that it
// did. Waiting for approval counts as done although the switch still reads off. A failure or a
// notFound result leaves the flag unset, so a later launch tries again.
TEST_F(StoreTest, LoginItemIsRegisteredOnceOnTheFirstLaunch)
{
    const struct {
        LoginItem::Status before;
        bool initialized;
        LoginItem::Status registered;
        std::optional<QString> failure;
        int registers;
        bool launchAtLogin;
        bool initializedAfter;
        QStringList log;
    } cases[] = {
        {LoginItem::Status::notRegistered, false, LoginItem::Status::enabled, {}, 1, true, true, {}},
        {LoginItem::Status::notRegistered, false, LoginItem::Status::requiresApproval, {}, 1, false,
         true, {}},
        {LoginItem::Status::enabled, false, LoginItem::Status::enabled, {}, 0, true, true, {}},
        {LoginItem::Status::notRegistered, false, LoginItem::Status::enabled, u"нет места"_s, 1, false,
         false, {u"Pelorix: автозапуск не переключён: нет места"_s}},
        {LoginItem::Status::notFound, false, LoginItem::Status::notFound, {}, 1, false, false, {}},
        // The user took it away after the first launch: it stays away.
        {LoginItem::Status::notRegistered, true, LoginItem::Status::enabled, {}, 0, false, true, {}},
        {LoginItem::Status::enabled, true, LoginItem::Status::enabled, {}, 0, true, true, {}},
    };
    writeConfig();
    for (const auto& c : cases) {
        // Earlier rows may have left the flag set, and the call list and log add up over the whole
        // test, so each row begins by clearing them.
        defaults->remove(u"launchAtLoginInitialized"_s);
        if (c.initialized)
            defaults->setValue(u"launchAtLoginInitialized"_s, true);
        world.login = c.before;
        world.registered = c.registered;
        world.loginFailure = c.failure;
        world.calls.clear();
        world.systemLog.clear();
        Store& s = make();
        s.initLaunchAtLogin();
        // The row's index, from its address within the array; it identifies the failing case, as
        // several rows share the same status.
        const int row = int(&c - cases);
        EXPECT_EQ(world.count(u"register"_s), c.registers) << row;
        EXPECT_EQ(s.launchAtLogin(), c.launchAtLogin) << row;
        EXPECT_EQ(defaults->value(u"launchAtLoginInitialized"_s).toBool(), c.initializedAfter) << row;
        EXPECT_EQ(world.systemLog, c.log) << row;
        store.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    world.login = LoginItem::Status::enabled;
    world.loginFailure.reset();
    Store& s = make();
    s.setLaunchAtLogin(false);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(world.count(u"unregister"_s), 1);
}

TEST_F(StoreTest, TheDemonstrationReadsStartsSendsAndSavesNothing)
{
    writeConfig("\"station\": {\"host\": \"station.lan\"}, \"telegram\": {\"chat\": 5, \"env\": \"/x\"}");
    defaults->setValue(u"telegramAlerts"_s, true);
    Store& s = make();
    // Without this wait the read could end after loadDemo() and blur what the snapshots below are
    // compared with.
    ASSERT_TRUE(waitFor([&] { return !s.localBackups().isEmpty(); })); // the construction's read
    s.loadDemo();
    const QList<Issue> demo = s.issues();
    const qsizetype subs = s.subs().size();
    const QList<BackupStatus> backups = s.localBackups();

    s.start();
    s.initLaunchAtLogin();
    s.startMacSample();
    s.refreshRemote();
    s.startAIRead();
    s.startFleetRead();
    s.startExtrasRead();
    s.refreshSubs();
    s.reloadConfig();
    s.saveHistoryAtExit();
    // Both thread pools are emptied and the event loop settled, so a zero count means that a read
    // was never started, not that it is still under way.
    QThreadPool::globalInstance()->waitForDone();
    Store::waits().waitForDone();
    settle();

    EXPECT_TRUE(s.timers().isEmpty());
    EXPECT_FALSE(s.remoteTimer());
    EXPECT_TRUE(micCalls().isEmpty());
    EXPECT_TRUE(world.micLog.isEmpty());
    for (const char* read : {"mac", "vps", "site a.test", "tcp nl.test", "fleet", "ai", "specs",
                             "iCloud", "feeds", "register", "telegram"})
        EXPECT_EQ(world.count(QString::fromLatin1(read)), 0) << read;
    // The single call is the construction's, made before the demonstration was loaded;
    // refreshSubs() added none.
    EXPECT_EQ(world.count(u"tm"_s), 1);
    EXPECT_EQ(world.alertSaves, 0);
    EXPECT_TRUE(s.isDemo());
    EXPECT_FALSE(s.hasStation());
    EXPECT_FALSE(s.hasTelegram());
    EXPECT_EQ(s.issues(), demo);
    EXPECT_EQ(s.subs().size(), subs);
    EXPECT_EQ(s.localBackups(), backups);
    EXPECT_FALSE(QFile::exists(settings(u"history.json"_s)));
    EXPECT_FALSE(defaults->contains(u"launchAtLoginInitialized"_s));
}

// The demonstration's own Store (as "--demo" makes it) opens none of the user's files: not the
// configuration, the alert memory, the history, the login item nor the preferences; and its
// login-item switch changes nothing.
TEST_F(StoreTest, TheDemonstrationsStoreReadsNothingOfTheUsers)
{
    // Each stored value is the opposite of the default, so reading any of them would show below.
    // One history point is enough: its key would appear in sparks() even though a single point
    // draws no line.
    writeConfig("\"telegram\": {\"chat\": 5, \"env\": \"/x\"}");
    HistoryBook book;
    book.add(u"mac.mem"_s, 50, world.now());
    book.save(settings(u"history.json"_s));
    defaults->setValue(u"stationNoiseSuppression"_s, false);
    defaults->setValue(u"telegramAlerts"_s, true);
    world.login = LoginItem::Status::enabled;

    Store::Services services = this->services();
    services.demonstration = true;
    int asked = 0;
    // Counts the call and also fails, so a read of the configuration would show twice: in `asked`
    // and as a configError().
    services.loadConfig = [&](const std::optional<QString>&) {
        ++asked;
        return std::expected<AppConfig, ConfigStore::Error>(
            std::unexpected(ConfigStore::Error{ConfigStore::Error::Kind::read, u"x"_s}));
    };
    services.loadAlerts = [&] {
        ++asked;
        return std::optional<AlertTracker>();
    };
    // The fixture's function is copied first and captured by value; calling services.loginStatus
    // from inside its own replacement would recurse without end.
    const auto status = services.loginStatus;
    services.loginStatus = [&, status] {
        ++asked;
        return status();
    };
    // Built directly instead of through make(), so that the Store gets the altered services.
    store = std::make_unique<Store>(std::move(services));
    Store& s = *store;
    // Checked before loadDemo(), whose own sparklines would hide any history loaded by the
    // constructor.
    EXPECT_TRUE(s.sparks().isEmpty());
    s.loadDemo();
    s.setLaunchAtLogin(true);
    s.setLaunchAtLogin(false);
    QThreadPool::globalInstance()->waitForDone();
    settle();

    // Covers construction, loadDemo() and both turns of the login switch: neither the
    // configuration, the alert memory nor the login status was asked for.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(world.count(u"tm"_s), 0);
    EXPECT_EQ(world.count(u"register"_s) + world.count(u"unregister"_s), 0);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_TRUE(s.stationNoiseSuppression());
    EXPECT_FALSE(s.telegramAlerts());
    EXPECT_FALSE(s.configError());
    EXPECT_FALSE(s.config());
    EXPECT_EQ(s.sparks(), DemoData::sparks());
}
