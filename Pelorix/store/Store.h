#pragma once

#include "collectors/Backups.h"
#include "collectors/Fleet.h"
#include "collectors/History.h"
#include "collectors/MacSnapshot.h"
#include "collectors/MacSpecs.h"
#include "collectors/ModuleExtras.h"
#include "collectors/Probes.h"
#include "collectors/RemoteCollector.h"
#include "collectors/Subscriptions.h"
#include "common/Issue.h"
#include "common/Level.h"
#include "config/AppConfig.h"
#include "config/ConfigStore.h"
#include "config/SyncItem.h"
#include "health/AlertTracker.h"
#include "health/DiskForecast.h"
#include "health/TelegramSendResult.h"
#include "limits/AILimit.h"
#include "mic/StationMicControl.h"
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFlags>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QTimer;
class UserDefaults;

// The application's one observable state: every figure the dashboard, the menu-bar label and
// the panel show, and the owner of the configuration, the microphone, the refresh timers, the
// histories, the issue list and the alert memory. It lives on the main thread and takes no
// locks; blocking work runs on thread pools and comes back through QFuture::then(this, ...).
//
// Views read the fields through the getters below and follow `changed`, which carries the
// fields assigned since the last emission (one emission per pass of the event loop).
class Store : public QObject {
    Q_OBJECT
public:
    // One flag per published field.
    enum class Field : quint32 {
        mac = 1u << 0,
        vps = 1u << 1,
        vpsError = 1u << 2,
        vpsFetchedAt = 1u << 3,
        sites = 1u << 4,
        vpn = 1u << 5,
        subs = 1u << 6,
        issues = 1u << 7,
        sparks = 1u << 8,
        ai = 1u << 9,
        localBackups = 1u << 10,
        fleet = 1u << 11,
        fleetFetchedAt = 1u << 12,
        nodeFetchedAt = 1u << 13,
        fleetStale = 1u << 14,
        staleNodes = 1u << 15,
        configError = 1u << 16,
        extras = 1u << 17,
        hasStation = 1u << 18,
        hasTelegram = 1u << 19,
        isDemo = 1u << 20,
        remoteUpdated = 1u << 21,
        launchAtLogin = 1u << 22,
        mic = 1u << 23,
        stationIsDefaultInput = 1u << 24,
        stationNoiseSuppression = 1u << 25,
        telegramAlerts = 1u << 26,
        telegramFailure = 1u << 27,
        config = 1u << 28,
    };
    Q_DECLARE_FLAGS(Fields, Field)

    using VPSResult = std::expected<VPSInfo, RemoteCollector::VPSError>;

    // Everything the Store reads the world through. `live()` is this machine; tests replace
    // parts. The collectors and readers run on worker threads, one call at a time per reader.
    struct Services {
        std::function<QDateTime()> now;
        // A whole sample, or why its sources could not be read.
        std::function<std::expected<MacSnapshot, QString>(int appLimit)> macSnapshot;
        std::function<VPSResult(const AppConfig::VPS& vps, const QSet<QString>& ownIPs)> vps;
        std::function<ProbeResult(const QString& host)> site;
        std::function<ProbeResult(const AppConfig::Target& target, double timeout)> tcp;
        std::function<FleetSnapshot(const AppConfig& config)> fleet;
        std::function<MacSpecs()> specs;
        std::function<SyncItem(const QString& home)> iCloud;
        std::function<void(ModuleExtras& extras, const QString& dir)> feeds;
        std::function<BackupStatus(const AppConfig::Vault& vault, const QDateTime& now)> vault;
        std::function<BackupStatus(const QDateTime& now)> timeMachine;
        // The three AI-limit readers, each keeping its own cache between calls.
        std::function<AILimit(const QDateTime& now)> claude;
        std::function<AILimit(const QDateTime& now)> codex;
        std::function<AILimit(const QDateTime& now)> antigravity;
        // One Telegram send with the stored settings; the future finishes with its outcome.
        std::function<QFuture<TelegramSendResult>(const QString& text)> telegram;
        std::function<std::expected<AppConfig, ConfigStore::Error>(
            const std::optional<QString>& bundled)>
            loadConfig;
        std::function<std::optional<AlertTracker>()> loadAlerts;
        std::function<void(const AlertTracker& tracker)> saveAlerts;
        // The microphone log and the system log.
        std::function<void(const QString& line)> micLog;
        std::function<void(const QString& line)> systemLog;
        // The reads that found no room in the table of descriptors in time, in their own
        // words ("узел a.example"), each until it finds room again (Descriptors::shortfalls).
        std::function<QStringList()> shortfalls = [] { return QStringList(); };
        // The login item: its status; registering (on) or unregistering it.
        std::function<LoginItem::Status()> loginStatus;
        std::function<std::expected<void, QString>(bool on)> setLogin;
        std::function<std::unique_ptr<StationMicControl>()> makeMic;
        UserDefaults* defaults = nullptr;
        // The demonstration stands in for every reading: the Store reads none of the user's
        // files, starts nothing and writes nothing, and the login item is left as it is.
        bool demonstration = false;

        static Services live();
        // The live ones, but with a microphone that never reaches the audio system or the
        // Station, and `demonstration` set: the demonstration shows its own.
        static Services demo();
    };

    explicit Store(Services services = Services::live(), QObject* parent = nullptr);
    ~Store() override;

    // The most recently constructed Store while it exists.
    static Store* current();
    // Probes and ssh reads only wait, so they get a thread each rather than the cores. The
    // pool is never destroyed: a Store going away does not wait for an ssh time-out.
    static QThreadPool& waits();

    // Published fields.
    const std::optional<MacSnapshot>& mac() const { return mac_; }
    const std::optional<VPSInfo>& vps() const { return vps_; }
    const std::optional<QString>& vpsError() const { return vpsError_; }
    const std::optional<QDateTime>& vpsFetchedAt() const { return vpsFetchedAt_; }
    const QList<ProbeResult>& sites() const { return sites_; }
    const QList<ProbeResult>& vpn() const { return vpn_; }
    const QList<SubscriptionItem>& subs() const { return subs_; }
    const QList<Issue>& issues() const { return issues_; }
    // At most 96 values per history key, oldest first.
    const QHash<QString, QList<double>>& sparks() const { return sparks_; }
    // Claude, Codex, Antigravity.
    const QList<AILimit>& ai() const { return ai_; }
    // The vault backup when configured, then Time Machine.
    const QList<BackupStatus>& localBackups() const { return localBackups_; }
    const FleetSnapshot& fleet() const { return fleet_; }
    const std::optional<QDateTime>& fleetFetchedAt() const { return fleetFetchedAt_; }
    const QHash<QString, QDateTime>& nodeFetchedAt() const { return nodeFetchedAt_; }
    bool fleetStale() const { return fleetStale_; }
    const QSet<QString>& staleNodes() const { return staleNodes_; }
    const std::optional<QString>& configError() const { return configError_; }
    const ModuleExtras& extras() const { return extras_; }
    bool hasStation() const { return hasStation_; }
    bool hasTelegram() const { return hasTelegram_; }
    bool isDemo() const { return isDemo_; }
    const std::optional<QDateTime>& remoteUpdated() const { return remoteUpdated_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    const StationMicControl::Status& mic() const { return mic_; }
    bool stationIsDefaultInput() const { return stationIsDefaultInput_; }
    bool stationNoiseSuppression() const { return stationNoiseSuppression_; }
    bool telegramAlerts() const { return telegramAlerts_; }
    const std::optional<QString>& telegramFailure() const { return telegramFailure_; }
    // Published by every reload that reads config.json; a failed read keeps the last one.
    const std::optional<AppConfig>& config() const { return config_; }

    // Plain fields that views and the application read.
    StationMicControl& stationMic() const { return *stationMic_; }
    const QList<QTimer*>& timers() const { return timers_; }
    QTimer* remoteTimer() const { return remoteTimer_; }
    bool macBusy() const { return macBusy_; }
    bool remoteBusy() const { return remoteBusy_; }
    bool aiBusy() const { return aiBusy_; }
    bool fleetBusy() const { return fleetBusy_; }
    bool alertBusy() const { return alertBusy_; }
    int hiddenTicks() const { return hiddenTicks_; }
    const std::optional<AlertTracker>& tracker() const { return tracker_; }
    const std::optional<MacSpecs>& macSpecs() const { return macSpecs_; }
    const QDateTime& historySavedAt() const { return historySavedAt_; }
    // When the figures of `mac` were read: samples that cannot be read keep them a while.
    const std::optional<QDateTime>& macSampledAt() const { return macSampledAt_; }

    // Where the history book and the disk samples live, fixed on first use.
    QString historyURL();
    QString diskForecastURL();
    // Loaded on first use.
    HistoryBook& history();
    DiskForecast& vpsDiskForecast();
    // The samples saved at `path`; an empty forecast when it cannot be read or decoded, or
    // when it names a VPS host other than `host` (a file without one is taken as of `host`;
    // an empty `host` takes any). A host of the wrong kind is left out, as if there were
    // none, and told to `log`. Any thread.
    static DiskForecast readDiskForecast(const QString& path, const QString& host = {},
                                         const std::function<void(const QString& line)>& log = {});

    // The application's answer to "is a dashboard window wider than 500 points visible and
    // not covered?"; without one, no window counts as in view.
    void setWindowInView(std::function<bool()> inView);

    // Once per process: the microphone, the first refreshes and the timers; nothing over the
    // demonstration data.
    void start();
    // The 3-second tick: a Mac sample, every tick while a window is in view, else every 10th.
    void tick();
    void scheduleRemoteTimer();
    void syncStation();
    void reloadConfig();
    void publishIssues();
    void applyMicStatus(const StationMicControl::Status& status);
    void initLaunchAtLogin();
    void setLaunchAtLogin(bool on);
    // The noise-suppression command's own assignment; the default and the microphone are the
    // command's business.
    void setStationNoiseSuppression(bool on);
    // The save at exit: not held back by the five-minute rule.
    void saveHistoryAtExit();

    // Starters of the refreshes. Each does nothing while its own refresh runs, without what
    // it needs, or over the demonstration data; the work runs off the main thread and is
    // applied back on it. A remote or fleet read whose sources a reload changed while it ran
    // is followed at once by one read of the settings as they are then.
    void startMacSample();
    // Finishes when the run (and its alert send) is over; at once when skipped.
    QFuture<void> refreshRemote();
    void startAIRead();
    void startFleetRead();
    void startExtrasRead();
    // Subscriptions for today, the issue list, then a local-backups read.
    void refreshSubs();

    // The results of the refreshes, applied on the main thread.
    // A failed sample keeps the last figures for a minute, then the Mac reads as no data; it
    // records no history and is told to the system log once for each reason.
    void applyMac(const std::expected<MacSnapshot, QString>& sample);
    void applyVPS(const VPSResult& result);
    void applySites(const QList<ProbeResult>& sites);
    // The VPN probes, the probe histories (but of the results kept from an earlier round, by
    // id), the end time, the issues.
    void applyVPN(const QList<ProbeResult>& vpn, const QSet<QString>& unprobed = {});
    void applyAI(const QList<AILimit>& ai);
    void applyBackups(const QList<BackupStatus>& backups);
    void applyExtras(const ModuleExtras& extras);
    void mergeFleet(const FleetSnapshot& snapshot);
    void recordHistory(const QString& key, double value);
    void recordVPSDisk(const VPSInfo& info);

    // The host names of the configured nodes.
    QSet<QString> configuredNodeHosts() const;
    // The issue list of the current state, worst first.
    QList<Issue> computeIssues() const;
    // The sources that have given nothing since the start, by name: a Mac sample ("mac"), a
    // remote refresh ("remote"), a VPS snapshot ("vps"), the fleet's answer from the VPS
    // ("fleet"), a reading of the mail host configured now ("mail"), a reading of a node
    // ("node <host>"), the local backups ("backups"), the extras ("extras"). A source whose
    // reading went with a change of the settings has given nothing either. To the alert
    // memory the keys of their issues are neither present nor absent.
    QSet<QString> unreportedKeys() const;
    // How the source of an issue key stands for the alert memory: not yet reported, no longer
    // in the settings (a node, bot, site, VPN target, mail host or the Vault job taken out or
    // renamed), or reported. A key of no known form counts as reported.
    AlertTracker::Standing standing(const QString& key) const;
    // What each source is read from, for the sources whose issue keys do not say it: "mail"
    // the mail host, "vps" the VPS's host, "vault" the Vault job's unit and log, and each VPN
    // target, by its key "vpn.<name>", its host and port. A reading or a memory of another
    // origin is not the source's.
    static QHash<QString, QString> origins(const AppConfig& config);
    // The mail host asked about by the last fleet read that came back; none before one.
    const std::optional<QString>& mailReadFor() const { return mailReadFor_; }

    // Alerts: after a remote refresh; the switch; the test message of the menu.
    QFuture<void> sendAlerts();
    void setTelegramAlerts(bool on);
    QFuture<void> sendTestMessage();

    // Small questions about the state.
    Level worstLevel() const;
    QList<QString> issueTexts() const;
    std::optional<AILimit> exhaustedLimit() const;
    bool vpsStale() const;
    bool sitesFailLocally() const;
    std::optional<double> nodeStaleAge(const QString& host, const QDateTime& now) const;
    QList<BackupStatus> allBackups() const;
    std::optional<QString> summaryLine() const;
    std::optional<double> siteUptime(const QString& host) const;
    void setStationDefaultInput(bool on);
    // The demonstration values of the picture modes and of "--demo": from here on the Store
    // reads, starts, sends and saves nothing.
    void loadDemo();
    // The Store's clock. Views count ages against it too, so a fixed clock holds for them.
    QDateTime now() const { return services.now(); }

signals:
    void changed(Store::Fields fields);

private:
    // Calls `then` on the main thread once `future` has finished (or was cancelled), unless
    // this Store is gone by then. A watcher rather than QFuture::then(): Qt 6.4 can run a
    // continuation twice when its future finishes on another thread while it is attached,
    // and the second run crashes.
    template <class T, class F> void whenDone(const QFuture<T>& future, F then)
    {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this,
                [watcher, then = std::move(then)]() mutable {
                    watcher->deleteLater();
                    then();
                });
        watcher->setFuture(future);
    }
    // Hands the future's value to `work` on the main thread (nothing when it was cancelled);
    // the returned future finishes after `work`, or is cancelled with the Store.
    template <class T, class F> QFuture<void> onMain(QFuture<T> future, F work)
    {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> finished = done->future();
        whenDone(future, [future, done, work = std::move(work)]() mutable {
            if (!future.isCanceled()) {
                if constexpr (std::is_void_v<T>)
                    work();
                else
                    work(future.result());
            }
            done->finish();
        });
        return finished;
    }
    // Hands `work` all of `futures` once every one of them has finished.
    template <class T, class F>
    void onMainAll(const QList<QFuture<T>>& futures, F work, qsizetype from = 0)
    {
        if (from == futures.size()) {
            work(futures);
            return;
        }
        whenDone(futures[from], [this, futures, work = std::move(work), from]() mutable {
            onMainAll(futures, std::move(work), from + 1);
        });
    }
    // Marks fields as assigned; `changed` follows once the event loop runs again.
    void touch(Fields fields);
    void emitChanged();
    void startBackupsRead(const std::optional<AppConfig::Vault>& vault);
    // After a remote round or a fleet read: what its threads freed goes back to the system.
    void releaseFreedMemory();
    // Never in a read-only run.
    void saveTracker(const AlertTracker& tracker);
    // Mail or bots are configured, so a fleet read should bring some.
    bool expectsFleetData() const;
    // The issues of the sources that first reported after alerts were switched on join that
    // baseline.
    void quietLateReports();
    // The name in unreportedKeys() of the source an issue key comes from; none for the keys
    // known from the start (configuration, subscriptions) and those of no known form.
    static std::optional<QString> issueSource(const QString& key);
    // The mail's, the VPS's, the Vault job's and a VPN target's keys do not name what is read
    // of them: the memory's entries read from another origin go, so that this one's problems
    // start fresh.
    void followOrigins(AlertTracker& tracker) const;
    // The name in origins() of the source of an issue key; none for the keys that name what
    // is read ("site.<host>", "node.<host>…", "bot.<unit>") and for those of no known form.
    static std::optional<QString> originName(const QString& key);
    // After a reload: the readings whose source the settings no longer name, or now read from
    // elsewhere, go, as if their source were new (`before`, the settings they were read under).
    void keepOwnReadings(const AppConfig& before);
    // What of a reading taken under older settings is still its source's: a site by its
    // host, a VPN probe by the target it was probed for (`before`, the settings of the probe),
    // the mail by its host, a node by its host, a bot by its unit (its name is the settings').
    QList<ProbeResult> ownSites(QList<ProbeResult> sites) const;
    QList<ProbeResult> ownTargets(QList<ProbeResult> probes, const AppConfig& before) const;
    FleetSnapshot ownFleet(FleetSnapshot snapshot) const;
    // The VPS changed: its disk samples and histories were another machine's.
    void forgetVPSReadings();
    // The VPS is known by its host: another user on it is the same machine.
    static QString vpsHost(const AppConfig::VPS& vps);
    // The disk samples, with the VPS host they were taken of; never in a read-only run.
    void saveDiskForecast();

    Services services;
    std::function<bool()> windowInView;
    Fields pending;
    bool emitQueued = false;

    // Published, in declaration order.
    std::optional<MacSnapshot> mac_;
    std::optional<VPSInfo> vps_;
    std::optional<QString> vpsError_;
    std::optional<QDateTime> vpsFetchedAt_;
    QList<ProbeResult> sites_;
    QList<ProbeResult> vpn_;
    QList<SubscriptionItem> subs_;
    QList<Issue> issues_;
    QHash<QString, QList<double>> sparks_;
    QList<AILimit> ai_;
    QList<BackupStatus> localBackups_;
    FleetSnapshot fleet_;
    std::optional<QDateTime> fleetFetchedAt_;
    QHash<QString, QDateTime> nodeFetchedAt_;
    bool fleetStale_ = false;
    QSet<QString> staleNodes_;
    std::optional<QString> configError_;
    ModuleExtras extras_;
    bool hasStation_ = false;
    bool hasTelegram_ = false;
    bool isDemo_ = false;
    std::optional<QDateTime> remoteUpdated_;
    bool launchAtLogin_ = false;
    StationMicControl::Status mic_;
    bool stationIsDefaultInput_ = false;
    bool stationNoiseSuppression_ = true;

    // Plain.
    std::unique_ptr<StationMicControl> stationMic_;
    std::optional<AppConfig> config_;
    QList<QTimer*> timers_;
    bool remoteBusy_ = false;
    bool aiBusy_ = false;
    bool fleetBusy_ = false;
    bool alertBusy_ = false;
    std::optional<AlertTracker> tracker_;
    // unreportedKeys() as of the issue list.
    QSet<QString> unreported_;
    bool backupsRead_ = false;
    bool extrasRead_ = false;
    QTimer* remoteTimer_ = nullptr;
    int hiddenTicks_ = 0;
    bool macBusy_ = false;
    std::optional<QDateTime> macSampledAt_;
    QSet<QString> macFailuresLogged_;
    std::optional<HistoryBook> history_;
    QDateTime historySavedAt_;
    bool telegramAlerts_ = false;
    int alertGeneration = 0;
    std::optional<QString> telegramFailure_;
    std::optional<MacSpecs> macSpecs_;
    std::optional<DiskForecast> vpsDiskForecast_;
    std::optional<QString> historyURL_;
    std::optional<QString> diskForecastURL_;
    std::optional<QString> mailReadFor_;
    // Reads without a busy flag may overlap: only the newest one started is applied.
    quint64 backupsRun = 0;
    quint64 extrasRun = 0;

    static QPointer<Store> latest;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Store::Fields)
