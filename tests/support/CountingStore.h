/*
 * Builds a set of Store services on top of one in-memory record, Shared. A test puts the answers
 * it wants into that record, gives the result of make() to a Store, and afterwards reads the
 * tallies with calledTimes(). The lambdas that count or read settings, and each Mic, hold the
 * record through a shared_ptr and take its mutex, so services may run on other threads while the
 * test looks on.
 */
#pragma once

// Services for a Store that reach nothing outside the test: every reader answers at once with
// an empty or fixed record and counts its calls; the configuration is the one given (or none);
// the microphone is a stand-in whose status the test sets. For the tests of the views and the
// application above the Store; link the store library to use it.

#include "store/Store.h"

#include "mic/StationMicControl.h"
#include "platform/UserDefaults.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

struct CountingServices {
    // The methods and the lambdas lock for themselves; a test that touches the fields directly
    // while a Store is running must hold `lock` too.
    struct Shared {
        std::mutex lock;
        // Keyed by the short names passed in make(), such as "mac" or "tm". The three AI readers
        // share "ai", so one round through them adds 3.
        QMap<QString, int> calls;
        // While this is empty, loadConfig fails with notFound.
        std::optional<AppConfig> config;
        // Time stands still at this noon until a test assigns another value.
        QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
        bool micIsDefault = false;
        TelegramSendResult telegram = TelegramSendResult::sent();
        QStringList micCalls;

        void count(const QString& what)
        {
            std::lock_guard hold(lock);
            ++calls[what];
        }
        // A name that was never counted gives 0, and value() does not insert it.
        int calledTimes(const QString& what)
        {
            std::lock_guard hold(lock);
            return calls.value(what);
        }
    };

    // Calls are logged in Shared, so the log outlives the Mic and runs on across several of them;
    // host and port belong to the single object and start afresh with each.
    class Mic final : public StationMicControl {
    public:
        explicit Mic(std::shared_ptr<Shared> s) : s(std::move(s)) {}
        QString host() const override { return hostText; }
        QString port() const override { return portText; }
        void setHost(const QString& host) override { hostText = host; }
        void setPort(const QString& port) override { portText = port; }
        // The callback is dropped, so no status is ever reported through it.
        void setOnStatus(StatusCallback) override {}
        void start() override { note(QStringLiteral("start")); }
        void stop() override { note(QStringLiteral("stop")); }
        void setNoiseSuppression(bool on) override
        {
            note(on ? QStringLiteral("noise on") : QStringLiteral("noise off"));
        }
        void rebootStation() override { note(QStringLiteral("reboot")); }
        bool isStationDefaultInput(const QString&) const override
        {
            std::lock_guard hold(s->lock);
            return s->micIsDefault;
        }
        // Succeeds at once and leaves no entry in micCalls; the effect shows in micIsDefault,
        // which isStationDefaultInput() reads back.
        bool useStationAsDefaultInput(bool on, const QString&) override
        {
            std::lock_guard hold(s->lock);
            s->micIsDefault = on;
            return true;
        }

    private:
        void note(const QString& call)
        {
            std::lock_guard hold(s->lock);
            s->micCalls.append(call);
        }
        std::shared_ptr<Shared> s;
        QString hostText;
        QString portText = QStringLiteral("2222");
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // Every call hands out services over the same record, so two Stores made from one
    // CountingServices add to the same counters.
    Store::Services make(UserDefaults* defaults) const
    {
        // Capturing this copy instead of `this` keeps the record alive for services that outlast
        // the CountingServices object.
        const std::shared_ptr<Shared> w = shared;
        Store::Services s;
        s.now = [w] {
            std::lock_guard hold(w->lock);
            return w->clock;
        };
        s.macSnapshot = [w](int) {
            w->count(QStringLiteral("mac"));
            MacSnapshot mac;
            // The cast comes before the shift because 16 << 30 is 2^34, too large for a 32-bit
            // int.
            mac.memory.total = quint64(16) << 30;
            mac.memory.app = quint64(6) << 30;
            mac.memory.freePercent = 40;
            mac.load = {0.5, 0.4, 0.3};
            mac.cpuCount = 8;
            return mac;
        };
        s.vps = [w](const AppConfig::VPS&, const QSet<QString>&) -> Store::VPSResult {
            w->count(QStringLiteral("vps"));
            // Counted first, then failed, so a test can tell a failed read from one that was never
            // asked for.
            return std::unexpected(RemoteCollector::VPSError::ssh);
        };
        s.site = [w](const QString& host) {
            w->count(QStringLiteral("site"));
            return ProbeResult{host, host};
        };
        s.tcp = [w](const AppConfig::Target& target, double) {
            w->count(QStringLiteral("tcp"));
            return ProbeResult{target.name, target.host};
        };
        s.fleet = [w](const AppConfig&) {
            w->count(QStringLiteral("fleet"));
            FleetSnapshot read;
            // Marks the otherwise default snapshot as one that has been read.
            read.loaded = true;
            return read;
        };
        s.specs = [w] {
            w->count(QStringLiteral("specs"));
            return MacSpecs{};
        };
        s.iCloud = [w](const QString&) {
            w->count(QStringLiteral("iCloud"));
            return SyncItem{};
        };
        // The extras passed in are left as they were.
        s.feeds = [w](ModuleExtras&, const QString&) { w->count(QStringLiteral("feeds")); };
        s.vault = [w](const AppConfig::Vault&, const QDateTime& now) {
            w->count(QStringLiteral("vault"));
            return BackupStatus{QStringLiteral("backup.vault"), QStringLiteral("Vault"), now,
                                Level::ok, {}};
        };
        s.timeMachine = [w](const QDateTime& now) {
            w->count(QStringLiteral("tm"));
            return BackupStatus{QStringLiteral("backup.tm"), QStringLiteral("Time Machine"), now,
                                Level::ok, {}};
        };
        // Makes one limit reader per name; the name is captured by value because the reader is
        // called long after this call has returned.
        const auto reader = [w](const QString& name) {
            return [w, name](const QDateTime&) {
                w->count(QStringLiteral("ai"));
                return AILimit{name};
            };
        };
        s.claude = reader(QStringLiteral("Claude"));
        s.codex = reader(QStringLiteral("Codex"));
        s.antigravity = reader(QStringLiteral("Antigravity"));
        s.telegram = [w](const QString&) {
            std::lock_guard hold(w->lock);
            // Raises the counter directly: count() would lock the same non-recursive mutex a
            // second time and hang.
            ++w->calls[QStringLiteral("telegram")];
            // The future is already finished when it is returned and carries a copy of the result
            // set at that moment.
            return QtFuture::makeReadyFuture(w->telegram);
        };
        s.loadConfig = [w](const std::optional<QString>&)
            -> std::expected<AppConfig, ConfigStore::Error> {
            std::lock_guard hold(w->lock);
            // As with telegram, the lock is already held here, so count() must not be called.
            ++w->calls[QStringLiteral("config")];
            if (w->config)
                return *w->config;
            return std::unexpected(ConfigStore::Error{ConfigStore::Error::Kind::notFound,
                                                      QStringLiteral("нет файла")});
        };
        // Nothing saved is ever given back: loading finds no tracker, and saveAlerts discards what
        // it gets.
        s.loadAlerts = [] { return std::optional<AlertTracker>(); };
        s.saveAlerts = [](const AlertTracker&) {};
        s.micLog = [](const QString&) {};
        s.systemLog = [](const QString&) {};
        s.loginStatus = [] { return LoginItem::Status::notRegistered; };
        // Reports success for either value, while loginStatus stays at notRegistered.
        s.setLogin = [](bool) -> std::expected<void, QString> { return {}; };
        s.makeMic = [w] { return std::make_unique<Mic>(w); };
        // Passed on as a plain pointer; nothing here deletes it.
        s.defaults = defaults;
        return s;
    }
};
