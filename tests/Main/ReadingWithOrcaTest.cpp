// What a reader hears, from the screen reader itself: Debian's Orca, headless on an X server,
// session bus and accessibility bus of the test's own, speaking through speech-dispatcher,
// whose generic module writes every text it is given to a file. The dashboard runs on them in
// a process of its own and presses the keys; the test reads what Orca said. How soon it says it
// is a figure of the benchmarks, not a rule of a test that a loaded machine may break.

#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "harness/EndProcess.h"
#include "harness/ScreenReader.h"
#include "support/TestAccessibility.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"
#include "ui/DashboardView.h"
#include "ui/TabBar.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

using ReadingWithOrca = ViewStoreTest;

namespace {

constexpr char childMode[] = "PELORIX_READ_WITH_ORCA";
constexpr char spokenVariable[] = "PELORIX_SPOKEN";

// Waits, answering the reader meanwhile, until `text` is said after the first `from`
// characters of the file; how long since `clock` started, or nothing within `bound`.
std::optional<qint64> heard(const QString& path, qsizetype from, const QString& text, qint64 bound,
                            QElapsedTimer clock = {})
{
    if (!clock.isValid())
        clock.start();
    while (clock.elapsed() < bound) {
        if (ScreenReader::says(ScreenReader::spokenIn(path).mid(from), text))
            return clock.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return std::nullopt;
}

// What the widgets told the reader's bridge while it lives, passed on to the bridge as ever.
struct Told {
    QAccessible::Event type;
    QPointer<QObject> object;
};
QList<Told>* told = nullptr;

void record(QAccessibleEvent* event)
{
    if (told)
        told->append({event->type(), event->object()});
    // With no handler installed, Qt hands the event to the bridge.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

struct Listening {
    QList<Told> events;
    QAccessible::UpdateHandler previous;
    Listening() : previous(QAccessible::installUpdateHandler(record)) { told = &events; }
    ~Listening()
    {
        told = nullptr;
        QAccessible::installUpdateHandler(previous);
    }
};

// Presses `key` on the focused widget; what the newly focused widget reads, how soon Orca says
// it, all Orca said meanwhile, and what the widgets told the bridge until the focus moved.
struct Step {
    QString reads;
    std::optional<qint64> after;
    QString all;
    QList<Told> told;
};
Step press(const QString& path, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const qsizetype from = ScreenReader::spokenIn(path).size();
    QWidget* before = QApplication::focusWidget();
    QElapsedTimer clock;
    clock.start();
    Step step;
    {
        const Listening listening;
        QTest::keyPress(before, key, modifiers);
        // The focus moves once the window has handled the key (the reader's bridge holds it
        // until the reader lets it through).
        const QDeadlineTimer moved(10000);
        while (QApplication::focusWidget() == before && !moved.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        step.told = listening.events;
    }
    QWidget* now = QApplication::focusWidget();
    // The release goes where the focus is now, as the window system sends it: the widget that
    // took the press may be gone (Esc closes the popover).
    if (now)
        QTest::keyRelease(now, key, modifiers);
    if (QAccessibleInterface* i = now ? QAccessible::queryAccessibleInterface(now) : nullptr)
        step.reads = i->text(QAccessible::Name);
    step.after = heard(path, from, step.reads, 20000, clock);
    step.all = ScreenReader::spokenIn(path).mid(from);
    return step;
}

// Clicks `target`, as press() presses a key.
Step click(const QString& path, QWidget* target)
{
    const qsizetype from = ScreenReader::spokenIn(path).size();
    QWidget* before = QApplication::focusWidget();
    QElapsedTimer clock;
    clock.start();
    Step step;
    {
        const Listening listening;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        const QDeadlineTimer moved(10000);
        while (QApplication::focusWidget() == before && !moved.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        step.told = listening.events;
    }
    QWidget* now = QApplication::focusWidget();
    if (QAccessibleInterface* i = now ? QAccessible::queryAccessibleInterface(now) : nullptr)
        step.reads = i->text(QAccessible::Name);
    step.after = heard(path, from, step.reads, 20000, clock);
    step.all = ScreenReader::spokenIn(path).mid(from);
    return step;
}

} // namespace

// Return on the issue pill: Orca says the first issue whole, ↓ the next. A tab chosen from the
// pill, by Ctrl+digit or by a click, is said as the tab strip's own focus. Tab from the pill onto
// the Mac tab's application list: the first application with its figures, as the row reads,
// and no figure without its name; ↓ the next one.
TEST_F(ReadingWithOrca, SpeaksTheFocusedRowSoonAfterTheKey)
{
    if (!qEnvironmentVariableIsEmpty(childMode)) {
        const QString path = qEnvironmentVariable(spokenVariable);
        const QDeadlineTimer found(30000);
        while (!QAccessible::isActive() && !found.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus found";
        Store& s = make();
        s.loadDemo();
        settle();
        defaults->setValue(u"dashboardTab"_s, u"mac"_s);
        DashboardView::Options options;
        options.pages = dashboardPages(s);
        options.defaults = defaults.get();
        DashboardView view(s, options);
        view.resize(1257, 707);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        settle();
        // Orca tells of the window once it has found it: the tab strip has the focus.
        ASSERT_TRUE(heard(path, 0, u"MacBook"_s, 60000))
            << ScreenReader::spokenIn(path).toStdString();
        ASSERT_EQ(QApplication::focusWidget(), view.tabBar()->button(DashboardTab::mac));

        const Step pill = press(path, Qt::Key_Tab);
        ASSERT_TRUE(pill.after) << pill.reads.toStdString() << " is not said:\n" << pill.all.toStdString();

        // Return opens the issues on their first row, said whole: level, title and the issue's
        // own text; ↓ the next row; Esc gives the focus back to the pill.
        const Step row = press(path, Qt::Key_Return);
        EXPECT_TRUE(row.reads.startsWith(u"критичная, "_s)) << row.reads.toStdString();
        ASSERT_TRUE(row.after) << row.reads.toStdString() << " is not said:\n" << row.all.toStdString();
        const Step nextRow = press(path, Qt::Key_Down);
        EXPECT_TRUE(nextRow.reads.startsWith(u"предупреждение, "_s)) << nextRow.reads.toStdString();
        ASSERT_TRUE(nextRow.after) << nextRow.reads.toStdString() << " is not said:\n"
                                   << nextRow.all.toStdString();
        const Step back = press(path, Qt::Key_Escape);
        ASSERT_EQ(back.reads, pill.reads) << "Esc leaves the focus on " << back.reads.toStdString();

        // Ctrl+3 on the pill chooses «Серверы»: the tab takes the focus, and Orca says it as it
        // says the strip's own focus. While the new page is made, nothing of it is told.
        const Step servers = press(path, Qt::Key_3, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), view.tabBar()->button(DashboardTab::servers));
        ASSERT_TRUE(servers.after) << "«Серверы» is not said:\n" << servers.all.toStdString();
        EXPECT_TRUE(ScreenReader::says(servers.all, u"Серверы page tab"_s)) << servers.all.toStdString();
        for (const Told& t : servers.told) {
            auto* w = qobject_cast<QWidget*>(t.object.data());
            if (w && t.type != QAccessible::Focus) {
                EXPECT_FALSE(w == view.page() || view.page()->isAncestorOf(w))
                    << "event " << t.type << " of a " << w->metaObject()->className() << " of the new page";
            }
        }
        // Past the pill, Orca reads the new page as it reads any.
        ASSERT_EQ(press(path, Qt::Key_Tab).reads, pill.reads);
        const Step onPage = press(path, Qt::Key_Tab);
        ASSERT_TRUE(view.page()->isAncestorOf(QApplication::focusWidget()));
        ASSERT_TRUE(onPage.after) << onPage.reads.toStdString() << " is not said:\n" << onPage.all.toStdString();
        // Back on the pill, a click on the VPN tab: said as the strip's focus. Tab leads on to
        // the pill; Ctrl+1 there the Mac tab, said; Tab leads on to the pill. (From the page
        // itself a Ctrl+digit is not pressed here: Qt 6.4's bridge holds each press for the
        // reader and never frees one whose widget is gone by the reader's answer, as the Control
        // key's is when the digit ends the page.)
        ASSERT_EQ(press(path, Qt::Key_Backtab, Qt::ShiftModifier).reads, pill.reads);
        const Step vpn = click(path, view.tabBar()->button(DashboardTab::vpn));
        ASSERT_EQ(QApplication::focusWidget(), view.tabBar()->button(DashboardTab::vpn));
        ASSERT_TRUE(vpn.after) << "«VPN» is not said:\n" << vpn.all.toStdString();
        EXPECT_TRUE(ScreenReader::says(vpn.all, u"VPN page tab"_s)) << vpn.all.toStdString();
        ASSERT_EQ(press(path, Qt::Key_Tab).reads, pill.reads);
        const Step mac = press(path, Qt::Key_1, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), view.tabBar()->button(DashboardTab::mac));
        ASSERT_TRUE(mac.after) << "«MacBook» is not said:\n" << mac.all.toStdString();
        ASSERT_EQ(press(path, Qt::Key_Tab).reads, pill.reads);

        const Step first = press(path, Qt::Key_Tab);
        EXPECT_TRUE(first.reads.startsWith(u"Xcode, 6 процессов, ОЗУ "_s)) << first.reads.toStdString();
        ASSERT_TRUE(first.after) << first.reads.toStdString() << " is not said:\n"
                                 << first.all.toStdString();
        // The card is named; the rows' figures are not read again without their names.
        EXPECT_TRUE(ScreenReader::says(first.all, u"MacBook"_s)) << first.all.toStdString();
        EXPECT_FALSE(first.all.contains(u"ОЗУ 1,4 ГБ"_s)) << first.all.toStdString();

        const Step next = press(path, Qt::Key_Down);
        EXPECT_TRUE(next.reads.startsWith(u"Safari, "_s)) << next.reads.toStdString();
        ASSERT_TRUE(next.after) << next.reads.toStdString() << " is not said:\n" << next.all.toStdString();
        std::printf("Orca: an issue row %lld ms, ↓ %lld ms; Ctrl+3 on the pill %lld ms, a click on a tab "
                    "%lld ms; Tab onto the applications %lld ms, ↓ %lld ms\n",
                    static_cast<long long>(*row.after), static_cast<long long>(*nextRow.after),
                    static_cast<long long>(*servers.after), static_cast<long long>(*vpn.after),
                    static_cast<long long>(*first.after), static_cast<long long>(*next.after));
        return;
    }
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    TestBus session;
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    const TestAccessibilityBus accessibility(session, x);
    ASSERT_TRUE(accessibility.failure().isEmpty()) << accessibility.failure().toStdString();
    const ScreenReader reader(x.display(), session.address(), accessibility.runtime());
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();

    QProcessEnvironment child;
    child.insert(QString::fromLatin1(childMode), u"1"_s);
    child.insert(QString::fromLatin1(spokenVariable), reader.spokenFile());
    child.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
    child.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(child, &passed);
    EXPECT_TRUE(passed) << output.toStdString() << "\nOrca said:\n" << reader.spoken().toStdString();
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(u"Orca: "_s))
            std::printf("%s\n", qPrintable(line));
}

namespace {

// Whether `pid` is a live process named `name`, from the system's process table.
bool runsAs(qint64 pid, const QByteArray& name)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return comm.readAll().trimmed() == name && end > 0 && line.mid(end + 2, 1) != "Z";
}

} // namespace

// Orca ends every other Orca of its user that it can see when told to replace them, and will
// not start beside one. The reader the tests start sees none: a process named orca that the
// test started before it (a copy of sleep, never a user's reader) runs on while it starts,
// speaks and ends, and so does a second reader started beside the first.
TEST(ScreenReaderHarness, LeavesEveryOtherOrcaRunning)
{
    if (QString why; ScreenReader::isolation(&why).isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sleep = QStandardPaths::findExecutable(u"sleep"_s);
    ASSERT_FALSE(sleep.isEmpty());
    const QString standIn = dir.filePath(u"orca"_s);
    ASSERT_TRUE(QFile::copy(sleep, standIn));
    QProcess other;
    other.start(standIn, {u"600"_s});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(runsAs(other.processId(), "orca"));

    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    TestBus session;
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    const TestAccessibilityBus accessibility(session, x);
    ASSERT_TRUE(accessibility.failure().isEmpty()) << accessibility.failure().toStdString();
    {
        const ScreenReader first(x.display(), session.address(), accessibility.runtime());
        ASSERT_TRUE(first.failure().isEmpty()) << first.failure().toStdString();
        // Its speech server's socket in a folder of its own.
        QTemporaryDir runtime;
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner));
        const ScreenReader second(x.display(), session.address(), runtime.path());
        ASSERT_TRUE(second.failure().isEmpty()) << second.failure().toStdString();
        EXPECT_TRUE(first.running());
        EXPECT_TRUE(second.running());
        EXPECT_TRUE(runsAs(other.processId(), "orca"));
    }
    EXPECT_TRUE(runsAs(other.processId(), "orca")) << "the readers ended the other orca";
    endProcess(other);
}
