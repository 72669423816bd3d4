// The real program on a real X server: its own Xvfb, a temporary home with a configuration that
// reaches nothing beyond this machine. The window comes up; SIGTERM, as a logout sends it, ends
// the program through its exit path within 10 s, the history book is written, and nothing the
// program started is left running. With "--demo" it reads, starts and writes nothing. It
// raises its limit of descriptors, and an outage under 256 of them neither ends nor freezes it.
#include "Main/ExitGuard.h"
#include "harness/OpenDescriptors.h"
#include "support/NetworkNamespace.h"
#include "support/TestSshd.h"
#include "support/TestSupport.h"
#include "support/TestXvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>

#include <sys/inotify.h>
#include <sys/resource.h>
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

// The program is to start under these limits of descriptors.
void limitDescriptors(QProcess& program, rlim_t soft, rlim_t hard)
{
    program.setChildProcessModifier([soft, hard] {
        const rlimit limit{soft, hard};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

// The soft and hard limits of a process's descriptors, "1024 1024", from /proc.
std::string openFilesLimit(qint64 pid)
{
    QFile limits(u"/proc/%1/limits"_s.arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files"))
            return line.mid(14).simplified().split(' ').mid(0, 2).join(' ').toStdString();
    return {};
}

// Starts the program and waits for its dashboard window: empty once it is up, else what
// went wrong. Its errors go to this test's, or into the file `errors` names.
std::string startProgram(QProcess& program, const ProgramHome& home, const TestXvfb& x,
                         const QStringList& arguments, const QString& errors = {})
{
    program.setProcessEnvironment(home.env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!errors.isEmpty())
        program.setStandardErrorFile(errors);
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
    // A desktop session's soft limit below its hard one: the program raises it.
    limitDescriptors(program, 256, 1024);
    const std::string started = startProgram(program, home, x, {});
    ASSERT_EQ(started, "");
    EXPECT_EQ(openFilesLimit(program.processId()), "1024 1024");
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

namespace {

// An outage: sites and VPN targets whose names have 4 IPv6 addresses that drop packets and 4
// IPv4 ones that refuse, the VPS and fleet nodes whose every address drops them.
struct Outage {
    int sites, targets, nodes;
};

QByteArray outageHosts(const Outage& outage)
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    const auto refusing = [&](const QByteArray& name, int n) {
        for (int i = 1; i <= 4; ++i) {
            const QByteArray a = QByteArray::number(n) + '.' + QByteArray::number(i);
            hosts += "2001:db8:1::" + QByteArray::number(n, 16) + ':' + QByteArray::number(i) +
                     ' ' + name + "\n127.1." + a + ' ' + name + '\n';
        }
    };
    const auto dropping = [&](const QByteArray& name, int n) {
        hosts += "2001:db8:1::ff:" + QByteArray::number(n) + ' ' + name + "\n198.19.0." +
                 QByteArray::number(n) + ' ' + name + '\n';
    };
    for (int i = 1; i <= outage.sites; ++i)
        refusing("site" + QByteArray::number(i) + ".test", i);
    for (int i = 1; i <= outage.targets; ++i)
        refusing("vpn" + QByteArray::number(i) + ".test", 100 + i);
    for (int i = 1; i <= outage.nodes; ++i)
        dropping("node" + QByteArray::number(i) + ".test", i);
    dropping("vps.test", 100);
    return hosts;
}

QByteArray outageConfig(const Outage& outage, const QString& key,
                        const QString& snapshot = u"/srv/s.json"_s)
{
    QJsonArray sites, vpn;
    for (int i = 1; i <= outage.sites; ++i)
        sites.append(u"site%1.test"_s.arg(i));
    for (int i = 1; i <= outage.targets; ++i)
        vpn.append(QJsonObject{{u"name"_s, u"VPN %1"_s.arg(i)},
                               {u"host"_s, u"vpn%1.test"_s.arg(i)},
                               {u"port"_s, 443}});
    QJsonObject nodes;
    for (int i = 1; i <= outage.nodes; ++i)
        nodes.insert(u"node%1.test"_s.arg(i), QJsonArray{u"x-ui"_s});
    return QJsonDocument(QJsonObject{{u"vps"_s, QJsonObject{{u"name"_s, u"VPS"_s},
                                                            {u"ssh"_s, u"root@vps.test"_s},
                                                            {u"key"_s, key},
                                                            {u"snapshot"_s, snapshot}}},
                                     {u"sites"_s, sites},
                                     {u"vpn"_s, vpn},
                                     {u"nodes"_s, nodes},
                                     {u"subscriptions"_s, QJsonArray{}},
                                     {u"remote_interval"_s, 15}})
        .toJson();
}

// 16 sites and 8 VPN targets, and 8 fleet nodes.
constexpr Outage smallOutage{16, 8, 8};

// The dashboard window on the display: its id and geometry, from the server's tree
// ("0x200006 "Pelorix": ("pelorix" "Pelorix")  1600x1000+0+0  +0+0"); the panel, of the same
// name, is the narrow one.
std::optional<std::pair<quint64, QSize>> dashboardWindow(const QString& display)
{
    QProcess info;
    info.start(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s});
    if (!info.waitForFinished(5000))
        return std::nullopt;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n')) {
        if (!line.contains(u"\"Pelorix\": (\"pelorix\""_s))
            continue;
        const QStringList words = line.simplified().split(u' ');
        for (const QString& word : words) {
            const QStringList size = word.section(u'+', 0, 0).split(u'x');
            if (size.size() == 2 && size[0].toInt() > 500)
                return std::pair{words[0].toULongLong(nullptr, 16),
                                 QSize(size[0].toInt(), size[1].toInt())};
        }
    }
    return std::nullopt;
}

// The processes `parent` started whose command line holds `word`.
QSet<qint64> childrenWith(qint64 parent, const QByteArray& word)
{
    QSet<qint64> out;
    for (const qint64 pid : childProcesses(parent)) {
        QFile line(u"/proc/%1/cmdline"_s.arg(pid));
        if (line.open(QIODevice::ReadOnly) && line.readAll().contains(word))
            out.insert(pid);
    }
    return out;
}

// Run on the test's display as a client of its own: resizes the window the variables name,
// when they give a size, and waits until it shows a painted picture of that size (a window
// that is not painted shows one or two colours).
void paintedOnTheDisplay()
{
    const quint64 id = qEnvironmentVariable("PELORIX_PAINTED").toULongLong();
    const QStringList size = qEnvironmentVariable("PELORIX_PAINTED_SIZE").split(u'x');
    QWindow* window = QWindow::fromWinId(WId(id));
    ASSERT_TRUE(window);
    const QSize wanted(size.value(0).toInt(), size.value(1).toInt());
    window->resize(wanted);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    int colours = 0;
    QSize seen;
    ASSERT_TRUE(spinUntil(
        [&] {
            const QImage picture = screen->grabWindow(WId(id)).toImage();
            seen = picture.size();
            QSet<QRgb> distinct;
            for (int y = 0; y < picture.height(); y += 3)
                for (int x = 0; x < picture.width(); x += 3)
                    distinct.insert(picture.pixel(x, y));
            colours = int(distinct.size());
            return seen == wanted && colours >= 16;
        },
        60000))
        << seen.width() << "x" << seen.height() << ", " << colours << " colours";
}

void outageOfTheProgram()
{
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    QTemporaryDir keys;
    ProgramHome home(x.display(), outageConfig(smallOutage, keys.filePath(u"id_ed25519"_s)));
    QProcess program;
    // As a desktop session whose soft and hard limits are both 256.
    limitDescriptors(program, 256, 256);
    const std::string started = startProgram(program, home, x, {});
    ASSERT_EQ(started, "");
    const qint64 pid = program.processId();
    const auto painted = [&](QSize size) {
        const auto window = dashboardWindow(x.display());
        if (!window)
            return false;
        QProcessEnvironment variables;
        variables.insert(u"PELORIX_PAINTED"_s, QString::number(window->first));
        variables.insert(u"PELORIX_PAINTED_SIZE"_s,
                         u"%1x%2"_s.arg((size.isEmpty() ? window->second : size).width())
                             .arg((size.isEmpty() ? window->second : size).height()));
        bool passed = false;
        const QString output = x.runCurrentTest(variables, &passed);
        EXPECT_TRUE(passed) << output.toStdString();
        return passed;
    };
    EXPECT_TRUE(painted({}));

    // Each remote round asks the VPS over ssh: three of them, one after another, are rounds
    // that went on through the outage. The third is at its peak as it starts.
    QSet<qint64> rounds;
    int mostOpen = 0;
    QDeadlineTimer deadline(120000);
    while (rounds.size() < 3 && !deadline.hasExpired() && program.state() == QProcess::Running) {
        rounds += childrenWith(pid, "root@vps.test");
        mostOpen = std::max(mostOpen, openDescriptors(pid));
        program.waitForFinished(50);
    }
    ASSERT_EQ(program.state(), QProcess::Running)
        << "ended with status " << program.exitCode() << " in the outage";
    EXPECT_EQ(rounds.size(), 3) << "the rounds stopped";
    // Resized at the peak: a new picture of the window, through the X server's shared memory.
    EXPECT_TRUE(painted({1200, 800}));
    std::cout << "[   NOTE   ] " << mostOpen << " descriptors open at most\n";

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The Mac was sampled: a sample that could not be read records no point.
    QFile saved(home.settings() + u"/history.json"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no history book";
    const QJsonObject series =
        QJsonDocument::fromJson(saved.readAll()).object().value(u"series"_s).toObject();
    EXPECT_FALSE(series.value(u"mac.mem"_s).toObject().value(u"points"_s).toArray().isEmpty());

    QList<pid_t> left = ExitGuard::children();
    left.removeAll(pid_t(x.pid()));
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes outlived the program";
    for (const pid_t child : left)
        ::kill(child, SIGKILL);
}

} // namespace

// The program through an outage under 256 descriptors, on a real X server, in namespaces of
// its own (NetworkNamespace): no descriptor runs out, so no thread aborts for want of one and
// no wait of the X library's hangs; its window paints, at the start and when resized at a
// round's peak, its rounds go on, and SIGTERM ends it through its exit path.
TEST(EndToEnd, AnOutageUnderTwoHundredFiftySixDescriptorsNeitherEndsNorFreezesTheProgram)
{
    if (qEnvironmentVariableIsSet("PELORIX_PAINTED"))
        return paintedOnTheDisplay();
    if (NetworkNamespace::inside())
        return outageOfTheProgram();
    NetworkNamespace::runCurrentTest(
        {{u"hosts"_s, outageHosts(smallOutage)}, {u"host.conf"_s, "multi on\n"}});
}

namespace {

// 64 sites and 64 VPN targets in the outage above, and 64 fleet nodes that answer.
constexpr Outage bigOutage{64, 64, 64};

// What sshd runs for every login: a node's read takes 3 s, as over a real network, and then
// answers as a healthy node, noting in $1 that it did; any other command (the VPS's snapshot)
// runs as asked.
QByteArray slowNodes(const QString& answered)
{
    return "#!/bin/sh\n"
           "case \"$SSH_ORIGINAL_COMMAND\" in\n"
           "nproc*) ;;\n"
           "*) exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\" ;;\n"
           "esac\n"
           "sleep 3\n"
           "printf '4\\n0.20\\nMem: 8000000000 2000000000 3000000000 0 3000000000 6000000000\\n"
           "/dev/vda1 50000000000 20000000000 30000000000 40%% /\\nsvc x-ui active\\n'\n"
           "echo read >> '" +
           answered.toUtf8() + "'\n";
}

// The processes this one started that still run, the X server and the test's sshd aside.
QList<pid_t> leftBehind(const TestXvfb& x)
{
    QList<pid_t> left = ExitGuard::children();
    left.removeIf([&](pid_t pid) {
        return pid == pid_t(x.pid()) ||
               QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget().endsWith(u"/sshd"_s);
    });
    return left;
}

void fleetOfTheProgram()
{
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    QTemporaryDir dir;
    const QString answered = dir.filePath(u"answered"_s);
    QFile forced(dir.filePath(u"node-read"_s));
    ASSERT_TRUE(forced.open(QIODevice::WriteOnly) && forced.write(slowNodes(answered)) > 0);
    forced.close();
    forced.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    TestSshd sshd(forced.fileName().toUtf8());
    if (!sshd.unavailable().isEmpty())
        GTEST_SKIP() << sshd.unavailable().toStdString();
    ASSERT_TRUE(sshd.failure().isEmpty()) << sshd.failure().toStdString();
    ASSERT_TRUE(QFile::copy(fixturePath(u"vps/snapshot.json"_s), sshd.path(u"snapshot.json"_s)));
    // The program's ssh reaches every host of the test at this sshd, as the client of a user
    // whose configuration says so; the key is the program's own setting.
    QFile client(dir.filePath(u"ssh_config"_s));
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    client.write("Host *.test\n  HostName 127.0.0.1\n  Port " + QByteArray::number(sshd.port()) +
                 "\n  HostKeyAlias pelorix-test\n  UserKnownHostsFile " +
                 sshd.path(u"known_hosts"_s).toUtf8() +
                 "\n  GlobalKnownHostsFile /dev/null\n  IdentityAgent none\n"
                 "  IdentitiesOnly yes\n  LogLevel ERROR\n");
    client.close();
    ASSERT_EQ(
        QProcess::execute(u"mount"_s, {u"--bind"_s, client.fileName(), u"/etc/ssh/ssh_config"_s}),
        0)
        << "the ssh client's configuration could not be bound";

    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    ProgramHome home(x.display(),
                     outageConfig(bigOutage, sshd.key(), sshd.path(u"snapshot.json"_s)));
    QProcess program;
    limitDescriptors(program, 256, 256);
    const QString errors = dir.filePath(u"errors"_s);
    const std::string started = startProgram(program, home, x, {}, errors);
    const auto said = [&] {
        QFile file(errors);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    ASSERT_EQ(started, "") << said();
    const qint64 pid = program.processId();

    // The fleet's first read, and two remote rounds after the start's (each asks the VPS).
    QSet<qint64> rounds;
    int mostOpen = 0;
    const auto nodesRead = [&] {
        QFile file(answered);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    QDeadlineTimer deadline(90000);
    while ((nodesRead() < bigOutage.nodes || rounds.size() < 3) && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        rounds += childrenWith(pid, "root@vps.test");
        mostOpen = std::max(mostOpen, openDescriptors(pid));
        program.waitForFinished(50);
    }
    ASSERT_EQ(program.state(), QProcess::Running)
        << "ended with status " << program.exitCode() << ": " << said();
    EXPECT_EQ(nodesRead(), bigOutage.nodes) << "nodes read in the fleet's first read";
    EXPECT_EQ(rounds.size(), 3) << "the rounds stopped";
    std::cout << "[   NOTE   ] " << mostOpen << " descriptors open at most\n";

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::string output = said();
    for (const char* shortOfOne :
         {"Too many open files", "Cannot create pipe", "GLib-ERROR", "GLib-CRITICAL"})
        EXPECT_EQ(output.find(shortOfOne), std::string::npos) << output;

    QFile saved(home.settings() + u"/history.json"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no history book";
    const QJsonObject series =
        QJsonDocument::fromJson(saved.readAll()).object().value(u"series"_s).toObject();
    EXPECT_FALSE(series.value(u"mac.mem"_s).toObject().value(u"points"_s).toArray().isEmpty());

    const QList<pid_t> left = leftBehind(x);
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes outlived the program";
    for (const pid_t child : left)
        ::kill(child, SIGKILL);
}

} // namespace

// The program under 256 descriptors, in namespaces of its own, with the outage above spread over
// 64 sites and 64 VPN targets, the VPS, and 64 fleet nodes whose reads take 3 s each, reached by
// the real ssh at a real sshd: its reads take their turns, so that every node is read in the
// fleet's first read, no descriptor runs short anywhere (no thread aborts, no pipe fails), the
// rounds go on, and SIGTERM ends it through its exit path with nothing left behind.
TEST(EndToEnd, SixtyFourSlowNodesUnderTwoHundredFiftySixDescriptorsAreReadInTurn)
{
    if (NetworkNamespace::inside())
        return fleetOfTheProgram();
    NetworkNamespace::runCurrentTest(
        {{u"hosts"_s, outageHosts(bigOutage)}, {u"host.conf"_s, "multi on\n"}});
}
