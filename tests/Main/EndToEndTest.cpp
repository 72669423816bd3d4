// The real program on a real X server: its own Xvfb, a temporary home with a configuration that
// reaches nothing beyond this machine, and the demonstration data. The window comes up; SIGTERM,
// as a logout sends it, ends the program through its exit path within 10 s, the history book
// is written, and nothing the program started is left running.
#include "Main/ExitGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

// An X server of the test's own, on the first display number free.
class TestXvfb {
public:
    TestXvfb()
    {
        // -displayfd picks a free number and tells it on the given descriptor.
        server.setProgram(u"Xvfb"_s);
        server.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1920x1200x24"_s,
                             u"-nolisten"_s, u"tcp"_s});
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start();
        if (!server.waitForStarted(5000)) {
            why = u"Xvfb did not start"_s;
            return;
        }
        QDeadlineTimer deadline(15000);
        while (!server.canReadLine() && !deadline.hasExpired())
            server.waitForReadyRead(200);
        const QByteArray line = server.readLine().trimmed();
        if (line.isEmpty())
            why = u"Xvfb named no display: "_s + QString::fromLocal8Bit(server.readAllStandardError());
        else
            name = u":"_s + QString::fromLatin1(line);
    }
    ~TestXvfb()
    {
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(2000);
        }
    }

    const QString& display() const { return name; }
    const QString& failure() const { return why; }
    qint64 pid() const { return server.processId(); }

private:
    QProcess server;
    QString name;
    QString why;
};

// Whether a mapped top-level window of that title is on the display.
bool windowShown(const QString& display, const QString& title)
{
    QProcess info;
    info.start(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s});
    if (!info.waitForFinished(5000))
        return false;
    const QString tree = QString::fromUtf8(info.readAllStandardOutput());
    // "0x200006 "Pelorix": ("pelorix" "Pelorix")  1600x1000+0+0  +0+0"
    for (const QString& line : tree.split(u'\n'))
        if (line.contains(u'"' + title + u"\": (\"pelorix\""_s))
            return true;
    return false;
}

} // namespace

TEST(EndToEnd, TheWindowComesUpAndSIGTERMEndsTheProgramCleanly)
{
    // Whatever the program leaves behind becomes a child of this process, to be counted.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString settings = home.path() + u"/Library/Application Support/Pelorix"_s;
    ASSERT_TRUE(QDir().mkpath(settings));
    // Only this machine: the VPS on the loopback address, no sites, no VPN, no Station.
    QFile config(settings + u"/config.json"_s);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("{\"vps\": {\"name\": \"VPS\", \"ssh\": \"nobody@127.0.0.1\", \"key\": "
                 "\"~/.ssh/none\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], \"vpn\": [], "
                 "\"subscriptions\": [{\"name\": \"Хостинг\", \"day\": 25}]}");
    config.close();
    const QString history = settings + u"/history.json"_s;
    ASSERT_FALSE(QFile::exists(history));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/.cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/run"_s);
    QDir().mkpath(home.path() + u"/run"_s);
    QFile::setPermissions(home.path() + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"DISPLAY"_s, x.display());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // No session bus and no sound server to start on the program's behalf: neither may outlive it.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.path() + u"/no-bus"_s);
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s + home.path() + u"/no-pulse"_s);
    env.remove(u"PELORIX_HISTORY"_s);
    // The libraries' own allocations are not this test's subject.
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PELORIX_BINARY), {u"--demo"_s});
    ASSERT_TRUE(program.waitForStarted(10000));

    QDeadlineTimer shown(60000);
    while (!windowShown(x.display(), u"Pelorix"_s) && !shown.hasExpired())
        QThread::msleep(200);
    ASSERT_FALSE(shown.hasExpired()) << "the dashboard window never came up";
    ASSERT_EQ(program.state(), QProcess::Running);
    // The start's readings get under way (the VPS over ssh among them) before the signal.
    QThread::msleep(2000);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000)) << "still running 10 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    QFile saved(history);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no history book at " << history.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(saved.readAll()).isObject());

    // Left now: the X server, and whatever the program abandoned.
    QList<pid_t> left = ExitGuard::children();
    left.removeAll(pid_t(x.pid()));
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes outlived the program";
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
}
