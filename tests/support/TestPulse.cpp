/*
 * Runs a PulseAudio server in a temporary folder and points this process's environment at its
 * socket, so that pactl, parecord and parec, started as children, reach it by inheritance. The
 * constructor writes the cookie and client settings, fixes the server's command line and calls
 * launch(), which restart() uses again with the same settings. Module queries and changes go
 * through pactl() and read its text output. The destructor stops the server and then restores the
 * environment.
 */
#include "TestPulse.h"

#include "harness/EndProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

// An unset variable is saved as nullopt, apart from one set to an empty value, so the destructor
// can tell whether to unset it or write it back.
void setEnv(QList<std::pair<QByteArray, std::optional<QByteArray>>>& saved, const char* name,
            const QByteArray& value)
{
    saved.append(
        {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

} // namespace

// Must be called before the child starts, as the modifier runs in the child between fork and exec.
// Linux ties this signal to the thread that made the child, so that thread has to outlive it.
void dieWithTest(QProcess& child)
{
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

TestPulse::TestPulse()
{
    if (!dir.isValid()) {
        why = u"no temporary folder"_s;
        return;
    }
    const QString run = dir.filePath(u"run"_s);
    for (const QString& sub : {u"run"_s, u"state"_s, u"config"_s})
        QDir(dir.path()).mkpath(sub);
    QFile cookie(dir.filePath(u"cookie"_s));
    QByteArray key(256, '\0');
    for (char& c : key)
        c = char(QRandomGenerator::global()->bounded(256));
    if (!cookie.open(QIODevice::WriteOnly) || cookie.write(key) != key.size()) {
        why = u"cannot write the cookie"_s;
        return;
    }
    cookie.close();
    // Without this, a client tool that finds the server stopped could start one of its own, and a
    // test of a lost server would talk to that.
    QFile client(dir.filePath(u"client.conf"_s));
    if (!client.open(QIODevice::WriteOnly) || client.write("autospawn = no\n") < 0) {
        why = u"cannot write client.conf"_s;
        return;
    }
    client.close();

    // The server's own folders all lie in the test's folder; nothing of the real home is read.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, run);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"PULSE_RUNTIME_PATH"_s, run);
    env.insert(u"PULSE_STATE_PATH"_s, dir.filePath(u"state"_s));
    env.insert(u"PULSE_COOKIE"_s, cookie.fileName());
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    env.remove(u"PULSE_SERVER"_s);
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    // Kept across restarts, so the log tells the whole life of the server.
    server.setStandardErrorFile(dir.filePath(u"server.log"_s), QIODevice::Append);
    dieWithTest(server);

    const QString socket = run + u"/native"_s;
    server.setProgram(u"pulseaudio"_s);
    // -n skips the default startup script, so only the modules listed here load. An idle time of
    // -1 keeps the server up while no client is connected, and --daemonize=no keeps it the direct
    // child that `server` controls.
    server.setArguments(
        {u"-n"_s, u"--daemonize=no"_s, u"--system=false"_s, u"--exit-idle-time=-1"_s,
         u"--use-pid-file=false"_s, u"--realtime=false"_s, u"--high-priority=false"_s,
         u"--disable-shm=true"_s, u"--log-target=stderr"_s, u"--log-level=debug"_s, u"-L"_s,
         u"module-native-protocol-unix auth-anonymous=1 socket="_s + socket, u"-L"_s,
         u"module-null-sink "_s + stationSink(), u"-L"_s,
         u"module-null-source source_name=linein description=\"Line In\""_s, u"-L"_s,
         u"module-null-source source_name=usbmic description=\"USB Microphone\""_s, u"-L"_s,
         u"module-null-source source_name=builtinmic description=\"Микрофон MacBook\""_s});
    // Set after the server's environment was copied, so the server does not see this PULSE_SERVER,
    // and before launch(), whose pactl calls need it.
    setEnv(saved, "PULSE_SERVER", (u"unix:"_s + socket).toUtf8());
    setEnv(saved, "PULSE_CLIENTCONFIG", client.fileName().toUtf8());
    setEnv(saved, "PULSE_COOKIE", cookie.fileName().toUtf8());
    why = launch();
}

// Shared by the first start and by restart(), so the sink made anew has the same name and format.
// The backslash keeps the blank inside the description from ending the property.
QString TestPulse::stationSink()
{
    return u"sink_name=blackhole rate=16000 channels=1 format=float32le "
           u"sink_properties=device.description=\"BlackHole\\ 2ch\""_s;
}

QString TestPulse::launch()
{
    server.start();
    if (!server.waitForStarted(10000))
        return u"pulseaudio did not start: "_s + server.errorString();
    // Ready once it answers; every module of the command line is loaded by then.
    const QDeadlineTimer deadline(15000);
    while (!pactl({u"info"_s})) {
        if (server.state() == QProcess::NotRunning || deadline.hasExpired()) {
            // The end of the log is the reason given to the caller, at most its last 2000 bytes.
            QFile log(dir.filePath(u"server.log"_s));
            log.open(QIODevice::ReadOnly);
            const QString out =
                u"pulseaudio is not ready: "_s + QString::fromUtf8(log.readAll().right(2000));
            stop();
            return out;
        }
        QThread::msleep(50);
    }
    return {};
}

// Unloading and loading the sink on the running server gives it a new index, while its name stays.
// If that part fails the result is false though `why` stays empty, so callers must look at the
// return value.
bool TestPulse::restart(bool renumber)
{
    stop();
    why = launch();
    if (!why.isEmpty())
        return false;
    if (!renumber)
        return true;
    const auto module = moduleOf(u"blackhole"_s);
    return module && unload(*module) && load(u"module-null-sink"_s, stationSink());
}

// Waits up to 5 s for the process to be gone; restart() can follow, as its stop() comes first.
void TestPulse::kill()
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.kill();
    server.waitForFinished(5000);
}

TestPulse::~TestPulse()
{
    stop();
    // Backwards, so that if a name had been saved twice its oldest value would be written last.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void TestPulse::stop()
{
    endProcess(server);
}

// The log is appended to across restarts, so this is a running total: compare it before and after
// the part under test. A log that cannot be opened counts as 0.
int TestPulse::underruns() const
{
    // One line each time a stream's queue runs dry ("Implicit underrun of '<name>'").
    QFile log(dir.filePath(u"server.log"_s));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count(" underrun of '"));
}

std::unique_ptr<QProcess> TestPulse::tool(const QString& program,
                                          const QStringList& arguments) const
{
    auto p = std::make_unique<QProcess>();
    dieWithTest(*p);
    p->start(program, arguments);
    return p;
}

// Blocks for up to 10 s. A tool that cannot start, hangs, crashes or exits with another status
// gives nullopt, while success without output gives an empty string, so test for presence and not
// for text.
std::optional<QString> TestPulse::pactl(const QStringList& arguments) const
{
    const auto p = tool(u"pactl"_s, arguments);
    p->setStandardErrorFile(QProcess::nullDevice());
    if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished();
        return std::nullopt;
    }
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p->readAllStandardOutput());
}

// pactl prints the new module's index alone on a line: "23\n" gives 23. Output that is no number
// gives nullopt, as a failed call does.
std::optional<int> TestPulse::load(const QString& module, const QString& arguments) const
{
    QStringList args{u"load-module"_s, module};
    if (!arguments.isEmpty())
        args << arguments;
    const auto out = pactl(args);
    bool ok = false;
    const int index = out ? out->trimmed().toInt(&ok) : 0;
    return ok ? std::optional(index) : std::nullopt;
}

bool TestPulse::unload(int module) const
{
    return pactl({u"unload-module"_s, QString::number(module)}).has_value();
}

std::optional<int> TestPulse::moduleOf(const QString& name) const
{
    // "index<TAB>module<TAB>arguments..." per line.
    const auto out = pactl({u"list"_s, u"short"_s, u"modules"_s});
    if (!out)
        return std::nullopt;
    for (const QString& line : out->split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() < 3)
            continue;
        // Compares whole words: for "7", "module-null-sink" and "sink_name=blackhole rate=16000",
        // asking for "blackhole" gives 7, while "black" finds nothing.
        const QStringList words = cells[2].split(u' ');
        if (words.contains(u"sink_name="_s + name) || words.contains(u"source_name="_s + name))
            return cells[0].toInt();
    }
    return std::nullopt;
}

std::unique_ptr<QProcess> TestPulse::record(const QString& source) const
{
    auto p = std::make_unique<QProcess>();
    dieWithTest(*p);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(u"parecord"_s, {u"--device="_s + source, u"--file-format=wav"_s, u"/dev/null"_s});
    p->waitForStarted(10000);
    return p;
}

// Standard output stays a pipe for the caller to read: 16000 samples of 4 bytes make 64000 bytes a
// second, so the 20 ms asked for are 1280 bytes. The process is returned even if it did not start,
// so check its state.
std::unique_ptr<QProcess> TestPulse::capture(const QString& source) const
{
    auto p = std::make_unique<QProcess>();
    dieWithTest(*p);
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(u"parec"_s, {u"--device="_s + source, u"--format=float32le"_s, u"--rate=16000"_s,
                          u"--channels=1"_s, u"--latency-msec=20"_s});
    p->waitForStarted(10000);
    return p;
}
