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
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

ChildSubreaper::ChildSubreaper() : taken(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}

ChildSubreaper::~ChildSubreaper()
{
    if (taken)
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
