// What a reader hears, from the screen reader itself: Debian's Orca, headless on an X server,
// session bus and accessibility bus of the test's own, speaking through speech-dispatcher,
// whose generic module writes every text it is given to a file. The dashboard runs on them in
// a process of its own and presses the keys; the test reads what Orca said. How soon it says it
// is a figure of the benchmarks, not a rule of a test that a loaded machine may break.

#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "harness/ScreenReader.h"
#include "support/TestAccessibility.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"
#include "ui/DashboardView.h"
#include "ui/TabBar.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QElapsedTimer>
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

// Presses `key` on the focused widget; what the newly focused widget reads, how soon Orca says
// it, and all Orca said meanwhile.
struct Step {
    QString reads;
    std::optional<qint64> after;
    QString all;
};
Step press(const QString& path, Qt::Key key)
{
    const qsizetype from = ScreenReader::spokenIn(path).size();
    QWidget* before = QApplication::focusWidget();
    QElapsedTimer clock;
    clock.start();
    QTest::keyPress(before, key);
    // The focus moves once the window has handled the key (the reader's bridge holds it until
    // the reader lets it through).
    const QDeadlineTimer moved(10000);
    while (QApplication::focusWidget() == before && !moved.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QWidget* now = QApplication::focusWidget();
    // The release goes where the focus is now, as the window system sends it: the widget that
    // took the press may be gone (Esc closes the popover).
    if (now)
        QTest::keyRelease(now, key);
    Step step;
    if (QAccessibleInterface* i = now ? QAccessible::queryAccessibleInterface(now) : nullptr)
        step.reads = i->text(QAccessible::Name);
    step.after = heard(path, from, step.reads, 20000, clock);
    step.all = ScreenReader::spokenIn(path).mid(from);
    return step;
}

} // namespace

// Return on the issue pill: Orca says the first issue whole, ↓ the next. Tab from the pill onto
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
        std::printf("Orca: an issue row %lld ms, ↓ %lld ms; Tab onto the applications %lld ms, ↓ %lld ms\n",
                    static_cast<long long>(*row.after), static_cast<long long>(*nextRow.after),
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
