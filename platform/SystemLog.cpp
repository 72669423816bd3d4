#include "platform/SystemLog.h"

#include <mutex>

#include <syslog.h>

void systemLog(const QString& line)
{
    // Under the program's own name, whatever the executable is called.
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("Pelorix", LOG_PID, LOG_USER); });
    ::syslog(LOG_USER | LOG_ERR, "%s", line.toUtf8().constData());
}
