#include "platform/ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A bus of the test's own, with no services to start.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = dir.filePath(u"bus.conf"_s);
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // A session bus that listens in the test's folder, lets anyone send, receive and own any
        // name, and starts no services.
        file.write(
            u"<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
            "</busconfig>"_s.arg(dir.path())
                .toUtf8());
        file.close();
        daemon.start(u"dbus-daemon"_s,
                     {u"--config-file="_s + config, u"--nofork"_s, u"--print-address"_s});
        if (daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished();
    }
    QString address;

private:
    QTemporaryDir dir;
    QProcess daemon;
};

// The portal's settings interface, answering from a table; other keys are not found.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::map<std::pair<QString, QString>, QVariant> values;

public slots:
    QDBusVariant Read(const QString& space, const QString& key)
    {
        const auto it = values.find({space, key});
        if (it == values.end()) {
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s,
                           u"Requested setting not found"_s);
            return {};
        }
        // Read wraps the value in one variant more than ReadOne.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(it->second)));
    }
};

// Serves the portal from a thread of its own, so the blocking call of the reader gets its answer.
class PortalThread {
public:
    PortalThread(const QString& address, std::map<std::pair<QString, QString>, QVariant> values)
    {
        portal.values = std::move(values);
        portal.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &portal,
            [&] {
                QDBusConnection bus = QDBusConnection::connectToBus(address, u"portal"_s);
                bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                   QDBusConnection::ExportAllSlots);
                registered = bus.registerService(u"org.freedesktop.portal.Desktop"_s);
            },
            Qt::BlockingQueuedConnection);
    }
    ~PortalThread()
    {
        QMetaObject::invokeMethod(
            &portal, [] { QDBusConnection::disconnectFromBus(u"portal"_s); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    bool registered = false;

private:
    QThread thread;
    FakePortal portal;
};

} // namespace

TEST(ReduceMotion, TheOverrideWins)
{
    qputenv("PELORIX_REDUCE_MOTION", "1");
    EXPECT_TRUE(ReduceMotion::enabled());
    qputenv("PELORIX_REDUCE_MOTION", "0");
    EXPECT_FALSE(ReduceMotion::enabled());
    qunsetenv("PELORIX_REDUCE_MOTION");
}

TEST(ReduceMotion, ReadsTheDesktopPortal)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // Released before the connection is closed: libdbus aborts on a private connection that is
    // dropped while open.
    auto read = [&] {
        QDBusConnection client = QDBusConnection::connectToBus(bus.address, u"client"_s);
        EXPECT_TRUE(client.isConnected());
        return ReduceMotion::readDesktop(client);
    };
    EXPECT_EQ(read(), std::nullopt); // nothing answers
    const QString appearance = u"org.freedesktop.appearance"_s,
                  gnome = u"org.gnome.desktop.interface"_s;
    struct Case {
        std::map<std::pair<QString, QString>, QVariant> values;
        std::optional<bool> reduced;
    };
    const Case cases[] = {
        {{{{appearance, u"reduced-motion"_s}, QVariant::fromValue(1u)}}, true},
        {{{{appearance, u"reduced-motion"_s}, QVariant::fromValue(0u)},
          {{gnome, u"enable-animations"_s}, false}},
         false},
        {{{{gnome, u"enable-animations"_s}, false}}, true},
        {{{{gnome, u"enable-animations"_s}, true}}, false},
        {{{{gnome, u"enable-animations"_s}, u"no"_s}}, std::nullopt}, // not a Bool
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        PortalThread portal(bus.address, c.values);
        ASSERT_TRUE(portal.registered);
        EXPECT_EQ(read(), c.reduced);
    }
    QDBusConnection::disconnectFromBus(u"client"_s);
}

#include "ReduceMotionTest.moc"
