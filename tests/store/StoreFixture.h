/*
 * A test fills World, writes a config, makes a Store from services() and then runs the event loop
 * with waitFor or drain. Most fake reads go through World::call, which counts the call, may hold
 * it at a Gate and then answers from World's current fields. Tests can thus fix the order in which
 * overlapping reads finish and change an answer while its read is held. TearDown destroys the
 * Store before it waits for the workers, and World must outlive both.
 */
#pragma once

// A Store over fake readers, a fake clock, a fake microphone and a private settings file,
// in a temporary home. The fakes run on the Store's worker threads, so everything they
// share with the test is behind one lock; a gate holds a read until the test opens it.

#include "store/Store.h"

#include "config/StorageGuard.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Runs the event loop until `done` holds or `ms` pass; false on time-out.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. It runs on the calling thread between event rounds and must not block, or the
    // time-out cannot take effect.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps an idle wait from spinning at full load.
        QThread::msleep(1);
    }
    return true;
}

// The set's members in plain text order.
inline QStringList sorted(const QSet<QString>& set)
{
    // A QSet has no fixed order, so lists must be sorted before they are compared. The sort is
    // case-sensitive: {"b", "B", "a"} gives "B", "a", "b".
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// Lets the queued work and the coalesced `changed` of this moment run.
inline void settle()
{
    // Several rounds, because handling one event may queue another. This does not wait for worker
    // threads; drain() does that.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Closed until opened; a closed gate holds every caller of pass().
class Gate {
public:
    void open()
    {
        std::lock_guard hold(lock);
        // A gate never closes again, so opening it twice does no harm.
        opened = true;
        wake.notify_all();
    }
    void pass()
    {
        std::unique_lock hold(lock);
        // The predicate covers both a spurious wake-up and a gate opened before anyone arrived, in
        // which case the caller goes straight through.
        wake.wait(hold, [this] { return opened; });
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool opened = false;
};

// Opens its gate when it goes, so that a failed test leaves no read waiting.
struct OpenAtEnd {
    // Must not be null. As a local of the test body it opens the gate before TearDown, which would
    // otherwise wait forever for the held worker.
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->open(); }
};

// Writes each command down as text and touches no audio device. The Store owns the microphone,
// while the record sits in Shared, which the test can still read after the microphone is gone.
class FakeMic final : public StationMicControl {
public:
    struct Shared {
        std::mutex lock;
        QStringList calls;
        // Kept so that a test can report a status as the microphone would.
        StatusCallback onStatus;
        bool isDefault = false;
        // When false, a switch of the default input is recorded but refused, and isDefault stays
        // as it was.
        bool switchWorks = true;
    };
    explicit FakeMic(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}

    QString host() const override { return hostText; }
    QString port() const override { return portText; }
    void setHost(const QString& host) override { hostText = host; }
    void setPort(const QString& port) override { portText = port; }
    void setOnStatus(StatusCallback callback) override
    {
        std::lock_guard hold(s->lock);
        s->onStatus = std::move(callback);
        s->calls.append(QStringLiteral("onStatus"));
    }
    void start() override { note(QStringLiteral("start ") + hostText + u':' + portText); }
    void stop() override { note(QStringLiteral("stop ") + hostText); }
    void setNoiseSuppression(bool on) override
    {
        note(QStringLiteral("noise ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
    }
    void rebootStation() override { note(QStringLiteral("reboot")); }
    bool isStationDefaultInput(const QString& deviceName) const override
    {
        std::lock_guard hold(s->lock);
        return deviceName == u"BlackHole 2ch" && s->isDefault;
    }
    bool useStationAsDefaultInput(bool on, const QString& deviceName) override
    {
        std::lock_guard hold(s->lock);
        // Recorded before the outcome is known, so refused switches show up in calls too, for
        // example "use on BlackHole 2ch".
        s->calls.append(QStringLiteral("use ") + (on ? QStringLiteral("on ") : QStringLiteral("off ")) + deviceName);
        if (s->switchWorks)
            s->isDefault = on;
        return s->switchWorks;
    }

private:
    void note(const QString& call)
    {
        // Takes the lock itself, and std::mutex is not recursive. Methods that already hold the
        // lock therefore append to calls directly.
        std::lock_guard hold(s->lock);
        s->calls.append(call);
    }
    std::shared_ptr<Shared> s;
    QString hostText;
    QString portText = QStringLiteral("2222");
};

// What the fakes answer and what they saw.
struct World {
    // Guards the fields below. It is not recursive, so code run by call() under the lock must use
    // the fields directly and not now(), count() or advance().
    std::mutex lock;
    // A fixed start, so results do not depend on the day the tests run. Time moves when a test
    // calls advance().
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

    // A default-constructed expected holds a value, so the Mac read succeeds unless a test sets an
    // error. The VPS read below starts out failing instead.
    std::expected<MacSnapshot, QString> mac; // a Mac sample, or why it could not be read
    Store::VPSResult vps = std::unexpected(RemoteCollector::VPSError::ssh);
    QHash<QString, ProbeResult> sites; // by host; a missing host fails
    QHash<QString, ProbeResult> vpn;   // by host
    FleetSnapshot fleet = [] {
        FleetSnapshot read;
        read.loaded = true; // as every real read is
        return read;
    }();
    MacSpecs specs{QStringLiteral("Тестовый"), QStringLiteral("x86"), 4};
    // The order matters: services() picks the Claude, Codex and Antigravity answers by index 0, 1
    // and 2, so a replacement list needs all three.
    QList<AILimit> ai{{QStringLiteral("Claude")}, {QStringLiteral("Codex")},
                      {QStringLiteral("Antigravity")}};
    std::optional<ConfigStore::Error> configError;
    LoginItem::Status login = LoginItem::Status::notRegistered;
    // What registering does to the status; a failure text when it fails.
    LoginItem::Status registered = LoginItem::Status::enabled;
    std::optional<QString> loginFailure;
    std::optional<AlertTracker> savedAlerts;
    int alertSaves = 0;

    // Keys carry the host where there is one, such as "site a.test" or "tcp nl.test".
    std::map<QString, int> calls;
    // A held read enters after its gate opens, so this can differ from the order in which reads
    // began. The VPS read adds a second entry with its own hosts.
    QStringList order; // the reads in the order they were answered
    QStringList micLog;
    QStringList systemLog;
    QStringList shortfalls; // the reads that found no room for their descriptors
    // Gates by read and call number ("vps" 1 is the first VPS read).
    std::map<std::pair<QString, int>, std::shared_ptr<Gate>> gates;

    std::shared_ptr<FakeMic::Shared> mic = std::make_shared<FakeMic::Shared>();

    QDateTime now()
    {
        std::lock_guard hold(lock);
        return clock;
    }
    void advance(double seconds)
    {
        std::lock_guard hold(lock);
        // Fractions below a millisecond are cut off: 1.2345 seconds moves the clock by 1234 ms.
        // Only the reported time changes; no timer fires because of it.
        clock = clock.addMSecs(qint64(seconds * 1000));
    }
    int count(const QString& read)
    {
        std::lock_guard hold(lock);
        // Calls are counted before they wait at a gate, so a test can wait for a count of 1 to
        // learn that the first read has begun, even while it is held.
        return calls[read];
    }
    std::shared_ptr<Gate> hold(const QString& read, int call)
    {
        std::lock_guard guard(lock);
        auto gate = std::make_shared<Gate>();
        // Must be set before that call begins, since call() looks its gate up once. A second hold
        // for the same call replaces the gate in the map but does not release a caller waiting at
        // the old one.
        gates[{read, call}] = gate;
        return gate;
    }
    // Counts the call, waits at its gate, then hands back what `answer` reads under the lock.
    template <class F> auto call(const QString& read, F answer)
    {
        std::shared_ptr<Gate> gate;
        int n = 0;
        {
            std::lock_guard guard(lock);
            n = ++calls[read];
            if (auto it = gates.find({read, n}); it != gates.end())
                gate = it->second;
        }
        // The wait happens outside the lock; otherwise a held read would block the other fakes and
        // the test itself. After hold("vps", 2) the first VPS read passes and the second stops
        // here.
        if (gate)
            gate->pass();
        std::lock_guard guard(lock);
        order.append(read);
        // The answer is read after the gate, so it reflects what the test put into World while the
        // read was held.
        return answer(n);
    }
};

// One test's home, settings file and Store.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both this flag and the environment variable are shared by the whole process, so each
        // test starts by resetting them.
        StorageGuard::readOnly = false;
        qunsetenv("PELORIX_HISTORY");
        defaults = std::make_unique<UserDefaults>(home.path() + QStringLiteral("/defaults.conf"));
    }
    void TearDown() override
    {
        // The Store goes first so that it can start no further reads. The pools are then emptied
        // while `world` still exists, and settle() delivers what the workers queued.
        store.reset();
        // Reads may still be under way; they call into `world`.
        Store::waits().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        settle();
        StorageGuard::readOnly = false;
    }

    Store::Services services()
    {
        // The functions keep a raw pointer to the fixture's World, so they must not be used after
        // the fixture is gone.
        World* w = &world;
        Store::Services s;
        s.now = [w] { return w->now(); };
        s.macSnapshot = [w](int limit) {
            return w->call(QStringLiteral("mac"), [w, limit](int) {
                EXPECT_EQ(limit, 40);
                return w->mac;
            });
        };
        s.vps = [w](const AppConfig::VPS&, const QSet<QString>& own) {
            return w->call(QStringLiteral("vps"), [w, own](int) {
                // Sorted because the set's order varies. Own hosts {"b", "a"} are logged as "own
                // a,b", directly after the "vps" entry and under the same lock.
                QStringList hosts(own.begin(), own.end());
                hosts.sort();
                w->order.append(QStringLiteral("own ") + hosts.join(u','));
                return w->vps;
            });
        };
        s.site = [w](const QString& host) {
            return w->call(QStringLiteral("site ") + host, [w, host](int) {
                return w->sites.value(host, ProbeResult{host, host});
            });
        };
        s.tcp = [w](const AppConfig::Target& target, double timeout) {
            return w->call(QStringLiteral("tcp ") + target.host, [w, target, timeout](int) {
                EXPECT_EQ(timeout, 4);
                return w->vpn.value(target.host, ProbeResult{target.name, target.host});
            });
        };
        s.fleet = [w](const AppConfig&) {
            return w->call(QStringLiteral("fleet"), [w](int) { return w->fleet; });
        };
        s.specs = [w] { return w->call(QStringLiteral("specs"), [w](int) { return w->specs; }); };
        s.iCloud = [w](const QString& home) {
            return w->call(QStringLiteral("iCloud"), [home](int) {
                SyncItem item;
                item.name = QStringLiteral("iCloud Drive");
                // Hands back the home it was given, so a test can check which folder the Store
                // passed.
                item.detail = home;
                return item;
            });
        };
        s.feeds = [w](ModuleExtras& extras, const QString& dir) {
            // Capturing `extras` by reference works because call() returns only after the answer
            // has run. The number in the job name tells which read a result came from.
            w->call(QStringLiteral("feeds"), [&extras, dir](int n) {
                ScriptJob job;
                job.name = QStringLiteral("feeds ") + QString::number(n);
                job.ok = true;
                job.host = dir;
                extras.scripts = {job};
                return 0;
            });
        };
        s.vault = [w](const AppConfig::Vault& vault, const QDateTime& now) {
            return w->call(QStringLiteral("vault"), [vault, now](int n) {
                return BackupStatus{QStringLiteral("backup.vault"), vault.agent, now, Level::ok,
                                    QStringLiteral("vault ") + QString::number(n)};
            });
        };
        s.timeMachine = [w](const QDateTime& now) {
            return w->call(QStringLiteral("tm"), [now](int n) {
                return BackupStatus{QStringLiteral("backup.tm"), QStringLiteral("Time Machine"),
                                    now, Level::ok, QStringLiteral("tm ") + QString::number(n)};
            });
        };
        const auto reader = [w](int index) {
            return [w, index](const QDateTime&) {
                return w->call(QStringLiteral("ai"), [w, index](int) { return w->ai[index]; });
            };
        };
        s.claude = reader(0);
        s.codex = reader(1);
        s.antigravity = reader(2);
        s.telegram = [w](const QString& text) {
            return w->call(QStringLiteral("telegram"), [text](int) {
                ADD_FAILURE() << "no Telegram send expected: " << text.toStdString();
                // The failure is already recorded; a completed future lets the caller carry on
                // instead of waiting.
                return QtFuture::makeReadyFuture(TelegramSendResult::sent());
            });
        };
        s.loadConfig = [w](const std::optional<QString>& bundled) {
            std::optional<ConfigStore::Error> error;
            {
                // The lock covers only the copy of the error. The real loader then reads the
                // config file without holding up the other fakes.
                std::lock_guard hold(w->lock);
                error = w->configError;
            }
            if (error)
                return std::expected<AppConfig, ConfigStore::Error>(std::unexpected(*error));
            return ConfigStore::load(bundled);
        };
        s.loadAlerts = [w] {
            std::lock_guard hold(w->lock);
            return w->savedAlerts;
        };
        s.saveAlerts = [w](const AlertTracker& tracker) {
            std::lock_guard hold(w->lock);
            // Saving feeds loadAlerts, so a second Store in the same test starts with what the
            // first one saved.
            w->savedAlerts = tracker;
            ++w->alertSaves;
        };
        s.micLog = [w](const QString& line) {
            std::lock_guard hold(w->lock);
            w->micLog.append(line);
        };
        s.systemLog = [w](const QString& line) {
            std::lock_guard hold(w->lock);
            w->systemLog.append(line);
        };
        s.shortfalls = [w] {
            std::lock_guard hold(w->lock);
            return w->shortfalls;
        };
        s.loginStatus = [w] {
            std::lock_guard hold(w->lock);
            return w->login;
        };
        s.setLogin = [w](bool on) -> std::expected<void, QString> {
            std::lock_guard hold(w->lock);
            // An attempt is counted even when it fails, and a failure leaves the status as it was.
            // Success sets `registered` when switching on, so a test can choose a result other
            // than enabled.
            ++w->calls[on ? QStringLiteral("register") : QStringLiteral("unregister")];
            if (w->loginFailure)
                return std::unexpected(*w->loginFailure);
            w->login = on ? w->registered : LoginItem::Status::notRegistered;
            return {};
        };
        // Each new microphone writes into the same record, so calls add up across them.
        s.makeMic = [w] { return std::make_unique<FakeMic>(w->mic); };
        s.defaults = defaults.get();
        return s;
    }

    static constexpr const char* twoTargets =
        "[{\"name\": \"Нидерланды\", \"host\": \"nl.test\", \"port\": 443}, "
        "{\"name\": \"Финляндия\", \"host\": \"fi.test\", \"port\": 8443}]";
    // Writes config.json into the settings folder; `extra` is spliced in as more keys.
    void writeConfig(const QByteArray& extra = {}, const QByteArray& sites = "[\"a.test\", \"b.test\"]",
                     const QByteArray& vpn = twoTargets, const QByteArray& vpsSsh = "root@vps.test")
    {
        // `sites` and `vpn` are raw JSON arrays, while `vpsSsh` is placed between quotes
        // unescaped. `extra` takes members without braces or a leading comma: passing "mail_host":
        // "m.test" adds one more key, and an empty value adds no comma, which keeps the JSON
        // valid.
        home.write(QStringLiteral("Library/Application Support/Pelorix/config.json"),
                   "{\"vps\": {\"name\": \"Главный\", \"ssh\": \"" + vpsSsh +
                       "\", \"key\": \"~/.ssh/id\", \"snapshot\": \"/srv/s.json\"}, \"sites\": " +
                       sites + ", \"vpn\": " + vpn +
                       ", \"subscriptions\": [{\"name\": \"Хостинг\", \"day\": 25}]" +
                       (extra.isEmpty() ? QByteArray() : ", " + extra) + "}");
    }

    Store& make()
    {
        // Does not start the Store. On a second call the new Store is built before the old one is
        // destroyed, and references to the old one become invalid.
        store = std::make_unique<Store>(services());
        return *store;
    }
    QStringList micCalls()
    {
        std::lock_guard hold(world.mic->lock);
        return world.mic->calls;
    }
    QString settings(const QString& name) const
    {
        return home.path() + QStringLiteral("/Library/Application Support/Pelorix/") + name;
    }
    // Waits until every read of the Store is back and applied.
    void drain()
    {
        // The thread count covers reads that have no busy flag. A read still held at a gate makes
        // this time out, and the ASSERT then leaves drain() but not the test that called it.
        ASSERT_TRUE(waitFor([this] {
            return !store->macBusy() && !store->remoteBusy() && !store->aiBusy() &&
                   !store->fleetBusy() && QThreadPool::globalInstance()->activeThreadCount() == 0;
        }));
        settle();
    }

    // Members are destroyed in reverse order: the Store goes before the defaults and the World it
    // points to, and the home folder goes last.
    TempHome home;
    World world;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Store> store;
};
