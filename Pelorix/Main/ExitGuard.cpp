#include "ExitGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "pid (name) S ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
bool isLiveChild(const QString& pid, pid_t self)
{
    QFile stat(u"/proc/"_s + pid + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return false;
    const QByteArray& state = fields[0];
    if (state == "Z" || state == "X")
        return false;
    bool ok = false;
    const long parent = fields[1].toLong(&ok);
    return ok && parent == self;
}

void signalChild(pid_t pid, int number)
{
    // Collectors' children lead their own groups, so what they started goes with them.
    if (::getpgid(pid) == pid)
        ::kill(-pid, number);
    ::kill(pid, number);
}

} // namespace

namespace ExitGuard {

QList<pid_t> children()
{
    const pid_t self = ::getpid();
    QList<pid_t> out;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toLong(&numeric));
        if (numeric && isLiveChild(entry, self))
            out.append(pid);
    }
    return out;
}

int endChildren(int graceMs)
{
    QList<pid_t> left = children();
    for (const pid_t pid : left)
        signalChild(pid, SIGTERM);
    const QDeadlineTimer deadline(graceMs);
    while (!left.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        left = children();
    }
    for (const pid_t pid : left)
        signalChild(pid, SIGKILL);
    return int(left.size());
}

void armWatchdog(int ms, int status)
{
    std::thread([ms, status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::_exit(status);
    }).detach();
}

} // namespace ExitGuard
