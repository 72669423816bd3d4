#include "StationMicRig.h"

#include "LogHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The name of the program the process runs now, which changes at an exec. Empty once the process
// is gone.
QByteArray commOf(qint64 pid)
{
    QFile f(u"/proc/%1/comm"_s.arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Reads the failure from the shared flags at each call, so failEngines() also reaches engines that
// were made before it.
class FakeEngine final : public StationAudio::Engine {
public:
    explicit FakeEngine(std::shared_ptr<FakeAudio::Flags> flags) : flags(std::move(flags)) {}
    QString failure() const override { return flags->engineFailure(); }

private:
    std::shared_ptr<FakeAudio::Flags> flags;
};

class FakeListening final : public StationAudio::Listening {
public:
    FakeListening(std::shared_ptr<FakeAudio::Flags> flags, std::function<void()> changed)
        : flags(std::move(flags))
    {
        // Through this->, because the parameter of the same name has been moved from by now.
        const std::lock_guard guard(this->flags->lock);
        this->flags->changed.append(std::move(changed));
        ++this->flags->held;
    }
    ~FakeListening() override
    {
        // Only held goes down. The callback stays in the list, whose size is the number of
        // listenings ever made.
        const std::lock_guard guard(flags->lock);
        --flags->held;
    }
    bool listening() const override { return true; }

private:
    std::shared_ptr<FakeAudio::Flags> flags;
};

// Each call appends its arguments as one line, separated by the unit separator; a line is
// one write, so calls running at once do not mix.
const QByteArray fakeSsh = R"(#!/bin/sh
d='@DIR@'
line=$(printf '%s\037' "$@")
printf '%s\n' "$line" >> "$d/calls"
case " $* " in
  *" -O check "*) [ -f "$d/master-alive" ] && exit 0; exit 255 ;;
  *" -O exit "*) exit 0 ;;
  *" -M -N "*) exec sleep 600 ;;
esac
for last; do :; done
case "$last" in
  *'vezudid ring; off'*)
    [ -f "$d/stream-deaf" ] && exec 0<&-
    if [ -f "$d/led-page" ]; then
      while [ ! -f "$d/led-narrow" ]; do sleep 0.02; done
      exec 3<&0
      me=$$
      ( while [ ! -f "$d/led-read" ] && kill -0 $me 2>/dev/null; do sleep 0.02; done
        [ -f "$d/led-read" ] && exec cat <&3 >> "$d/led" ) &
      exec 3<&-
    fi
    if [ -f "$d/stream.out" ]; then
      cat "$d/stream.out"
      while [ -f "$d/stream-repeat" ]; do cat "$d/stream.out"; sleep 0.02; done
    fi
    exec sleep 600 ;;
  *) [ -f "$d/cleanup-stall" ] && exec sleep 600; exit 0 ;;
esac
)";

} // namespace

std::optional<quint32> FakeAudio::device(const QString& name)
{
    if (!flags->present || name != u"BlackHole 2ch"_s)
        return std::nullopt;
    return flags->id;
}

bool FakeAudio::isRunningSomewhere(quint32)
{
    return flags->running;
}

bool FakeAudio::anyOtherInput()
{
    return flags->otherInput;
}

std::unique_ptr<StationAudio::Listening> FakeAudio::listen(quint32, std::function<void()> changed)
{
    return std::make_unique<FakeListening>(flags, std::move(changed));
}

// Fails here only when engineError is set; a failure after the start comes from failEngines()
// instead. The render callback is dropped, so no engine made here pulls any audio.
std::expected<std::unique_ptr<StationAudio::Engine>, QString> FakeAudio::makeEngine(quint32,
                                                                                   Render)
{
    if (!flags->engineError.isEmpty())
        return std::unexpected(flags->engineError);
    return std::make_unique<FakeEngine>(flags);
}

void FakeAudio::Flags::failEngines(const QString& why)
{
    const std::lock_guard guard(lock);
    failure = why;
}

QString FakeAudio::Flags::engineFailure() const
{
    const std::lock_guard guard(lock);
    return failure;
}

// The list is copied under the lock and called without it, as a callback may make or end a
// listening, and both take the same lock.
void FakeAudio::Flags::fireListeners() const
{
    QList<std::function<void()>> all;
    {
        const std::lock_guard guard(lock);
        all = changed;
    }
    for (const auto& f : all)
        f();
}

int FakeAudio::Flags::listenersMade() const
{
    const std::lock_guard guard(lock);
    return int(changed.size());
}

int FakeAudio::Flags::listenersHeld() const
{
    const std::lock_guard guard(lock);
    return held;
}

// The callback points to this log, which therefore has to outlive the microphone that holds it.
StationMic::StatusCallback StatusLog::callback()
{
    return [this](const StationMic::Status& s) {
        const std::lock_guard guard(lock);
        statuses.append(s);
    };
}

// The copies are made whole under the lock: a shared list would be copied later, while the
// microphone appends to it.
QList<StationMic::Status> StatusLog::all() const
{
    const std::lock_guard guard(lock);
    QList<StationMic::Status> out = statuses;
    out.detach();
    return out;
}

// Moves the mark, so each status is returned once; all() and size() take no notice of it.
QList<StationMic::Status> StatusLog::fresh()
{
    const std::lock_guard guard(lock);
    QList<StationMic::Status> out = statuses.mid(seen);
    out.detach();
    seen = statuses.size();
    return out;
}

qsizetype StatusLog::size() const
{
    const std::lock_guard guard(lock);
    return statuses.size();
}

// Waits for strictly more than count. Take size() before the action that should cause a status and
// pass it here, or a quick status is missed.
bool StatusLog::waitForMore(qsizetype count, int ms) const
{
    return waitFor([&] { return size() > count; }, ms);
}

LogMark::LogMark() : start(logLines().size()) {}

// Each call moves the start to the end of the log, so the next one returns only what was added in
// between.
QStringList LogMark::fresh()
{
    const QByteArrayList lines = logLines();
    QStringList out;
    for (qsizetype i = start; i < lines.size(); ++i)
        // "2026-12-14T16:04:12Z " first.
        out.append(QString::fromUtf8(lines[i].mid(21)));
    start = lines.size();
    return out;
}

// Writes the script with its own directory filled in. The file is closed before use, since Linux
// refuses to execute one that is open for writing. The marker set last makes "-O check" succeed
// from the start.
FakeSsh::FakeSsh()
{
    QFile f(program());
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(fakeSsh).replace("@DIR@", dir.path().toUtf8()));
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    set(u"master-alive"_s);
}

// For most names the script looks only at whether the file exists; the content matters for
// stream.out, which it prints as the stream.
void FakeSsh::set(const QString& name, const QByteArray& content) const
{
    QFile f(path(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

void FakeSsh::unset(const QString& name) const
{
    QFile::remove(path(name));
}

QList<QStringList> FakeSsh::calls() const
{
    QFile f(path(u"calls"_s));
    // No file means that ssh has not been called yet.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Each argument is followed by a separator, so "-O", "exit" splits into three parts, the
        // last one empty.
        QStringList args = QString::fromUtf8(line).split(u'\x1f');
        args.removeLast(); // after the last separator
        out.append(args);
    }
    return out;
}

MicRig::MicRig() : MicRig(Setup{}) {}

MicRig::MicRig(Setup setup)
{
    flags->engineError = std::move(setup.engineError);
    StationMic::Options options;
    options.ssh = ssh.program();
    // By default the microphone reads the rig's own clock, which the test moves; the callback
    // points to this rig.
    if (!setup.realClock)
        options.now = [this] { return clock.now(); };
    options.audio = std::make_unique<FakeAudio>(flags);
    options.bus = std::move(setup.bus);
    mic = std::make_unique<StationMic>(std::move(options));
    // Set before the host, so that a status caused by setHost() would be recorded too.
    mic->setOnStatus(statuses.callback());
    mic->setHost(u"127.0.0.1"_s);
}

// Shrinks the pipe on the stream's standard input to 4096 bytes, so that unread LED frames fill it
// soon. It works while the script, started with led-page set, waits for led-narrow. False without
// a running stream, and then the marker is not set either.
bool MicRig::narrowLed() const
{
    const qint64 pid = StationMicInspector::streamPid(*mic);
    const int fd = pid > 0 ? ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/fd/0"),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                           : -1;
    if (fd < 0)
        return false;
    // The call returns the capacity the kernel really set, which may be larger than the one asked
    // for.
    const bool narrowed = ::fcntl(fd, F_SETPIPE_SZ, 4096) == 4096;
    ::close(fd);
    ssh.set(u"led-narrow"_s);
    return narrowed;
}

// Counts the calls whose last argument is the stream script; checks, exits and cleanups end in
// something else.
int MicRig::streams() const
{
    int n = 0;
    for (const QStringList& call : ssh.calls())
        n += call.value(call.size() - 1) == StationMic::streamScript();
    return n;
}

StationMic::Status MicRig::endStream()
{
    const qsizetype before = statuses.size();
    const qint64 pid = StationMicInspector::streamPid(*mic);
    EXPECT_GT(pid, 0);
    // Once the stand-in waits it has noted its call.
    EXPECT_TRUE(waitFor([&] { return commOf(pid) == "sleep"; }));
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(statuses.waitForMore(before));
    return statuses.all().value(before);
}

// Keeps both the notice's object and the id from its details, so a test can check that they agree.
VoiceTool::VoiceTool(const QString& bus) : center(bus)
{
    answers = center.observe(FlushHandshake::flushDone(),
                             [this](const DistributedNotifications::Notice& n) {
                                 const std::lock_guard guard(lock);
                                 flushed.append({n.object, n.userInfo.value(u"id"_s).toString()});
                             });
}

void VoiceTool::flush(const QString& id, std::optional<double> t)
{
    QVariantMap info{{u"id"_s, id}};
    // Without a time the key is left out altogether, which differs from sending 0.
    if (t)
        info.insert(u"t"_s, *t);
    center.post(FlushHandshake::flushRequest(), id, info);
}

void VoiceTool::hold()
{
    center.post(FlushHandshake::holdNotice(), QString());
}

QList<std::pair<QString, QString>> VoiceTool::all() const
{
    const std::lock_guard guard(lock);
    return flushed;
}

// In order of arrival and with repeats, so an id answered twice shows up twice.
QStringList VoiceTool::ids() const
{
    QStringList out;
    for (const auto& [object, id] : all())
        out.append(object);
    return out;
}

double secondsNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Direct children of this process that are named ssh, sleep or sh. One that has ended but has not
// been waited for still has its entry and is listed.
QList<qint64> sshChildren()
{
    QList<qint64> out;
    const qint64 self = ::getpid();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The name may itself contain spaces or brackets, hence the first "(" and the last ")". In
        // "812 (sleep) S 640" they are at 4 and 10, and the text from 12 on splits into the state
        // "S" and the parent 640. Entries without brackets are no processes.
        const qsizetype open = s.indexOf('('), close = s.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray name = s.mid(open + 1, close - open - 1);
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == self &&
            (name == "ssh" || name == "sleep" || name == "sh"))
            out.append(entry.toLongLong());
    }
    return out;
}

// Runs this thread's events while it waits, so queued calls can arrive. The condition is tested
// before the deadline, so it gets one try even with 0 ms and a last one after the final pause.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
