// The real program on a real X server: its own Xvfb, a temporary home with a configuration that
// reaches nothing beyond this machine. The window comes up; SIGTERM, as a logout sends it, ends
// the program through its exit path within 10 s, the history book is written, and nothing the
// program started is left running. With "--demo" it reads, starts and writes nothing.
#include "Main/ExitGuard.h"
#include "support/TestSupport.h"
#include "support/TestXvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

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

// A temporary home with a configuration in its settings folder, and the program's
// environment: this home, the test's display, no session bus and no sound server.
class ProgramHome {
public:
    explicit ProgramHome(const QString& display, const QByteArray& config)
    {
        QDir().mkpath(settings());
        QFile file(settings() + u"/config.json"_s);
        if (file.open(QIODevice::WriteOnly))
            file.write(config);
        file.close();

        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/.cache"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/run"_s);
        QDir().mkpath(home.path() + u"/run"_s);
        QFile::setPermissions(home.path() + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(u"DISPLAY"_s, display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // No session bus and no sound server to start on the program's behalf: neither may
        // outlive it.
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.path() + u"/no-bus"_s);
        env.insert(u"PULSE_SERVER"_s, u"unix:"_s + home.path() + u"/no-pulse"_s);
        env.remove(u"PELORIX_HISTORY"_s);
        // The libraries' own allocations are not these tests' subject.
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    }

    QString path() const { return home.path(); }
    QString settings() const { return home.path() + u"/Library/Application Support/Pelorix"_s; }

    // Every file and folder under `folder`, with its size and modification time, one a line.
    std::string listing(const QString& folder) const
    {
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            out << info.filePath() + u' ' + QString::number(info.size()) + u' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        out.sort();
        return out.join(u'\n').toStdString();
    }

    QProcessEnvironment env;

private:
    QTemporaryDir home;
};

// How many ssh processes `parent` has started that still run.
int sshChildren(pid_t parent)
{
    const QList<qint64> children = childProcesses(parent);
    return int(std::count_if(children.begin(), children.end(), [](qint64 pid) {
        return QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().endsWith(u"/ssh");
    }));
}

// Starts the program and waits for its dashboard window: empty once it is up, else what
// went wrong.
std::string startProgram(QProcess& program, const ProgramHome& home, const TestXvfb& x,
                         const QStringList& arguments)
{
    program.setProcessEnvironment(home.env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PELORIX_BINARY), arguments);
    if (!program.waitForStarted(10000))
        return "the program did not start";
    QDeadlineTimer shown(120000);
    while (!windowShown(x.display(), u"Pelorix"_s)) {
        if (!x.running())
            return "the X server ended";
        if (program.waitForFinished(200))
            return "the program ended with status " + std::to_string(program.exitCode()) +
                   " before its window came up";
        if (shown.hasExpired())
            return "the dashboard window never came up";
    }
    return {};
}

// What inotify sees in some folders: every open and every change of an entry, as
// "folder/name what" lines ("…/Pelorix.conf open"); the folder itself has an empty name.
class FolderWatch {
public:
    explicit FolderWatch(const QStringList& folders) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders) {
            const int wd = ::inotify_add_watch(
                fd, QFile::encodeName(folder).constData(),
                IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                    IN_MOVED_FROM | IN_MOVED_TO);
            if (wd >= 0)
                names.insert(wd, folder);
        }
    }
    ~FolderWatch() { ::close(fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching(qsizetype folders) const { return fd >= 0 && names.size() == folders; }
    QStringList seen()
    {
        static const std::pair<uint32_t, const char*> kinds[] = {
            {IN_OPEN, "open"},           {IN_MODIFY, "modify"},        {IN_ATTRIB, "attrib"},
            {IN_CLOSE_WRITE, "written"}, {IN_CREATE, "create"},        {IN_DELETE, "delete"},
            {IN_MOVED_FROM, "moved away"}, {IN_MOVED_TO, "moved in"},
        };
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                for (const auto& [bit, word] : kinds)
                    if (event->mask & bit)
                        events << names.value(event->wd) + u'/' + name + u' ' + QLatin1StringView(word);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    int fd;
    QHash<int, QString> names;
    QStringList events;
};

} // namespace

TEST(EndToEnd, TheWindowComesUpAndSIGTERMEndsTheProgramCleanly)
{
    // Whatever the program leaves behind becomes a child of this process, to be counted.
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();

    // Only this machine: the VPS on the loopback address, no sites, no VPN, no Station.
    ProgramHome home(x.display(),
                     "{\"vps\": {\"name\": \"VPS\", \"ssh\": \"nobody@127.0.0.1\", \"key\": "
                     "\"~/.ssh/none\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], \"vpn\": [], "
                     "\"subscriptions\": [{\"name\": \"Хостинг\", \"day\": 25}]}");
    const QString history = home.settings() + u"/history.json"_s;
    ASSERT_FALSE(QFile::exists(history));

    QProcess program;
    const std::string started = startProgram(program, home, x, {});
    ASSERT_EQ(started, "");
    // The start's readings get under way (the VPS over ssh among them) before the signal.
    QThread::msleep(2000);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after SIGTERM";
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

// "--demo" is the demonstration alone: with a Station configured, no microphone starts (its
// ssh would reach the listener, at the latest in the clean-up at exit), the sound server is not
// asked for the default input, no reading runs and nothing is written into the user's folders.
// Of the user's files only the preferences are opened, for the look; and without a session bus
// none is launched (libdbus would run dbus-launch, also from the search path).
TEST(EndToEnd, TheDemonstrationTouchesNothingOfTheUsers)
{
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost));
    ProgramHome home(x.display(),
                     "{\"vps\": {\"name\": \"VPS\", \"ssh\": \"nobody@127.0.0.1\", \"key\": "
                     "\"~/.ssh/none\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], \"vpn\": [], "
                     "\"subscriptions\": [], \"station\": {\"host\": \"127.0.0.1\", \"port\": " +
                         QByteArray::number(station.serverPort()) + "}}");
    QLocalServer sound;
    ASSERT_TRUE(sound.listen(home.path() + u"/no-pulse"_s));
    // The user's own files, each in its place.
    const QString preferences = home.path() + u"/.config/Pelorix"_s;
    const QString autostart = home.path() + u"/.config/autostart"_s;
    const std::pair<QString, QByteArray> files[] = {
        {home.settings() + u"/history.json"_s, "{\"series\": {}}"},
        {home.settings() + u"/alerts-state.json"_s, "{}"},
        {preferences + u"/Pelorix.conf"_s, "[General]\ntheme=classic\n"},
        {autostart + u"/pelorix.desktop"_s, "[Desktop Entry]\nType=Application\nExec=/bin/true\n"},
    };
    for (const auto& [path, content] : files) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // No session bus, and a dbus-launch first in the search path that says whether it ran.
    home.env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    const QString launched = home.path() + u"/bus-launched"_s;
    QDir().mkpath(home.path() + u"/bin"_s);
    QFile launcher(home.path() + u"/bin/dbus-launch"_s);
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\ntouch '" + QFile::encodeName(launched) + "'\nexit 1\n");
    launcher.close();
    launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    home.env.insert(u"PATH"_s, home.path() + u"/bin:"_s + home.env.value(u"PATH"_s));
    const QString library = home.path() + u"/Library"_s;
    const std::string before = home.listing(library);
    FolderWatch watch({home.settings(), preferences, autostart});
    ASSERT_TRUE(watch.watching(3));

    QProcess program;
    const std::string started = startProgram(program, home, x, {u"--demo"_s});
    ASSERT_EQ(started, "");
    // Where the start's readings would be under way, the VPS's ssh among them.
    QThread::msleep(2000);
    EXPECT_EQ(sshChildren(pid_t(program.processId())), 0);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    EXPECT_EQ(program.exitCode(), 0);

    QStringList touched = watch.seen();
    touched.removeAll(preferences + u"/Pelorix.conf open"_s);
    EXPECT_EQ(touched, QStringList());
    EXPECT_FALSE(QFile::exists(launched)) << "a session bus was launched";
    QList<pid_t> left = ExitGuard::children();
    left.removeAll(pid_t(x.pid()));
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes outlived the program";
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);

    EXPECT_FALSE(station.waitForNewConnection(0)) << "ssh reached the Station";
    EXPECT_FALSE(sound.waitForNewConnection(0)) << "the sound server was asked";
    EXPECT_EQ(home.listing(library), before);
}
