/*
 * Saves and restores process-wide state around a test and offers small helpers for files, the
 * event loop and the process table. The scoped classes change a setting in the constructor and
 * undo it in the destructor, so an object must outlive the code that relies on it. Nested TempHome
 * or ScopedTimeZone objects must end in reverse order, or an older value comes back too late.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

TempHome::TempHome()
{
    // An unset HOME and an empty one both read as an empty array; only this flag tells them apart
    // on restore.
    hadPrevious = qEnvironmentVariableIsSet("HOME");
    previous = qgetenv("HOME");
    qputenv("HOME", dir.path().toUtf8());
}

TempHome::~TempHome()
{
    if (hadPrevious)
        qputenv("HOME", previous);
    else
        qunsetenv("HOME");
}

ScopedTimeZone::ScopedTimeZone(const char* rule)
{
    if (const char* old = std::getenv("TZ")) {
        had = true;
        // Copied, because the setenv below may invalidate the string getenv returned.
        previous = old;
    }
    ::setenv("TZ", rule, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (had)
        ::setenv("TZ", previous.constData(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

QString TempHome::write(const QString& relativePath, const QByteArray& content) const
{
    const QString full = dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return full;
}

QString fixturePath(const QString& relativePath)
{
    return QStringLiteral(PELORIX_FIXTURES "/") + relativePath;
}

void makeFifo(const QString& path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

bool spinUntil(const std::function<bool()>& done, int ms)
{
    // The condition is tested before the deadline, so one that already holds gives true even with
    // `ms` 0.
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QList<qint64> childProcesses(qint64 parent)
{
    QList<qint64> out;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) S ppid ...": the name may hold blanks, so read after the last ')'.
        const QByteArray line = stat.readAll();
        // "12 (my app) S 7 ..." becomes "S 7 ...": state first, then parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent)
            out << pid.toLongLong();
    }
    return out;
}

ChildSubreaper::ChildSubreaper() : taken(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}

ChildSubreaper::~ChildSubreaper()
{
    if (taken)
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
