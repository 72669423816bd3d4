#include "mic/StationMic.h"

#include "common/Files.h"
#include "mic/Diag.h"
#include "platform/ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

constexpr int lingerSeconds = 30;
constexpr int idleTicksBeforeLinger = 3;
constexpr qint64 quickStreamMs = 5000;
constexpr qint64 masterRetryMs = 10000;
constexpr int masterCheckMs = 3000;
constexpr qint64 rebootGiveUpMs = 240000;
// Every wait at the exit: SIGTERM once this has passed, SIGKILL a second later.
constexpr int exitGraceMs = 6000;
constexpr int exitKillMs = 1000;
// A microphone that goes away without the exit's clean-up still reaps its children.
constexpr int teardownMs = 2000;

const QDateTime& distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

std::mutex& sharedLock()
{
    static std::mutex lock;
    return lock;
}

StationMic*& sharedMic()
{
    static StationMic* mic = nullptr;
    return mic;
}

QString target(const QString& host)
{
    return u"root@"_s + host;
}

// The tail of a "-O" command. When a dying control connection still takes the socket's connect
// but not its hello, ssh falls back to logging in with no command: a shell on the speaker that
// reads our standard input, and whose status would pass for the answer. It must fail instead.
QStringList masterCommandTail(const QString& port, const QString& host)
{
    return {u"-o"_s, u"ProxyCommand=false"_s, u"-p"_s, port, target(host)};
}

int remaining(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// Waits for the children to end; those still running after `graceMs` get SIGTERM, and SIGKILL
// a second later. Whatever still runs after that is left to its fate.
void endWithin(const std::vector<ChildProcess*>& children, int graceMs)
{
    const QDeadlineTimer grace(graceMs, Qt::PreciseTimer);
    for (ChildProcess* c : children)
        c->waitForExit(remaining(grace));
    for (ChildProcess* c : children)
        c->terminate(-1);
    const QDeadlineTimer hard(exitKillMs, Qt::PreciseTimer);
    for (ChildProcess* c : children)
        c->waitForExit(remaining(hard));
    for (ChildProcess* c : children)
        if (c->running()) {
            c->kill();
            c->waitForExit(exitKillMs);
        }
}

template <class T>
void appendRaw(std::vector<ChildProcess*>& to, const std::vector<std::unique_ptr<T>>& from)
{
    for (const auto& c : from)
        to.push_back(c.get());
}

} // namespace

StationMic::StationMic() : StationMic(Options{}) {}

StationMic::StationMic(Options options)
    : sshProgram(std::move(options.ssh)), clock(std::move(options.now)),
      audio(options.audio ? std::move(options.audio) : StationAudio::system()),
      socket(Files::home() + u"/Library/Caches/Pelorix/ssh-station"_s),
      notices(options.bus.isEmpty() ? std::make_unique<DistributedNotifications>()
                                    : std::make_unique<DistributedNotifications>(options.bus)),
      masterCheckedAt(distantPast()), streamStarted(distantPast()), retryAfter(distantPast()),
      lingerUntil(distantPast()),
      health(healthSide,
             [this](const QStringList& arguments, bool output, int killAfterMs,
                    ChildRunner::Done done) {
                 if (!runner)
                     runner = std::make_unique<ChildRunner>(queue, sshProgram);
                 return runner->run(arguments, output, killAfterMs, std::move(done));
             }),
      flush(ring, {[this](const QString& id) { postFlushDone(id); },
                   [this](bool on) {
                       if (!on)
                           flushPoll.cancel();
                       else
                           flushPoll = queue.every(FlushHandshake::pollMs,
                                                   [this] { settleFlushWaiters(false); });
                   }})
{
    // A write to the LED channel after the speaker has gone must fail, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    const std::lock_guard guard(sharedLock());
    sharedMic() = this;
}

StationMic::~StationMic()
{
    // No request is handled from here on, and none is still being handed over.
    flushObserver.reset();
    holdObserver.reset();
    {
        const std::lock_guard guard(sharedLock());
        if (sharedMic() == this)
            sharedMic() = nullptr;
    }
    // The children and the listeners belong to the queue's thread: they end there.
    queue.sync([this] {
        ended = true;
        timer.cancel();
        ringTimer.cancel();
        flushPoll.cancel();
        runner.reset();
        engine.reset();
        listener.reset();
        std::vector<std::unique_ptr<ChildProcess>> all = std::exchange(retired, {});
        for (auto& c : std::exchange(cleanups, {}))
            all.push_back(std::move(c));
        for (auto* one : {&ssh, &master})
            if (*one)
                all.push_back(std::move(*one));
        std::vector<ChildProcess*> running;
        for (const auto& c : all) {
            c->onExit([](int) {});
            c->closeInput();
            c->terminate(-1);
            running.push_back(c.get());
        }
        const QDeadlineTimer deadline(teardownMs, Qt::PreciseTimer);
        for (ChildProcess* c : running)
            if (!c->waitForExit(remaining(deadline))) {
                c->kill();
                c->waitForExit(exitKillMs);
            }
    });
    queue.shutdown();
}

StationMic* StationMic::shared()
{
    const std::lock_guard guard(sharedLock());
    return sharedMic();
}

// ---- The owner's side

void StationMic::setHost(const QString& host)
{
    ownerHost = host;
    queue.post([this, host] { host_ = host; });
}

void StationMic::setPort(const QString& port)
{
    ownerPort = port;
    queue.post([this, port] { port_ = port; });
}

void StationMic::setDeviceName(const QString& name)
{
    queue.post([this, name] { deviceName = name; });
}

void StationMic::setOnStatus(StatusCallback callback)
{
    queue.post([this, callback = std::move(callback)] { onStatus = callback; });
}

void StationMic::start()
{
    if (ownerHost.isEmpty())
        return;
    Diag::log(u"старт наблюдения"_s);
    // The handlers only hand over; they run on the notifications' own thread.
    flushObserver = notices->observe(
        FlushHandshake::flushRequest(), [this](const DistributedNotifications::Notice& n) {
            const FlushHandshake::Request r = FlushHandshake::read(n.object, n.userInfo, now());
            queue.post([this, r] {
                handleFlush(r.id, r.moment);
                releaseRing();
            });
        });
    holdObserver = notices->observe(FlushHandshake::holdNotice(),
                                    [this](const DistributedNotifications::Notice&) {
                                        queue.post([this] { resumeRing(); });
                                    });
    queue.post([this] {
        watching = true;
        scheduleTick();
    });
}

void StationMic::stop()
{
    // A tick that fires or was queued before the stop's work below runs no more.
    watching = false;
    flushObserver.reset();
    holdObserver.reset();
    queue.post([this] {
        watching = false; // also after a start() whose work came first
        timer.cancel();
        // The device's news and a probe's or a reboot's end are nobody's now.
        listener.reset();
        listenedDevice.reset();
        runner.reset();
        health.healthRunning = false;
        stopStream();
        if (master)
            retire(std::move(master));
    });
}

void StationMic::setNoiseSuppression(bool on)
{
    queue.post([this, on] { pipeline.setNoiseSuppression(on); });
}

void StationMic::rebootStation()
{
    queue.post([this] {
        if (watching)
            reboot();
    });
}

bool StationMic::isStationDefaultInput(const QString& deviceName) const
{
    return audio->isStationDefaultInput(deviceName);
}

bool StationMic::useStationAsDefaultInput(bool on, const QString& deviceName)
{
    return audio->useStationAsDefaultInput(on, deviceName);
}

void StationMic::cleanupStation(bool wait)
{
    if (wait)
        queue.sync([this] { finish(); });
    else
        queue.post([this] { launchCleanup(); });
}

// ---- Command lines

QString StationMic::cleanupScript()
{
    return u"for p in $(ps | awk '/vezudid ca[t]$/ {print $1}'); do [ $p != $$ ] && kill $p "
           u"2>/dev/null; done; for p in $(ps | awk '/vezudid rin[g]$/ {print $1}'); do [ $p != "
           u"$$ ] && kill $p 2>/dev/null; done; dd if=/dev/zero of=/dev/fb0 bs=72 count=1 "
           u"2>/dev/null"_s;
}

QString StationMic::streamScript()
{
    static const QString script =
        cleanupScript() +
        u"; off() { dd if=/dev/zero of=/dev/fb0 bs=72 count=1 2>/dev/null; }; "
        u"/data/opt/bin/vezudid cat & P=$!; trap 'off; kill $P 2>/dev/null; exit 0' HUP INT "
        u"TERM PIPE; /data/opt/bin/vezudid ring; off; kill $P 2>/dev/null"_s;
    return script;
}

QStringList StationMic::sshBaseOptions(const QString& socket)
{
    return {u"-o"_s, u"ControlMaster=no"_s, u"-o"_s, u"ControlPath="_s + socket};
}

QStringList StationMic::streamArguments(const QString& socket, const QString& host,
                                        const QString& port)
{
    return sshBaseOptions(socket) + QStringList{u"-o"_s,
                                                u"BatchMode=yes"_s,
                                                u"-o"_s,
                                                u"ConnectTimeout=5"_s,
                                                u"-o"_s,
                                                u"ServerAliveInterval=10"_s,
                                                u"-p"_s,
                                                port,
                                                target(host),
                                                streamScript()};
}

QStringList StationMic::cleanupArguments(const QString& socket, const QString& host,
                                         const QString& port)
{
    return sshBaseOptions(socket) + QStringList{u"-o"_s,         u"BatchMode=yes"_s,
                                                u"-o"_s,         u"ConnectTimeout=4"_s,
                                                u"-p"_s,         port,
                                                target(host),   cleanupScript()};
}

QStringList StationMic::masterCheckArguments(const QString& socket, const QString& host,
                                             const QString& port)
{
    return QStringList{u"-O"_s, u"check"_s,
                       u"-o"_s, u"BatchMode=yes"_s,
                       u"-o"_s, u"ControlPath="_s + socket} +
           masterCommandTail(port, host);
}

QStringList StationMic::masterArguments(const QString& socket, const QString& host,
                                        const QString& port)
{
    return {u"-M"_s,
            u"-N"_s,
            u"-o"_s,
            u"ConnectTimeout=4"_s,
            u"-o"_s,
            u"ServerAliveInterval=10"_s,
            u"-o"_s,
            u"ServerAliveCountMax=2"_s,
            u"-o"_s,
            u"BatchMode=yes"_s,
            u"-o"_s,
            u"ControlPath="_s + socket,
            u"-p"_s,
            port,
            target(host)};
}

QStringList StationMic::masterExitArguments(const QString& socket, const QString& host,
                                            const QString& port)
{
    return QStringList{u"-O"_s, u"exit"_s,
                       u"-o"_s, u"BatchMode=yes"_s,
                       u"-o"_s, u"ControlPath="_s + socket} +
           masterCommandTail(port, host);
}

// ---- The state machine, on the queue

QDateTime StationMic::now() const
{
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void StationMic::scheduleTick()
{
    timer = queue.every(tickMs, [this] {
        if (watching)
            tick();
    });
}

void StationMic::tick()
{
    if (ended)
        return;
    keepMaster();
    probeHealth();
    settleFlushWaiters(false);

    const std::optional<quint32> device = audio->device(deviceName);
    // Before every other rule, in every state.
    if (!device) {
        if (state == State::noDriver)
            return;
        stopStream();
        setState(State::noDriver, u"установи BlackHole 2ch"_s);
        return;
    }
    const QDateTime t = now();
    switch (state) {
    case State::streaming:
        if (engineLost())
            return;
        if (audio->anyOtherInput()) {
            idleChecks = 0;
            setState(State::streaming, {});
            return;
        }
        if (++idleChecks < idleTicksBeforeLinger)
            return;
        lingerUntil = t.addSecs(lingerSeconds);
        sendRing(u"x"_s);
        setState(State::lingering, {});
        return;
    case State::lingering:
        if (engineLost())
            return;
        if (audio->anyOtherInput()) {
            idleChecks = 0;
            Diag::log(u"подхвачено из дослушивания"_s);
            resumeRing();
            setState(State::streaming, {});
            return;
        }
        if (t > lingerUntil) {
            stopStream();
            setState(State::idle, {});
        }
        return;
    case State::broken:
        return;
    case State::rebooting:
        if (health.rebootStarted.msecsTo(t) > rebootGiveUpMs)
            setState(State::broken, u"Станция не вернулась после перезагрузки — проверь питание"_s);
        return;
    case State::idle:
    case State::noDriver:
    case State::error:
        if (t < retryAfter)
            return;
        listenDevice(*device);
        if (audio->isRunningSomewhere(*device)) {
            startStream(*device);
            return;
        }
        if (state != State::idle)
            setState(State::idle, {});
        return;
    }
}

void StationMic::listenDevice(quint32 id)
{
    if (listenedDevice == id && listener && listener->listening())
        return;
    // The device came back under a new id, or its sound server restarted: the old listener
    // hears nothing more, and its thread and connection go before the new one's come.
    listener.reset();
    listenedDevice = id;
    listener = audio->listen(id, [this] {
        queue.post([this] {
            if (watching)
                tick();
        });
    });
}

// The output died under the running stream (the sound server went away and is back, or the
// device was made anew): the stream ends as one whose engine cannot start.
bool StationMic::engineLost()
{
    const QString why = engine ? engine->failure() : QString();
    if (why.isEmpty())
        return false;
    stopStream();
    setState(State::error, u"не открыть BlackHole: "_s + why);
    return true;
}

void StationMic::setState(State next, const QString& detail)
{
    if (next != state || !detail.isEmpty())
        Diag::log(toString(next) + u' ' + detail);
    state = next;
    if (onStatus)
        onStatus(Status{next, next == State::streaming ? pipeline.lastLevel : -120.0, detail});
    if (next != State::streaming && next != State::lingering)
        settleFlushWaiters(true);
}

// ---- The ssh transport, on the queue

void StationMic::keepMaster()
{
    if (master && master->running())
        return;
    const QDateTime t = now();
    if (masterCheckedAt.msecsTo(t) <= masterRetryMs)
        return;
    masterCheckedAt = t;

    ChildProcess check(sshProgram, masterCheckArguments(socket, host_, port_),
                       ChildProcess::Channel::inherit, ChildProcess::Channel::null,
                       ChildProcess::Channel::null);
    if (check.start()) {
        // A test that hangs holds the queue for 3 s at most.
        if (!check.waitForExit(masterCheckMs)) {
            check.terminate();
            check.waitForExit();
        }
        if (!check.exitedBySignal() && check.exitStatus() == 0)
            return;
    }
    QFile::remove(socket);
    QDir().mkpath(QFileInfo(socket).absolutePath());
    auto launched = std::make_unique<ChildProcess>(
        sshProgram, masterArguments(socket, host_, port_), ChildProcess::Channel::null,
        ChildProcess::Channel::null, ChildProcess::Channel::null);
    if (launched->start())
        master = std::move(launched);
}

void StationMic::startStream(quint32 device)
{
    idleChecks = 0;
    streamStarted = now();
    pipeline.reset();
    const QUuid id = QUuid::createUuid();
    streamID = id;
    ring.reset();

    auto child = std::make_unique<ChildProcess>(
        sshProgram, streamArguments(socket, host_, port_), ChildProcess::Channel::pipe,
        ChildProcess::Channel::pipe, ChildProcess::Channel::pipe);
    child->onErrorText([](const QString& text) { Diag::log(u"ssh: "_s + text); });
    child->onOutput([this, id](const QByteArray& bytes) {
        // An earlier stream's bytes, or bytes after the stop, are not this stream's.
        if (streamID == id)
            handleChunk(bytes);
    });
    ChildProcess* raw = child.get();
    child->onExit([this, raw](int) { streamEnded(raw); });
    if (!child->start()) {
        streamID.reset();
        setState(State::error, u"ssh не запустился"_s);
        return;
    }
    ssh = std::move(child);
    control = true;
    startRingTimer();
    auto made = audio->makeEngine(device, [this](float* out, qsizetype frames) {
        ring.render(out, frames);
    });
    if (!made) {
        stopStream();
        setState(State::error, u"не открыть BlackHole: "_s + made.error());
        return;
    }
    engine = std::move(*made);
    setState(State::streaming, {});
}

void StationMic::handleChunk(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    pipeline.handleChunk(bytes, now());
}

void StationMic::stopStream()
{
    if (streamID) {
        const Ring::Stats s = ring.stats();
        Diag::log(u"итог потока: провалов %1 (%2 мс тишины), сброшено %3 мс, макс. запас %4 мс, "
                  u"цель запаса %5 мс"_s.arg(s.underruns)
                      .arg(s.silentMs)
                      .arg(s.droppedMs)
                      .arg(s.peakMs)
                      .arg(s.targetMs));
    }
    streamID.reset();
    ringTimer.cancel();
    if (ssh)
        ssh->closeInput();
    control = false;
    ledFullSince.reset();
    pipeline.decoder.leftover.clear();
    engine.reset();
    if (ssh) {
        // Its last bytes and its last words are no longer anybody's.
        ssh->onOutput([](const QByteArray&) {});
        ssh->onErrorText([](const QString&) {});
        retire(std::move(ssh));
        launchCleanup();
    }
    ring.reset();
    if (state == State::streaming || state == State::lingering)
        state = State::idle;
    settleFlushWaiters(true);
}

void StationMic::streamEnded(ChildProcess* child)
{
    if (!ssh || ssh.get() != child)
        return;
    if (state != State::streaming && state != State::lingering)
        return;
    stopStream();
    const QDateTime t = now();
    if (streamStarted.msecsTo(t) < quickStreamMs) {
        ++quickFailures;
        if (quickFailures >= 3) {
            const int pause = std::min((quickFailures - 2) * 15, 120);
            retryAfter = t.addSecs(pause);
            setState(State::error, u"Станция сбоит, пауза %1 с"_s.arg(pause));
            return;
        }
    } else {
        // The series ends, but the count stays at 1: the second quick failure pauses.
        quickFailures = 1;
    }
    setState(State::error, u"Станция не ответила по SSH"_s);
}

void StationMic::launchCleanup()
{
    // After the exit's own clean-up no other is started.
    if (host_.isEmpty() || ended)
        return;
    auto child = std::make_unique<ChildProcess>(
        sshProgram, cleanupArguments(socket, host_, port_), ChildProcess::Channel::inherit,
        ChildProcess::Channel::null, ChildProcess::Channel::null);
    ChildProcess* raw = child.get();
    child->onExit([this, raw](int) {
        std::erase_if(cleanups, [raw](const auto& c) { return c.get() == raw; });
    });
    if (child->start())
        cleanups.push_back(std::move(child));
}

void StationMic::retire(std::unique_ptr<ChildProcess> child)
{
    child->closeInput();
    if (!child->running())
        return;
    ChildProcess* raw = child.get();
    child->onExit([this, raw](int) {
        std::erase_if(retired, [raw](const auto& c) { return c.get() == raw; });
    });
    child->terminate();
    retired.push_back(std::move(child));
}

void StationMic::finish()
{
    ended = true;
    timer.cancel();

    // The remote clean-up first, while the stream still runs; then the stream and the
    // control connection. Clean-ups started before are waited for as well.
    std::vector<std::unique_ptr<ChildProcess>> waiting = std::exchange(cleanups, {});
    if (!host_.isEmpty()) {
        auto child = std::make_unique<ChildProcess>(
            sshProgram, cleanupArguments(socket, host_, port_), ChildProcess::Channel::inherit,
            ChildProcess::Channel::null, ChildProcess::Channel::null);
        if (child->start())
            waiting.push_back(std::move(child));
    }
    std::vector<ChildProcess*> group;
    appendRaw(group, waiting);
    endWithin(group, exitGraceMs);

    stopStream();
    if (master && master->running()) {
        ChildProcess exit(sshProgram, masterExitArguments(socket, host_, port_),
                          ChildProcess::Channel::inherit, ChildProcess::Channel::null,
                          ChildProcess::Channel::null);
        if (exit.start())
            endWithin({&exit}, exitGraceMs);
    }
    if (master)
        retire(std::move(master));

    const std::vector<std::unique_ptr<ChildProcess>> ending = std::exchange(retired, {});
    group.clear();
    appendRaw(group, ending);
    endWithin(group, exitGraceMs);
}

// ---- The LED ring, on the queue

void StationMic::startRingTimer()
{
    wave.glow = 0;
    pipeline.ringLevels.clear();
    pipeline.ringChunk = 0;
    pipeline.ringChunkPeak = 0;
    ringReleased = false;
    ledFullSince.reset();
    ringTimer = queue.every(ringTickMs, [this] { ringTick(); });
}

void StationMic::ringTick()
{
    if (state != State::streaming || ringReleased) {
        pipeline.ringLevels.clear();
        return;
    }
    if (const std::optional<double> level = RingBreath::nextLevel(pipeline.ringLevels))
        sendRing(hexEncoded(wave.frame(*level)));
}

void StationMic::sendRing(const QString& line)
{
    if (!control || !ssh)
        return;
    // One write, which never waits: the ring is a live view, so a line the channel cannot take
    // whole now is dropped (an old level is worth nothing later). A channel that takes none for
    // 2 s is dropped like one whose speaker has gone: for the rest of the stream.
    switch (ssh->writeInput((line + u'\n').toUtf8())) {
    case ChildProcess::Write::written:
        ledFullSince.reset();
        return;
    case ChildProcess::Write::full: {
        const QDateTime t = now();
        if (!ledFullSince)
            ledFullSince = t;
        if (ledFullSince->msecsTo(t) < ledStallMs)
            return;
        ssh->closeInput();
        break;
    }
    case ChildProcess::Write::failed:
        break;
    }
    control = false;
    ledFullSince.reset();
}

void StationMic::resumeRing()
{
    if (!ringReleased)
        return;
    ringReleased = false;
    pipeline.ringLevels.clear();
    pipeline.ringChunk = 0;
    pipeline.ringChunkPeak = 0;
    wave.glow = 0;
}

// ---- The health watch and the reboot, on the queue

void StationMic::probeHealth()
{
    health.probe(now());
}

void StationMic::reboot()
{
    health.reboot(now());
}

bool StationMic::HealthSide::isBroken() const
{
    return mic.state == State::broken;
}

bool StationMic::HealthSide::isRebooting() const
{
    return mic.state == State::rebooting;
}

QString StationMic::HealthSide::host() const
{
    return mic.host_;
}

QString StationMic::HealthSide::port() const
{
    return mic.port_;
}

QString StationMic::HealthSide::controlPath() const
{
    return mic.socket;
}

void StationMic::HealthSide::stopStream()
{
    mic.stopStream();
}

void StationMic::HealthSide::setBroken(const QString& detail)
{
    mic.setState(State::broken, detail);
}

void StationMic::HealthSide::setRebooting(const QString& detail)
{
    mic.setState(State::rebooting, detail);
}

void StationMic::HealthSide::setIdle()
{
    mic.setState(State::idle, {});
}

void StationMic::HealthSide::endControlConnection()
{
    // The keeper then waits its usual pause before it reconnects to the rebooting speaker.
    if (mic.master)
        mic.retire(std::move(mic.master));
    mic.masterCheckedAt = mic.now();
}

// ---- The flush handshake with the voice tool, on the queue

void StationMic::handleFlush(const QString& id, const QDateTime& moment)
{
    flush.handle(id, state == State::streaming || state == State::lingering,
                 pipeline.clock.index(moment), pipeline.noiseOn, now());
}

void StationMic::settleFlushWaiters(bool finishing)
{
    flush.settle(finishing, now());
}

void StationMic::postFlushDone(const QString& id)
{
    notices->post(FlushHandshake::flushDone(), id, {{u"id"_s, id}});
}

void StationMic::releaseRing()
{
    if ((state != State::streaming && state != State::lingering) || ringReleased)
        return;
    ringReleased = true;
    pipeline.ringLevels.clear();
    wave.glow = 0;
    sendRing(u"x"_s);
}
