#include "Main/ExitGuard.h"
#include "support/TestPulse.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    int status = -1;
    QStringList lines;
    QString errors; // standard error, whole
};

// The built program with a home of its own, no display and no preferences of the user. The
// deadline is for a program that hangs: a busy machine takes many times the usual while.
Outcome runProgram(const QStringList& arguments, const QString& home, int ms = 180000)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.remove(u"DISPLAY"_s);
    // A session's own runtime folder, as a login gives one.
    QDir().mkpath(home + u"/run"_s);
    QFile::setPermissions(home + u"/run"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home);
    program.start(QStringLiteral(PELORIX_BINARY), arguments);
    if (!program.waitForFinished(ms)) {
        program.kill();
        program.waitForFinished();
        return {.lines = {u"still running after %1 s"_s.arg(ms / 1000)}};
    }
    Outcome out;
    out.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    out.lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.errors = QString::fromUtf8(program.readAllStandardError());
    return out;
}

bool isPng(const QString& path, QSize size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.peek(8).startsWith("\x89PNG\r\n\x1a\n"))
        return false;
    const QImage image(path, "PNG");
    return !image.isNull() && (size.isEmpty() || image.size() == size);
}

// The groups of columns in rows [top, bottom) that hold anything other than the background at
// the row's right end; groups closer than `gap` columns count as one.
QList<std::pair<int, int>> inkGroups(const QImage& image, int top, int bottom, int gap)
{
    QList<std::pair<int, int>> groups;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y) {
            const QColor a = image.pixelColor(x, y), b = image.pixelColor(image.width() - 2, y);
            ink = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                            std::abs(a.blue() - b.blue())}) > 40;
        }
        if (!ink)
            continue;
        if (!groups.isEmpty() && x - groups.last().second <= gap)
            groups.last().second = x;
        else
            groups.append({x, x});
    }
    return groups;
}

} // namespace

TEST(Program, SnapshotsOfEveryTabFromTheDemoData)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"shots/deep"_s);
    const Outcome run = runProgram({u"--snapshot-tabs"_s, folder, u"--demo"_s}, home.path());
    ASSERT_EQ(run.status, 0) << run.lines.join(u'\n').toStdString();
    ASSERT_EQ(run.lines.size(), 10);
    // Its own lines alone: none of Qt's about the offscreen windows.
    EXPECT_EQ(run.errors, QString());
    const QStringList names{u"01-mac"_s,    u"02-vpn"_s,   u"03-servers"_s, u"04-routers"_s,
                            u"05-disks"_s,  u"06-bots"_s,  u"07-sites"_s,   u"08-mail"_s,
                            u"09-subs"_s,   u"10-agents"_s};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder + u'/' + names[i] + u".png"_s;
        EXPECT_EQ(run.lines[i], u"Снимок: "_s + path);
        EXPECT_TRUE(isPng(path, {1600, 1000})) << path.toStdString();
    }
    // The pages are laid out before they are drawn: the server card reaches well down the
    // picture, where a card left at its first size would show the page behind it.
    const QImage servers(folder + u"/03-servers.png"_s, "PNG");
    const auto apart = [](const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                         std::abs(a.blue() - b.blue())});
    };
    EXPECT_GT(apart(servers.pixelColor(60, 450), servers.pixelColor(799, 450)), 8); // card, gap
    // And the bots page's tiles stand right under the tab strip, beside the page's margin.
    const QImage bots(folder + u"/06-bots.png"_s, "PNG");
    EXPECT_GT(apart(bots.pixelColor(60, 150), bots.pixelColor(8, 150)), 8);
    // Nothing of the program's own state was written.
    EXPECT_FALSE(QFile::exists(home.filePath(u"Library/Application Support/Pelorix/history.json"_s)));
}

TEST(Program, PanelAndIssuesAtTwiceThePixels)
{
    QTemporaryDir home;
    for (const auto& [option, width] : {std::pair{u"--snapshot-panel"_s, 640},
                                        std::pair{u"--snapshot-issues"_s, 920}}) {
        const QString path = home.filePath(option.mid(2) + u".png"_s);
        const Outcome run = runProgram({option, path, u"--demo"_s, u"classic"_s}, home.path());
        ASSERT_EQ(run.status, 0) << option.toStdString();
        EXPECT_EQ(run.lines, QStringList{u"Снимок: "_s + path});
        const QImage image(path, "PNG");
        EXPECT_EQ(image.width(), width) << option.toStdString();
        EXPECT_GT(image.height(), 100) << option.toStdString();
        if (option == u"--snapshot-panel") {
            // The bottom row, as the application's panel has it: "Открыть дашборд", the
            // version line, "Выйти".
            const QList<std::pair<int, int>> row =
                inkGroups(image, image.height() - 80, image.height() - 30, 12);
            EXPECT_EQ(row.size(), 3);
        }
    }
}

// FIFOs in place of every file a picture run reads at its start: none of them holds it.
TEST(Program, FIFOsInPlaceOfItsFilesHoldNoPictureRun)
{
    QTemporaryDir home;
    const QString settings = home.filePath(u"Library/Application Support/Pelorix"_s);
    QDir().mkpath(settings);
    QDir().mkpath(home.filePath(u".config/autostart"_s));
    QDir().mkpath(home.filePath(u".config/Pelorix"_s));
    for (const QString& path :
         {settings + u"/config.json"_s, settings + u"/history.json"_s,
          settings + u"/alerts-state.json"_s, settings + u"/vps-disk-history.json"_s,
          home.filePath(u".config/autostart/pelorix.desktop"_s),
          home.filePath(u".config/Pelorix/Pelorix.conf"_s)})
        makeFifo(path);
    for (const QString& demo : {u"--demo"_s, QString()}) {
        const QString path = home.filePath(u"issues.png"_s);
        QStringList arguments{u"--snapshot-issues"_s, path};
        if (!demo.isEmpty())
            arguments << demo;
        const Outcome run = runProgram(arguments, home.path());
        EXPECT_EQ(run.status, 0) << demo.toStdString();
        EXPECT_EQ(run.lines, QStringList{u"Снимок: "_s + path});
    }
}

TEST(Program, AnUnwritablePathEndsTheRun)
{
    QTemporaryDir home;
    const QString path = home.filePath(u"missing/folder/a.png"_s);
    const Outcome run = runProgram({u"--snapshot"_s, path, u"--demo"_s}, home.path());
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith(u"не удалось записать "_s + path + u": "_s))
        << run.lines[0].toStdString();
}

// The computer's report speaks of the system it runs on, never of a Mac.
TEST(Program, TheReportNamesThisSystem)
{
    QTemporaryDir home;
    const Outcome run = runProgram({u"--json"_s}, home.path());
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.lines.size(), 2);
    EXPECT_TRUE(run.lines[0].startsWith(u"Память: "_s)) << run.lines[0].toStdString();
    EXPECT_TRUE(run.lines[0].contains(u" ГБ, свободно по Linux "_s)) << run.lines[0].toStdString();
    EXPECT_TRUE(run.lines.last().startsWith(u"Питание: "_s));
    for (const QString& line : run.lines) {
        EXPECT_FALSE(line.contains(u"macOS"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"MacBook"_s)) << line.toStdString();
    }
}

// The reports are run by the executable alone: the module beside it, and the window's and the
// microphone's libraries, are never loaded. Without the module the other modes say so and fail.
TEST(Program, ReportsNeedNeitherTheModuleNorTheWindowsLibraries)
{
    QTemporaryDir home;
    const QString alone = home.filePath(u"pelorix"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELORIX_BINARY), alone));
    const auto run = [&](const QStringList& arguments, const QString& loaderLog) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        env.insert(u"LD_DEBUG"_s, u"files"_s);
        env.insert(u"LD_DEBUG_OUTPUT"_s, loaderLog);
        program.setProcessEnvironment(env);
        program.start(alone, arguments);
        EXPECT_TRUE(program.waitForFinished(180000));
        return std::pair{program.exitCode(), QString::fromUtf8(program.readAllStandardOutput() +
                                                               program.readAllStandardError())};
    };
    const auto loaded = [&](const QString& loaderLog) {
        QByteArray all;
        const QString prefix = QFileInfo(loaderLog).fileName() + u".*"_s;
        for (const QFileInfo& file : QDir(home.path()).entryInfoList({prefix})) {
            QFile f(file.filePath());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    };

    for (const QString& mode : {u"--json"_s, u"--limits"_s}) {
        const QString log = home.filePath(mode.mid(2) + u"-loader"_s);
        const auto [status, output] = run({mode}, log);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_FALSE(output.isEmpty()) << mode.toStdString();
        const QByteArray libraries = loaded(log);
        EXPECT_TRUE(libraries.contains("libQt6Core")) << mode.toStdString();
        for (const char* never : {"pelorix-app", "libQt6Gui", "libQt6Widgets", "libQt6Svg",
                                  "libQt6DBus", "libpulse", "libfftw3f"})
            EXPECT_FALSE(libraries.contains(never)) << mode.toStdString() << " loads " << never;
    }
    const auto [status, output] =
        run({u"--snapshot"_s, home.filePath(u"a.png"_s), u"--demo"_s}, home.filePath(u"other"_s));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(output.contains(u"не удалось загрузить "_s + home.filePath(u"pelorix-app.so"_s)))
        << output.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(u"a.png"_s)));
}

// No config.json, or one without a Station, is a Station not set up; one that cannot be read
// says why, as the window's issue list does.
TEST(Program, MicWithoutAStationSaysSo)
{
    const QString notSetUp = u"Станция не настроена: нет раздела station в config.json"_s;
    const QString settings = u"Library/Application Support/Pelorix/config.json"_s;
    const struct {
        const char* name;
        std::function<void(const QString& config)> place;
        QString line; // the start of the one line printed
    } cases[] = {
        {"no file", [](const QString&) {}, notSetUp},
        {"no station",
         [](const QString& config) {
             QFile f(config);
             if (f.open(QIODevice::WriteOnly))
                 f.write(R"({"vps":{"name":"VPS","ssh":"root@vps.example.net","key":"~/.ssh/id",)"
                         R"("snapshot":"/s.json"},"sites":[],"vpn":[],"subscriptions":[]})");
         },
         notSetUp},
        {"a folder", [](const QString& config) { QDir().mkpath(config); },
         u"Не прочитан config.json: не удалось прочитать "_s},
        {"not JSON",
         [](const QString& config) {
             QFile f(config);
             if (f.open(QIODevice::WriteOnly))
                 f.write("{\"station\": {\"host\": ");
         },
         u"Не прочитан config.json: "_s},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QFileInfo(settings).path());
        c.place(home.filePath(settings));
        const Outcome run = runProgram({u"--mic"_s}, home.path());
        EXPECT_EQ(run.status, 1) << c.name;
        ASSERT_EQ(run.lines.size(), 1) << c.name;
        EXPECT_TRUE(run.lines[0].startsWith(c.line)) << c.name << ": " << run.lines[0].toStdString();
        EXPECT_EQ(run.lines[0] == notSetUp, c.line == notSetUp) << c.name;
    }
}

TEST(Program, TheApplicationWithoutADisplaySaysSo)
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELORIX_BINARY), QStringList());
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()),
              u"Pelorix: окну негде открыться: не заданы ни DISPLAY, ни WAYLAND_DISPLAY\n"_s);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

namespace {

// Whether the process's mask in /proc ("SigBlk:", "SigCgt:") holds `signal`.
bool inMask(qint64 pid, const QByteArray& field, int signal)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return (line.mid(field.size()).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Whether some process still runs ssh towards `port`.
bool sshTowards(quint16 port)
{
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        if (!argv.isEmpty() && argv[0].endsWith("ssh") && argv.contains(QByteArray::number(port)))
            return true;
    }
    return false;
}

} // namespace

TEST(Program, MicEndsCleanlyOnCtrlC)
{
    TestPulse pulse;
    ASSERT_TRUE(pulse.failure().isEmpty()) << pulse.failure().toStdString();
    // A Station on a loopback port that refuses: the program's ssh is the system's own, with
    // the user's ssh setup, so the test gives it nothing to log in to.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    QTemporaryDir home;
    QDir(home.path()).mkpath(u"Library/Application Support/Pelorix"_s);
    QFile config(home.filePath(u"Library/Application Support/Pelorix/config.json"_s));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"vps":{"name":"VPS","ssh":"root@vps.example.net","key":"~/.ssh/id","snapshot":"/s.json"},"sites":[],"vpn":[],"subscriptions":[],)"
                 R"("station":{"host":"127.0.0.1","port":)" + QByteArray::number(port) + "}}");
    config.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELORIX_BINARY), {u"--mic"_s});
    ASSERT_TRUE(program.waitForStarted());
    // Ctrl-C is the program's once it holds the signal back; a loaded machine takes a while.
    ASSERT_TRUE(spinUntil([&] { return inMask(program.processId(), "SigBlk:", SIGINT); }, 60000));
    // Let the microphone tick a few times (it stays idle: nobody records from the device).
    spinUntil([] { return false; }, 1500);
    EXPECT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGINT);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(sshTowards(port));
}

namespace {

// A home whose configuration reaches nothing beyond this machine: the VPS on the loopback
// address, no sites, no VPN, no Station, and the backup job named by `extra`.
QProcessEnvironment homeFor(const QTemporaryDir& home, const QByteArray& extra = {})
{
    const QString settings = home.filePath(u"Library/Application Support/Pelorix"_s);
    QDir().mkpath(settings);
    QFile config(settings + u"/config.json"_s);
    if (config.open(QIODevice::WriteOnly))
        config.write("{\"vps\": {\"name\": \"VPS\", \"ssh\": \"nobody@127.0.0.1\", \"key\": "
                     "\"~/.ssh/none\", \"snapshot\": \"/srv/s.json\"}, \"sites\": [], \"vpn\": [], "
                     "\"subscriptions\": []" +
                     extra + "}");
    const QString run = home.filePath(u"run"_s);
    QDir().mkpath(run);
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, run);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"PELORIX_HISTORY"_s);
    // No session bus and no sound server to start on the program's behalf.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s + home.filePath(u"no-pulse"_s));
    // The libraries' own allocations are not these tests' subject.
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    return env;
}

// A home like homeFor's whose backup job is asked about through a service manager: the
// caller listens at managerSocket(home) and never answers.
QProcessEnvironment homeWithSilentManager(const QTemporaryDir& home)
{
    QDir().mkpath(home.filePath(u"run/systemd"_s));
    return homeFor(home, ", \"vault\": {\"log\": \"~/vault.log\", \"agent\": \"backup.service\"}");
}

QString managerSocket(const QTemporaryDir& home)
{
    return home.filePath(u"run/systemd/private"_s);
}

// A listening socket at `path` that takes connections into its queue and never answers.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::copy(name.begin(), name.end(), address.sun_path);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                        ::listen(fd, 16) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listening() const { return fd >= 0; }
    // Whether a connection waits in the queue.
    bool called() const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

private:
    int fd = -1;
};

} // namespace

// The backup job is asked about through a service manager that never answers, and the run
// is started with SIGTERM ignored (the run takes the signal over, and its children start with
// the default action); the run still leaves nothing behind.
TEST(Program, APictureRunEndsItsChildrenBeforeItExits)
{
    if (::access("/usr/bin/systemctl", X_OK) != 0)
        GTEST_SKIP() << "no service manager to ask";
    // Whatever the run leaves behind becomes a child of this process, to be counted.
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    QTemporaryDir home;
    const QProcessEnvironment env = homeWithSilentManager(home);
    SilentSocket manager(managerSocket(home));
    ASSERT_TRUE(manager.listening());

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
    const QString picture = home.filePath(u"panel.png"_s);
    program.start(QStringLiteral(PELORIX_BINARY), {u"--snapshot-panel"_s, picture});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(picture));
    EXPECT_TRUE(manager.called()) << "the backup job was never asked about";

    const QList<pid_t> left = ExitGuard::children();
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes outlived the run";
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
}

// A picture run signalled while a collector's child is under way (the backup job asked about
// through a service manager that never answers, which keeps asking for 25 s): the child goes
// first, ended by the run or, when the run itself is killed, by the kernel with it, and the
// run dies of the signal it was sent.
TEST(Program, ASignalledPictureRunLeavesNoChildAndDiesOfTheSignal)
{
    if (::access("/usr/bin/systemctl", X_OK) != 0)
        GTEST_SKIP() << "no service manager to ask";
    const ChildSubreaper reaper;
    ASSERT_TRUE(reaper.on());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        const std::string row = ::sigabbrev_np(signal);
        QTemporaryDir home;
        const QProcessEnvironment env = homeWithSilentManager(home);
        SilentSocket manager(managerSocket(home));
        ASSERT_TRUE(manager.listening());

        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(PELORIX_BINARY),
                      {u"--snapshot-panel"_s, home.filePath(u"panel.png"_s)});
        ASSERT_TRUE(program.waitForStarted(10000)) << row;
        // Mid-read: the service manager has been called, and the run waits on its child.
        ASSERT_TRUE(spinUntil([&] { return manager.called(); }, 120000)) << row;
        ASSERT_FALSE(childProcesses(program.processId()).isEmpty()) << row << ": no child to end";

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << row;
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << row;
        EXPECT_EQ(program.exitCode(), signal) << row;
        // A killed run's child gets its end from the kernel a moment later.
        EXPECT_TRUE(spinUntil([] { return ExitGuard::children().isEmpty(); }, 3000))
            << row << ": " << ExitGuard::children().size() << " processes outlived the run";
        for (const pid_t pid : ExitGuard::children())
            ::kill(pid, SIGKILL);
    }
}

// A logout may signal again and again while the program ends: its exit keeps the status of
// the first signal's normal exit.
TEST(Program, FurtherSignalsWhileTheProgramEndsKeepItsStatus)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(homeFor(home));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PELORIX_BINARY), {u"--demo"_s});
    ASSERT_TRUE(program.waitForStarted(10000));
    const pid_t pid = pid_t(program.processId());
    ASSERT_TRUE(spinUntil([&] { return inMask(pid, "SigCgt:", SIGTERM); }, 60000))
        << "the program never took SIGTERM over";

    // One signal after another, from the first until the process has gone.
    QDeadlineTimer deadline(60000);
    while (!program.waitForFinished(1) && !deadline.hasExpired())
        ::kill(pid, SIGTERM);
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

namespace {

// The built program with its main thread traced from its first instruction: the test sees each
// system call that thread enters, and may leave the thread stopped there (as stuck as a thread
// can be) or kill the program at that point. The program's other threads run untraced.
class TracedProgram {
public:
    TracedProgram(const QStringList& arguments, const QProcessEnvironment& env, const QString& dir)
    {
        // Everything the child needs is made before the fork: after it, only system calls.
        std::vector<QByteArray> args{QByteArrayLiteral(PELORIX_BINARY)};
        for (const QString& argument : arguments)
            args.push_back(argument.toUtf8());
        std::vector<QByteArray> vars;
        for (const QString& var : env.toStringList())
            vars.push_back(var.toUtf8());
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const QByteArray folder = QFile::encodeName(dir);
        const QByteArray output = QFile::encodeName(dir + u"/output.txt"_s);

        pid = ::fork();
        if (pid == 0) {
            const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::chdir(folder.constData()) != 0 || out < 0 || ::dup2(out, 1) < 0 ||
                ::dup2(out, 2) < 0)
                ::_exit(125);
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        // Stopped at its exec, or ended without one.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            ended = status;
            pid = -1;
            return;
        }
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    }
    ~TracedProgram()
    {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    TracedProgram(const TracedProgram&) = delete;
    TracedProgram& operator=(const TracedProgram&) = delete;

    bool started() const { return pid > 0; }
    // The wait status of a child that could not be traced: 126 when tracing is not permitted.
    std::optional<int> endedBeforeItsStart() const { return pid > 0 ? std::nullopt : ended; }

    // Resumes the main thread from call to call until `stop` holds at a call's entry, where the
    // thread is left stopped; false when the program ends first or `ms` pass.
    bool runUntil(const std::function<bool(const __ptrace_syscall_info&)>& stop, int ms)
    {
        const Deadline deadline(pid, ms);
        int deliver = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(deliver))) != 0)
                return false;
            deliver = 0;
            int status = 0;
            if (::waitpid(pid, &status, 0) != pid)
                return false;
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended = status;
                return false;
            }
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                deliver = WSTOPSIG(status); // a signal for the thread: it gets it on
                continue;
            }
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && stop(info))
                return true;
        }
    }
    // The wait status once the program has ended, its main thread left where it is; none
    // when it still runs after `ms`.
    std::optional<int> waitForEnd(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!ended && !deadline.hasExpired()) {
            int status = 0;
            const pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid && (WIFEXITED(status) || WIFSIGNALED(status)))
                ended = status;
            else
                QThread::msleep(20);
        }
        return ended;
    }
    // Where a descriptor of the program leads.
    QString target(qint64 fd) const
    {
        return QFile::symLinkTarget(u"/proc/%1/fd/%2"_s.arg(pid).arg(fd));
    }

    pid_t pid = -1;

private:
    // Kills the program once `ms` have passed, so that no wait on it lasts for ever.
    class Deadline {
    public:
        Deadline(pid_t pid, int ms)
            : thread([this, pid, ms] {
                  std::unique_lock hold(lock);
                  if (!wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return done; }))
                      ::kill(pid, SIGKILL);
              })
        {
        }
        ~Deadline()
        {
            {
                std::lock_guard hold(lock);
                done = true;
            }
            wake.notify_all();
            thread.join();
        }

    private:
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
        std::thread thread;
    };

    std::optional<int> ended;
};

} // namespace

// An event loop's wait: poll, or ppoll where the system has no poll of its own.
bool isPoll(quint64 nr)
{
#ifdef SYS_poll
    if (nr == SYS_poll)
        return true;
#endif
    return nr == SYS_ppoll;
}

// A logout's SIGTERM while the window's thread never comes back to its events (stuck in a wait
// of the X library's, here held by the test): the program still ends within its bound, its
// exit path's 20 s, and dies of the signal.
TEST(Program, ASignalEndsTheProgramWhileItsMainThreadIsStuck)
{
    QTemporaryDir home;
    TracedProgram program({u"--demo"_s}, homeFor(home), home.path());
    if (program.endedBeforeItsStart() && WIFEXITED(*program.endedBeforeItsStart()) &&
        WEXITSTATUS(*program.endedBeforeItsStart()) == 126)
        GTEST_SKIP() << "tracing a child is not permitted here";
    ASSERT_TRUE(program.started());
    // Held in its event loop's wait, a while after it took the signals over.
    std::optional<QElapsedTimer> relayed;
    ASSERT_TRUE(program.runUntil(
        [&](const __ptrace_syscall_info& call) {
            if (!relayed && inMask(program.pid, "SigCgt:", SIGTERM)) {
                relayed.emplace();
                relayed->start();
            }
            return relayed && relayed->elapsed() > 1000 && isPoll(call.entry.nr);
        },
        120000))
        << "the program never came to its event loop";

    ::kill(program.pid, SIGTERM);
    const std::optional<int> status = program.waitForEnd(60000);
    ASSERT_TRUE(status) << "still running a minute after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

// A picture export killed while it writes a picture: each file holds the old picture or the
// new one, whole. Ten older pictures of another size are there; the run is killed at the first
// write of its tenth.
TEST(Program, APictureExportKilledMidWriteLeavesEachPictureOldOrNew)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"shots"_s);
    const Outcome first =
        runProgram({u"--snapshot-tabs"_s, folder, u"980"_s, u"720"_s, u"--demo"_s}, home.path());
    ASSERT_EQ(first.status, 0) << first.lines.join(u'\n').toStdString();
    QMap<QString, QByteArray> old;
    for (const QString& name : QDir(folder).entryList({u"*.png"_s}, QDir::Files)) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        old.insert(name, file.readAll());
    }
    ASSERT_EQ(old.size(), 10);

    TracedProgram program({u"--snapshot-tabs"_s, folder, u"--demo"_s}, homeFor(home), home.path());
    if (program.endedBeforeItsStart() && WIFEXITED(*program.endedBeforeItsStart()) &&
        WEXITSTATUS(*program.endedBeforeItsStart()) == 126)
        GTEST_SKIP() << "tracing a child is not permitted here";
    ASSERT_TRUE(program.started());
    // The files the run writes into, in turn.
    QStringList written;
    ASSERT_TRUE(program.runUntil(
        [&](const __ptrace_syscall_info& call) {
            const auto nr = call.entry.nr;
            if (nr != SYS_write && nr != SYS_writev && nr != SYS_pwrite64 && nr != SYS_pwritev)
                return false;
            const QString target = program.target(qint64(call.entry.args[0]));
            if (!target.startsWith(folder + u'/'))
                return false;
            if (!written.contains(target))
                written.append(target);
            return written.size() == 10;
        },
        180000))
        << "the run ended before it wrote its tenth picture";
    ::kill(program.pid, SIGKILL);
    const std::optional<int> status = program.waitForEnd(30000);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;

    int replaced = 0;
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const QString path = folder + u'/' + it.key();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray now = file.readAll();
        if (now == it.value())
            continue;
        EXPECT_TRUE(isPng(path, {1600, 1000})) << it.key().toStdString() << " is cut: "
                                                << now.size() << " bytes";
        ++replaced;
    }
    // The nine written before the kill are new, the tenth is the old one.
    EXPECT_EQ(replaced, 9);
}
