// The window as a screen reader on the desktop's accessibility bus finds it: a session bus, the
// bus launcher with its registry and an X server of the test's own, the dashboard run on them
// with accessibility on, and the tree read over D-Bus as AT-SPI clients read it.

#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "support/TestAccessibility.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"
#include "ui/DashboardView.h"
#include "ui/StatTile.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

using ReadingOnTheBus = ViewStoreTest;

namespace {

constexpr char childMode[] = "PELORIX_READ_ON_THE_BUS";

struct Ref {
    QString service;
    QString path;
};

QDBusMessage ask(const QDBusConnection& bus, const Ref& at, const QString& interface,
                 const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(at.service, at.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
}

QList<Ref> childrenOf(const QDBusConnection& bus, const Ref& at)
{
    const QDBusMessage reply = ask(bus, at, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
    QList<Ref> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        children.append({service, path.path()});
    }
    list.endArray();
    return children;
}

QString nameOf(const QDBusConnection& bus, const Ref& at)
{
    const QDBusMessage reply =
        ask(bus, at, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
            {u"org.a11y.atspi.Accessible"_s, u"Name"_s});
    return reply.arguments().isEmpty()
               ? QString()
               : reply.arguments().first().value<QDBusVariant>().variant().toString();
}

QString roleOf(const QDBusConnection& bus, const Ref& at)
{
    const QDBusMessage reply = ask(bus, at, u"org.a11y.atspi.Accessible"_s, u"GetRoleName"_s);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

// "role: name" of every node of every application the registry knows, depth first, until
// `enough` says the nodes read so far will do.
QStringList readRegistry(const QString& address, const std::function<bool(const QStringList&)>& enough)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"reader"_s);
    QStringList heard;
    // The application embeds itself in the registry's desktop a moment after it starts.
    const QDeadlineTimer deadline(60000);
    do {
        heard.clear();
        QList<Ref> open{{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s}};
        while (!open.isEmpty() && heard.size() < 5000 && !enough(heard)) {
            const Ref at = open.takeFirst();
            heard.append(roleOf(bus, at) + u": "_s + nameOf(bus, at));
            open = childrenOf(bus, at) + open;
        }
    } while (!enough(heard) && !deadline.hasExpired() && (QThread::msleep(200), true));
    QDBusConnection::disconnectFromBus(u"reader"_s);
    return heard;
}

} // namespace

TEST_F(ReadingOnTheBus, AReaderFindsTheCardsTitleAndATilesFigure)
{
    if (!qEnvironmentVariableIsEmpty(childMode)) {
        // Qt finds the accessibility bus through the session bus, a moment after it is asked.
        const QDeadlineTimer found(30000);
        while (!QAccessible::isActive() && !found.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus found";
        Store& s = make();
        s.loadDemo();
        settle();
        DashboardView::Options options;
        options.pages = dashboardPages(s);
        options.pinnedTab = DashboardTab::subs;
        options.defaults = defaults.get();
        DashboardView view(s, options);
        view.resize(1257, 707);
        view.show();
        settle();
        // A card's title, and the figure of the tile "В месяц" as the page shows it.
        const QString card = u"panel: Подписки и сроки"_s;
        QString figure;
        for (QWidget* w : view.page()->findChildren<QWidget*>())
            if (auto* tile = dynamic_cast<StatTile*>(w); tile && tile->model().title == u"В месяц"_s)
                figure = u"label: "_s + tile->model().value;
        ASSERT_FALSE(figure.isEmpty());
        // The reader asks from a thread of its own; this one answers, as the window's does.
        std::atomic<bool> done = false;
        QStringList heard;
        const QString address = qEnvironmentVariable("PELORIX_READER_BUS");
        std::unique_ptr<QThread> reader(QThread::create([&] {
            heard = readRegistry(address, [&](const QStringList& h) {
                return h.contains(card) && h.contains(figure);
            });
            done = true;
        }));
        reader->start();
        const QDeadlineTimer deadline(90000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        reader->wait();
        EXPECT_TRUE(heard.contains(card)) << heard.join(u'\n').toStdString();
        EXPECT_TRUE(heard.contains(figure)) << heard.join(u'\n').toStdString();
        return;
    }
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    TestBus session;
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    const TestAccessibilityBus accessibility(session, x);
    ASSERT_TRUE(accessibility.failure().isEmpty()) << accessibility.failure().toStdString();
    QProcessEnvironment child;
    child.insert(QString::fromLatin1(childMode), u"1"_s);
    child.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
    child.insert(u"PELORIX_READER_BUS"_s, accessibility.address());
    child.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(child, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}
