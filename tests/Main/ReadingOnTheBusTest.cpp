// The window as a screen reader on the desktop's accessibility bus finds it: a session bus, the
// bus launcher with its registry and an X server of the test's own, the dashboard run on them
// with accessibility on, and the tree read over D-Bus as AT-SPI clients read it.

#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "support/AccessibleTree.h"
#include "support/TestAccessibility.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/DashboardView.h"
#include "ui/Header.h"
#include "ui/IssueRow.h"
#include "ui/IssueStatusButton.h"
#include "ui/Readable.h"
#include "ui/StatTile.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

class ReadingOnTheBus : public ViewStoreTest {
protected:
    // The dashboard with the demonstration at 1257 × 707, on `tab` or the one it starts on.
    DashboardView& demoDashboard(std::optional<DashboardTab> tab = std::nullopt)
    {
        Store& s = make();
        s.loadDemo();
        settle();
        DashboardView::Options options;
        options.pages = dashboardPages(s);
        options.pinnedTab = tab;
        options.defaults = defaults.get();
        view = std::make_unique<DashboardView>(s, options);
        view->resize(1257, 707);
        view->show();
        settle();
        return *view;
    }
    void TearDown() override
    {
        view.reset();
        ViewStoreTest::TearDown();
    }

    std::unique_ptr<DashboardView> view;
};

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

// The nodes read as these "role: name" in every application the registry knows, depth first,
// each the first so read; waits for the application to embed itself as readRegistry does.
QMap<QString, Ref> findOnTheBus(const QString& address, const QStringList& names)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"finder"_s);
    QMap<QString, Ref> found;
    const QDeadlineTimer deadline(60000);
    do {
        found.clear();
        QList<Ref> open{{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s}};
        for (int read = 0; !open.isEmpty() && read < 5000 && found.size() < names.size(); ++read) {
            const Ref at = open.takeFirst();
            if (const QString name = roleOf(bus, at) + u": "_s + nameOf(bus, at);
                names.contains(name) && !found.contains(name))
                found.insert(name, at);
            open = childrenOf(bus, at) + open;
        }
    } while (found.size() < names.size() && !deadline.hasExpired() && (QThread::msleep(200), true));
    QDBusConnection::disconnectFromBus(u"finder"_s);
    return found;
}

// What the bus tells of a node: its states (AT-SPI's bit numbers), its interfaces, and how many
// actions it offers.
struct Told {
    bool showing = false;
    bool visible = false;
    QStringList interfaces;
    int actions = 0;
};
Told toldOf(const QString& address, const Ref& at)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"teller"_s);
    Told told;
    const QDBusMessage state = ask(bus, at, u"org.a11y.atspi.Accessible"_s, u"GetState"_s);
    if (!state.arguments().isEmpty()) {
        const QList<uint> bits = qdbus_cast<QList<uint>>(state.arguments().first());
        const quint64 set = bits.size() == 2 ? (quint64(bits[1]) << 32) | bits[0] : 0;
        constexpr int showingBit = 25, visibleBit = 30; // ATSPI_STATE_SHOWING, _VISIBLE
        told.showing = set & (quint64(1) << showingBit);
        told.visible = set & (quint64(1) << visibleBit);
    }
    const QDBusMessage kinds = ask(bus, at, u"org.a11y.atspi.Accessible"_s, u"GetInterfaces"_s);
    if (!kinds.arguments().isEmpty())
        told.interfaces = kinds.arguments().first().toStringList();
    if (told.interfaces.contains(u"org.a11y.atspi.Action"_s)) {
        const QDBusMessage n = ask(bus, at, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                   {u"org.a11y.atspi.Action"_s, u"NActions"_s});
        if (!n.arguments().isEmpty())
            told.actions = n.arguments().first().value<QDBusVariant>().variant().toInt();
    }
    QDBusConnection::disconnectFromBus(u"teller"_s);
    return told;
}

// "role: name" of the children of every application the registry knows (its windows).
QStringList applicationsChildren(const QString& address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"apps"_s);
    QStringList heard;
    for (const Ref& app : childrenOf(bus, {u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s}))
        for (const Ref& child : childrenOf(bus, app))
            heard.append(roleOf(bus, child) + u": "_s + nameOf(bus, child));
    QDBusConnection::disconnectFromBus(u"apps"_s);
    return heard;
}

// Answers the reader's thread from this one, as the window's thread does, until it is done.
void answerWhile(const std::function<void()>& read)
{
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        read();
        done = true;
    }));
    reader->start();
    const QDeadlineTimer deadline(90000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    reader->wait();
}

// The current test once more in a child on an X server, a session bus and the accessibility
// bus of its own, with accessibility on.
void runOnTheBus()
{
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

// In the child: waits for Qt to find the accessibility bus.
void awaitTheBus()
{
    // Qt finds the accessibility bus through the session bus, a moment after it is asked.
    const QDeadlineTimer found(30000);
    while (!QAccessible::isActive() && !found.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus found";
}

} // namespace

TEST_F(ReadingOnTheBus, AReaderFindsTheCardsTitleAndATilesFigure)
{
    if (qEnvironmentVariableIsEmpty(childMode))
        return runOnTheBus();
    awaitTheBus();
    DashboardView& view = demoDashboard(DashboardTab::subs);
    // A card's title, and the figure of the tile "В месяц" as the page shows it.
    const QString card = u"panel: Подписки и сроки"_s;
    QString figure;
    for (QWidget* w : view.page()->findChildren<QWidget*>())
        if (auto* tile = dynamic_cast<StatTile*>(w); tile && tile->model().title == u"В месяц"_s)
            figure = u"label: "_s + tile->model().value;
    ASSERT_FALSE(figure.isEmpty());
    QStringList heard;
    const QString address = qEnvironmentVariable("PELORIX_READER_BUS");
    answerWhile([&] {
        heard = readRegistry(address, [&](const QStringList& h) {
            return h.contains(card) && h.contains(figure);
        });
    });
    EXPECT_TRUE(heard.contains(card)) << heard.join(u'\n').toStdString();
    EXPECT_TRUE(heard.contains(figure)) << heard.join(u'\n').toStdString();
}

// The open issues popover as a reader finds it from the application: a dialog named «Проблемы»
// beside the window, with its heading, its rows named by level, title and line, and its hint.
TEST_F(ReadingOnTheBus, AReaderFindsTheIssuesPopoverFromTheApplication)
{
    if (qEnvironmentVariableIsEmpty(childMode))
        return runOnTheBus();
    awaitTheBus();
    IssueStatusButton* pill = demoDashboard().header()->issuePill();
    pill->setPresented(true);
    settle();
    ASSERT_NE(pill->popover(), nullptr);
    const QString dialog = u"dialog: Проблемы"_s;
    const QString row = u"push button: "_s + pill->popover()->rows().first()->model().accessibleName;
    const QString hint = u"label: "_s + Readable::spoken(ActiveIssuesPopover::hint());
    const QStringList wanted{dialog, u"heading: Проблемы"_s, row, hint};
    QStringList apps, heard;
    const QString address = qEnvironmentVariable("PELORIX_READER_BUS");
    answerWhile([&] {
        heard = readRegistry(address, [&](const QStringList& h) {
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) { return h.contains(w); });
        });
        apps = applicationsChildren(address);
    });
    for (const QString& w : wanted)
        EXPECT_TRUE(heard.contains(w)) << w.toStdString() << " in:\n" << heard.join(u'\n').toStdString();
    EXPECT_TRUE(apps.contains(dialog)) << "the application's children:\n" << apps.join(u'\n').toStdString();
    pill->setPresented(false);
    settle();
}

// The bus tells what the tree in the process tells: at the window's smallest size a text
// scrolled out of its card's view is neither showing nor visible and one in view is both; a
// bar offers no value to set and no action; a name is in words.
TEST_F(ReadingOnTheBus, AReaderIsToldOnlyWhatTheWindowShows)
{
    if (qEnvironmentVariableIsEmpty(childMode))
        return runOnTheBus();
    awaitTheBus();
    DashboardView& view = demoDashboard(DashboardTab::mac);
    view.resize(980, 720);
    settle();
    // In the process: a text wholly out of view, a text in view and a bar, each the only one
    // of its role so named.
    const QList<AccessibleTree::Node> nodes = AccessibleTree::read(&view);
    QMap<std::pair<int, QString>, int> times;
    for (const AccessibleTree::Node& n : nodes)
        ++times[{n.role, n.name}];
    QString hidden, shown, bar;
    for (const AccessibleTree::Node& n : nodes) {
        if (n.name.isEmpty() || times[{n.role, n.name}] != 1)
            continue;
        const bool out = n.node->state().offscreen;
        if (hidden.isEmpty() && out && n.role == QAccessible::StaticText)
            hidden = u"label: "_s + n.name;
        if (shown.isEmpty() && !out && n.role == QAccessible::StaticText)
            shown = u"label: "_s + n.name;
        if (bar.isEmpty() && !out && n.role == QAccessible::ProgressBar)
            bar = u"progress bar: "_s + n.name;
    }
    ASSERT_FALSE(hidden.isEmpty()) << "nothing of the Mac tab is scrolled out at 980 × 720";
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_FALSE(bar.isEmpty());
    const QString words = u"Сервер в облако, успешно"_s; // a row's name begins so
    QString row;
    for (const AccessibleTree::Node& n : nodes)
        if (n.role == QAccessible::ListItem && n.name.startsWith(words))
            row = u"list item: "_s + n.name;
    ASSERT_FALSE(row.isEmpty()) << AccessibleTree::dump(nodes).toStdString();

    QMap<QString, Ref> found;
    Told out, in, meter;
    const QString address = qEnvironmentVariable("PELORIX_READER_BUS");
    answerWhile([&] {
        found = findOnTheBus(address, {hidden, shown, bar, row});
        if (found.size() == 4) {
            out = toldOf(address, found[hidden]);
            in = toldOf(address, found[shown]);
            meter = toldOf(address, found[bar]);
        }
    });
    ASSERT_EQ(found.size(), 4) << "on the bus: "
                               << QStringList(found.keys()).join(u" | "_s).toStdString();
    EXPECT_FALSE(out.showing) << hidden.toStdString();
    EXPECT_FALSE(out.visible) << hidden.toStdString();
    EXPECT_TRUE(in.showing) << shown.toStdString();
    EXPECT_TRUE(in.visible) << shown.toStdString();
    EXPECT_FALSE(meter.interfaces.contains(u"org.a11y.atspi.Value"_s)) << bar.toStdString();
    EXPECT_EQ(meter.actions, 0) << bar.toStdString() << " offers actions";
}
