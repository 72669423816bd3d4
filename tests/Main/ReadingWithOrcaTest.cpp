// What a reader hears, from the screen reader itself: Debian's Orca, headless on an X server,
// session bus and accessibility bus of the test's own, speaking through speech-dispatcher,
// whose generic module writes every text it is given to a file. The dashboard runs on them in
// a process of its own and presses the keys; the test reads what Orca said. How soon it says it
// is a figure of the benchmarks, not a rule of a test that a loaded machine may break.

#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "support/TestAccessibility.h"
#include "support/TestBus.h"
#include "support/TestXvfb.h"
#include "ui/DashboardView.h"
#include "ui/TabBar.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

using ReadingWithOrca = ViewStoreTest;

namespace {

constexpr char childMode[] = "PELORIX_READ_WITH_ORCA";
constexpr char spokenVariable[] = "PELORIX_SPOKEN";

// A text as said, letters and digits only: Orca and the speech server may pause, join or
// spell the punctuation between them.
QString said(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// What the speech server has been given so far, one text a line.
QString spoken(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits, answering the reader meanwhile, until `text` is said after the first `from`
// characters of the file; how long since `clock` started, or nothing within `bound`.
std::optional<qint64> heard(const QString& path, qsizetype from, const QString& text, qint64 bound,
                            QElapsedTimer clock = {})
{
    if (!clock.isValid())
        clock.start();
    const QString wanted = said(text);
    while (clock.elapsed() < bound) {
        if (said(spoken(path).mid(from)).contains(wanted))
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
    const qsizetype from = spoken(path).size();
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
    step.all = spoken(path).mid(from);
    return step;
}

// Waits for a process's file to appear (a socket it listens on), or for it to end.
bool appears(const QString& path, const QProcess& process)
{
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(path) && process.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(50);
    return QFile::exists(path);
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
        ASSERT_TRUE(heard(path, 0, u"MacBook"_s, 60000)) << spoken(path).toStdString();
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
        EXPECT_TRUE(said(first.all).contains(said(u"MacBook"_s))) << first.all.toStdString();
        EXPECT_FALSE(first.all.contains(u"ОЗУ 1,4 ГБ"_s)) << first.all.toStdString();

        const Step next = press(path, Qt::Key_Down);
        EXPECT_TRUE(next.reads.startsWith(u"Safari, "_s)) << next.reads.toStdString();
        ASSERT_TRUE(next.after) << next.reads.toStdString() << " is not said:\n" << next.all.toStdString();
        std::printf("Orca: an issue row %lld ms, ↓ %lld ms; Tab onto the applications %lld ms, ↓ %lld ms\n",
                    static_cast<long long>(*row.after), static_cast<long long>(*nextRow.after),
                    static_cast<long long>(*first.after), static_cast<long long>(*next.after));
        return;
    }
    for (const char* program : {"/usr/bin/orca", "/usr/bin/speech-dispatcher"})
        ASSERT_TRUE(QFile::exists(QString::fromLatin1(program)))
            << program << " is missing: scripts/setup installs orca and speech-dispatcher";
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    TestBus session;
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    const TestAccessibilityBus accessibility(session, x);
    ASSERT_TRUE(accessibility.failure().isEmpty()) << accessibility.failure().toStdString();

    // Orca's and the speech server's homes; the server's socket beside the bus's.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString spokenPath = home.filePath(u"spoken"_s);
    QDir(home.path()).mkpath(u"speechd/modules"_s);
    {
        QFile conf(home.filePath(u"speechd/speechd.conf"_s));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("AddModule \"generic\" \"sd_generic\" \"generic.conf\"\n"
                   "DefaultModule generic\n"
                   "AudioOutputMethod \"libao\"\n");
        // The generic module writes each text it is to say on a line of its own.
        QFile module(home.filePath(u"speechd/modules/generic.conf"_s));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write("GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + spokenPath.toUtf8() +
                     "\"\n"
                     "GenericLanguage \"ru\" \"russian\" \"utf-8\"\n"
                     "GenericLanguage \"en\" \"english\" \"utf-8\"\n"
                     "AddVoice \"ru\" \"MALE1\" \"ru\"\n"
                     "AddVoice \"en\" \"MALE1\" \"en\"\n");
        // No sound device: the generic module opens one all the same, and libao's null one
        // takes nothing.
        QFile ao(home.filePath(u".libao"_s));
        ASSERT_TRUE(ao.open(QIODevice::WriteOnly));
        ao.write("default_driver=null\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, accessibility.runtime());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"DISPLAY"_s, x.display());
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
    env.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);

    // The speech server first: Orca finds it by its socket as it starts.
    QProcess speech;
    speech.setProcessEnvironment(env);
    speech.setStandardOutputFile(QProcess::nullDevice());
    speech.setStandardErrorFile(home.filePath(u"speechd.log"_s));
    speech.start(u"/usr/bin/speech-dispatcher"_s,
                 {u"--run-single"_s, u"--timeout"_s, u"0"_s, u"--config-dir"_s,
                  home.filePath(u"speechd"_s), u"--log-dir"_s, home.path()});
    ASSERT_TRUE(speech.waitForStarted(10000));
    ASSERT_TRUE(appears(accessibility.runtime() + u"/speech-dispatcher/speechd.sock"_s, speech))
        << "speech-dispatcher did not come up";

    QProcess orca;
    orca.setProcessEnvironment(env);
    orca.setStandardOutputFile(QProcess::nullDevice());
    orca.setStandardErrorFile(home.filePath(u"orca.log"_s));
    orca.start(u"/usr/bin/orca"_s, {u"--replace"_s});
    ASSERT_TRUE(orca.waitForStarted(10000));
    // It says so once it listens.
    const QDeadlineTimer ready(60000);
    while (!spoken(spokenPath).contains(u"Screen reader on"_s) && orca.state() == QProcess::Running &&
           !ready.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(spoken(spokenPath).contains(u"Screen reader on"_s))
        << "Orca did not start:\n" << spoken(home.filePath(u"orca.log"_s)).toStdString();

    QProcessEnvironment child;
    child.insert(QString::fromLatin1(childMode), u"1"_s);
    child.insert(QString::fromLatin1(spokenVariable), spokenPath);
    child.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
    child.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    bool passed = false;
    const QString output = x.runCurrentTest(child, &passed);
    EXPECT_TRUE(passed) << output.toStdString() << "\nOrca said:\n" << spoken(spokenPath).toStdString();
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(u"Orca: "_s))
            std::printf("%s\n", qPrintable(line));
    endProcess(orca);
    endProcess(speech);
}
