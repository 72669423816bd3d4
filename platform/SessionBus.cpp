#include "platform/SessionBus.h"

#include <QProcessEnvironment>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const variable = "DBUS_SESSION_BUS_ADDRESS";
// No transport of that name exists, so libdbus and GDBus refuse it without trying anything.
const char* const standIn = "disabled:";

bool standingIn = false;

// What libdbus checks before it uses the user bus: a socket owned by this user.
bool userBus()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return false;
    const QByteArray path = QByteArray(runtime) + "/bus";
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::getuid();
}

} // namespace

namespace SessionBus {

bool available()
{
    if (standingIn)
        return false;
    const char* address = std::getenv(variable);
    return (address && address[0] != '\0') || userBus();
}

void preventAutolaunch()
{
    if (standingIn || available())
        return;
    ::setenv(variable, standIn, 1);
    standingIn = true;
}

QProcessEnvironment desktopEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (standingIn)
        env.remove(QString::fromLatin1(variable));
    return env;
}

} // namespace SessionBus
