#include "store/Store.h"

#include "common/Files.h"
#include "common/IdleThreads.h"
#include "config/StorageGuard.h"
#include "platform/Heap.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

QPointer<Store> Store::latest;

namespace {

const QString stationDevice = u"BlackHole 2ch"_s;
const QString defaultStationPort = u"2222"_s;
constexpr int probeThreads = 64;

// What the settings file holds as a Boolean: QSettings writes "true" and "false", a hand
// edit may leave a number.
std::optional<bool> boolValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        return std::nullopt;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return std::nullopt;
    }
}

QTimer* repeating(QObject* owner, int seconds)
{
    auto* timer = new QTimer(owner);
    // A coarse timer may fire 5 % early: 30 s on the 600-s timer.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(seconds * 1000);
    return timer;
}

} // namespace

Store::Store(Services services, QObject* parent) : QObject(parent), services(std::move(services))
{
    fleet_ = FleetSnapshot(now());
    stationMic_ = this->services.makeMic();
    if (this->services.demonstration) {
        // Not the history, the alert memory, the configuration, the autostart entry nor the
        // preferences: an empty book stands in, so none is ever loaded.
        history_ = HistoryBook();
        latest = this;
        return;
    }
    launchAtLogin_ = this->services.loginStatus() == LoginItem::Status::enabled;
    stationIsDefaultInput_ = stationMic_->isStationDefaultInput(stationDevice);
    stationNoiseSuppression_ =
        boolValue(this->services.defaults->value(u"stationNoiseSuppression"_s)).value_or(true);
    tracker_ = this->services.loadAlerts();
    // Earlier runs awaited the mail with the bots, as "fleet".
    if (tracker_ && tracker_->awaiting.contains(u"fleet"_s))
        tracker_->awaiting.insert(u"mail"_s);
    telegramAlerts_ =
        boolValue(this->services.defaults->value(u"telegramAlerts"_s)).value_or(false);

    history();
    reloadConfig();
    latest = this;
}

// Reads still under way end on their own; their results go nowhere.
Store::~Store() = default;

QThreadPool& Store::waits()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(probeThreads);
        p->setExpiryTimeout(IdleThreads::expiryMs);
        return p;
    }();
    return *pool;
}

void Store::releaseFreedMemory()
{
    // A read's threads and exchanges free all they used, but the freed pages stay resident,
    // scattered through the heaps, and round after round the next reads' pieces land on new
    // ones. Given back once the read's threads have ended too: an idle one waits for more work
    // first, and an ending one hands what it kept for itself back to the heap.
    QTimer::singleShot(IdleThreads::expiryMs + 500, this, [] { Heap::trim(); });
}

Store* Store::current()
{
    return latest.data();
}

void Store::touch(Fields fields)
{
    pending |= fields;
    if (emitQueued)
        return;
    emitQueued = true;
    QMetaObject::invokeMethod(this, &Store::emitChanged, Qt::QueuedConnection);
}

void Store::emitChanged()
{
    emitQueued = false;
    const Fields fields = pending;
    pending = {};
    if (fields)
        emit changed(fields);
}

QString Store::historyURL()
{
    if (!historyURL_) {
        if (qEnvironmentVariableIsSet("PELORIX_HISTORY"))
            historyURL_ = Files::expandTilde(qEnvironmentVariable("PELORIX_HISTORY"));
        else
            historyURL_ = HistoryBook::defaultURL();
    }
    return *historyURL_;
}

QString Store::diskForecastURL()
{
    if (!diskForecastURL_)
        diskForecastURL_ = ConfigStore::directory() + u"/vps-disk-history.json"_s;
    return *diskForecastURL_;
}

HistoryBook& Store::history()
{
    if (!history_) {
        HistoryBook book = HistoryBook::load(historyURL());
        const QDateTime at = now();
        sparks_.clear();
        for (auto it = book.series.cbegin(); it != book.series.cend(); ++it)
            sparks_.insert(it.key(), it.value().downsampled(96, at));
        touch(Field::sparks);
        history_ = std::move(book);
    }
    return *history_;
}

DiskForecast& Store::vpsDiskForecast()
{
    // The remote refresh reads the file on its worker before the first sample comes in.
    if (!vpsDiskForecast_)
        vpsDiskForecast_ =
            readDiskForecast(diskForecastURL(), config_ ? vpsHost(config_->vps) : QString(),
                             services.systemLog);
    return *vpsDiskForecast_;
}

void Store::setWindowInView(std::function<bool()> inView)
{
    windowInView = std::move(inView);
}

void Store::start()
{
    // The demonstration is all there is: no microphone, no readings, no timers.
    if (isDemo_)
        return;
    services.micLog(u"Store.start, таймеров "_s + QString::number(timers_.size()));
    if (!timers_.isEmpty())
        return;

    // The microphone reports on its own thread; the status hops over through the
    // application object, which outlives every Store, and is dropped once this one is gone.
    const QPointer<Store> self(this);
    stationMic_->setOnStatus([self](const StationMicControl::Status& status) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, status] {
                if (self)
                    self->applyMicStatus(status);
            },
            Qt::QueuedConnection);
    });
    stationMic_->setNoiseSuppression(stationNoiseSuppression_);
    syncStation();

    startMacSample();
    refreshRemote();
    startAIRead();
    startFleetRead();
    startExtrasRead();
    scheduleRemoteTimer();

    // Each firing queues its work, so the start rules are judged when it runs.
    const std::pair<int, void (Store::*)()> table[] = {
        {3, &Store::tick},          {600, &Store::refreshSubs},    {60, &Store::startAIRead},
        {300, &Store::startFleetRead}, {60, &Store::startExtrasRead},
    };
    for (const auto& [seconds, work] : table) {
        QTimer* timer = repeating(this, seconds);
        connect(timer, &QTimer::timeout, this, work, Qt::QueuedConnection);
        timers_.append(timer);
    }
    for (QTimer* timer : std::as_const(timers_))
        timer->start();
}

void Store::tick()
{
    if (windowInView && windowInView()) {
        hiddenTicks_ = 0;
    } else {
        ++hiddenTicks_;
        if (hiddenTicks_ % 10 != 0)
            return;
    }
    startMacSample();
}

void Store::scheduleRemoteTimer()
{
    qint64 seconds = 60;
    if (config_ && config_->remoteInterval)
        seconds = std::max<qint64>(*config_->remoteInterval, 15);
    // QTimer counts in int milliseconds: a larger interval waits as long as it can.
    const int ms = int(std::min<qint64>(seconds, std::numeric_limits<int>::max() / 1000) * 1000);
    if (remoteTimer_ && remoteTimer_->isActive() && remoteTimer_->interval() == ms)
        return;
    delete remoteTimer_;
    remoteTimer_ = new QTimer(this);
    remoteTimer_->setTimerType(Qt::PreciseTimer);
    remoteTimer_->setInterval(ms);
    connect(remoteTimer_, &QTimer::timeout, this, [this] { refreshRemote(); }, Qt::QueuedConnection);
    remoteTimer_->start();
}

void Store::syncStation()
{
    QString host;
    QString port = defaultStationPort;
    if (config_)
        if (const std::optional<AppConfig::Station> station = config_->effectiveStation()) {
            host = station->host;
            if (station->port)
                port = QString::number(*station->port);
        }
    if (host == stationMic_->host() && port == stationMic_->port())
        return;
    if (!stationMic_->host().isEmpty())
        stationMic_->stop();
    stationMic_->setHost(host);
    stationMic_->setPort(port);
    if (!host.isEmpty())
        stationMic_->start();
}

void Store::reloadConfig()
{
    if (isDemo_)
        return;
    std::optional<QString> bundled;
    if (QFile::exists(u":/config.json"_s))
        bundled = u":/config.json"_s;
    std::expected<AppConfig, ConfigStore::Error> loaded = services.loadConfig(bundled);
    if (loaded) {
        std::optional<AppConfig> before = std::exchange(config_, std::move(*loaded));
        configError_.reset();
        touch(Field::config);
        if (before)
            keepOwnReadings(*before);
    } else {
        configError_ = u"Не прочитан config.json: "_s + loaded.error().description;
    }
    hasStation_ = config_ && config_->effectiveStation();
    hasTelegram_ = config_ && config_->effectiveTelegram();
    touch(Field::configError | Field::hasStation | Field::hasTelegram);

    refreshSubs();
    publishIssues();
    if (!timers_.isEmpty()) {
        syncStation();
        scheduleRemoteTimer();
        refreshRemote();
        startFleetRead();
    }
}

void Store::publishIssues()
{
    QList<Issue> computed = computeIssues();
    unreported_ = unreportedKeys();
    if (computed != issues_) {
        issues_ = std::move(computed);
        touch(Field::issues);
    }
    quietLateReports();
}

void Store::applyMicStatus(const StationMicControl::Status& status)
{
    mic_ = status;
    stationIsDefaultInput_ = stationMic_->isStationDefaultInput(stationDevice);
    touch(Field::mic | Field::stationIsDefaultInput);
}

void Store::initLaunchAtLogin()
{
    // A demonstration run does not register the program.
    if (isDemo_)
        return;
    const bool initialized =
        boolValue(services.defaults->value(u"launchAtLoginInitialized"_s)).value_or(false);
    const LoginItem::Status status = services.loginStatus();
    if (initialized) {
        launchAtLogin_ = status == LoginItem::Status::enabled;
        touch(Field::launchAtLogin);
        return;
    }
    if (status != LoginItem::Status::enabled)
        setLaunchAtLogin(true);
    const LoginItem::Status after = services.loginStatus();
    // Left unset otherwise, so the next launch tries again.
    if (after == LoginItem::Status::enabled || after == LoginItem::Status::requiresApproval)
        services.defaults->setValue(u"launchAtLoginInitialized"_s, true);
}

void Store::setLaunchAtLogin(bool on)
{
    // The demonstration shows the item but leaves the user's entry alone.
    if (services.demonstration) {
        touch(Field::launchAtLogin);
        return;
    }
    const std::expected<void, QString> done = services.setLogin(on);
    if (!done)
        services.systemLog(u"Pelorix: автозапуск не переключён: "_s + done.error());
    launchAtLogin_ = services.loginStatus() == LoginItem::Status::enabled;
    touch(Field::launchAtLogin);
}

void Store::setStationNoiseSuppression(bool on)
{
    stationNoiseSuppression_ = on;
    touch(Field::stationNoiseSuppression);
}

void Store::saveHistoryAtExit()
{
    // The demonstration added nothing to the book it loaded.
    if (isDemo_)
        return;
    historySavedAt_ = now();
    history().save(historyURL());
}
