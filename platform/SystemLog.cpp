#include "platform/SystemLog.h"

#include <syslog.h>

void systemLog(const QString& line)
{
    ::syslog(LOG_USER | LOG_ERR, "%s", line.toUtf8().constData());
}
