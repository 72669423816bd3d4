/*
 * Starts the AT-SPI bus launcher on a test's session bus and X server, then asks it over D-Bus
 * where the accessibility bus listens. The constructor does all of this and blocks until it has an
 * address or gives up; each early return leaves a reason in `why` and `busAddress` empty. The
 * destructor hands the launcher to endProcess.
 */
#include "support/TestAccessibility.h"

#include "harness/EndProcess.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

using namespace Qt::StringLiterals;

TestAccessibilityBus::TestAccessibilityBus(const TestBus& session, const TestXvfb& x)
{
    if (!QFile::exists(QString::fromLatin1(launcher))) {
        why = u"no AT-SPI bus launcher: scripts/setup installs at-spi2-core"_s;
        return;
    }
    if (!runtimeDir.isValid()) {
        why = u"no runtime folder"_s;
        return;
    }
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The launcher takes the accessibility bus's name on the session bus and starts that bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
    env.insert(u"DISPLAY"_s, x.display());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
    process.setProcessEnvironment(env);
    process.start(QString::fromLatin1(launcher), {u"--launch-immediately"_s});
    if (!process.waitForStarted(10000)) {
        why = u"the bus launcher did not start"_s;
        return;
    }
    {
        // A named connection to the given address, as QDBusConnection::sessionBus() would follow
        // this process's own environment. The braces end this handle before disconnectFromBus
        // drops the name, so that no reference keeps the connection open.
        QDBusConnection bus = QDBusConnection::connectToBus(session.address(), u"a11y-launcher"_s);
        const QDeadlineTimer deadline(20000);
        // Until the launcher answers, a call comes back as an error and is repeated after 100 ms.
        while (busAddress.isEmpty() && !deadline.hasExpired()) {
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                               u"org.a11y.Bus"_s, u"GetAddress"_s),
                QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                busAddress = reply.arguments().first().toString();
            else
                QThread::msleep(100);
        }
    }
    QDBusConnection::disconnectFromBus(u"a11y-launcher"_s);
    if (busAddress.isEmpty())
        why = u"the accessibility bus did not come up"_s;
}

TestAccessibilityBus::~TestAccessibilityBus()
{
    endProcess(process);
}
