#include "Diag.h"

#include "common/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Diag {

namespace {

std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

const QString& logURL()
{
    static const QString path = Files::home() + QStringLiteral("/Library/Logs/Pelorix/mic.log");
    return path;
}

void log(const QString& text)
{
    const std::lock_guard guard(logLock());
    // Stamped under the lock, so the lines stand in the file in the order of their times.
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + text
                             + u'\n').toUtf8();
    QDir().mkpath(QFileInfo(logURL()).absolutePath());
    // One write on an O_APPEND descriptor lands whole at the end, also when another process
    // appends at the same moment. A FIFO in the log's place must not hold the caller until
    // someone reads it.
    const int fd = ::open(QFile::encodeName(logURL()).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    while (::write(fd, line.constData(), std::size_t(line.size())) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace Diag
