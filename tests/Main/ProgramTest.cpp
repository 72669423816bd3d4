#include "support/TestPulse.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    int status = -1;
    QStringList lines;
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

TEST(Program, MicWithoutAStationSaysSo)
{
    QTemporaryDir home;
    const Outcome run = runProgram({u"--mic"_s}, home.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines, QStringList{u"Станция не настроена: нет раздела station в config.json"_s});
}

namespace {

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

// Whether the process holds Ctrl-C back for its own handling: before that, one kills it.
bool blocksInterrupt(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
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
    // A loaded machine may take a while to get the program that far.
    ASSERT_TRUE(spinUntil([&] { return blocksInterrupt(program.processId()); }, 30000));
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
