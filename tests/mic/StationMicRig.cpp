#include "StationMicRig.h"

#include "LogHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class FakeEngine final : public StationAudio::Engine {};
class FakeListening final : public StationAudio::Listening {};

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
    return 7;
}

bool FakeAudio::isRunningSomewhere(quint32)
{
    return flags->running;
}

bool FakeAudio::anyOtherInput()
{
    return flags->otherInput;
}

std::unique_ptr<StationAudio::Listening> FakeAudio::listen(quint32, std::function<void()>)
{
    return std::make_unique<FakeListening>();
}

std::expected<std::unique_ptr<StationAudio::Engine>, QString> FakeAudio::makeEngine(quint32,
                                                                                   Render)
{
    if (!flags->engineError.isEmpty())
        return std::unexpected(flags->engineError);
    return std::make_unique<FakeEngine>();
}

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

bool StatusLog::waitForMore(qsizetype count, int ms) const
{
    return waitFor([&] { return size() > count; }, ms);
}

LogMark::LogMark() : start(logLines().size()) {}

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

FakeSsh::FakeSsh()
{
    QFile f(program());
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(fakeSsh).replace("@DIR@", dir.path().toUtf8()));
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    set(u"master-alive"_s);
}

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
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList args = QString::fromUtf8(line).split(u'\x1f');
        args.removeLast(); // after the last separator
        out.append(args);
    }
    return out;
}

QList<qint64> sshChildren()
{
    QList<qint64> out;
    const qint64 self = ::getpid();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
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
