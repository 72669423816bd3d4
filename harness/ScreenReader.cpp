#include "ScreenReader.h"

#include "EndProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Until `done` holds or `process` ends, for 60 s at most.
template <typename Done> bool waitFor(const QProcess& process, Done done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && process.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(50);
    return done();
}

// The fields of /proc/PID/stat after the name: the state first, then the parent. The name
// may hold spaces and brackets of its own.
QList<QByteArray> stat(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.read(4096);
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 ? line.mid(end + 2).split(' ') : QList<QByteArray>();
}

// The first process found whose parent is `parent`, or 0.
pid_t childOf(qint64 parent)
{
    const QStringList all = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : all) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QList<QByteArray> fields = stat(pid);
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            return pid;
    }
    return 0;
}

} // namespace

QStringList ScreenReader::isolation(QString* why)
{
    // Root may make the namespaces itself; anyone else in a user namespace of their own, mapped
    // to their own user so that the buses still know them.
    static const auto found = [] {
        QList<QStringList> ways;
        const QStringList pid = {u"--pid"_s, u"--fork"_s, u"--mount-proc"_s, u"--kill-child"_s};
        if (::geteuid() == 0)
            ways << pid;
        ways << QStringList{u"--user"_s, u"--map-current-user"_s} + pid;
        QString said;
        for (const QStringList& way : ways) {
            QProcess probe;
            probe.start(QString::fromLatin1(unshare), way + QStringList{u"--"_s, u"/bin/sh"_s, u"-c"_s,
                                                                      u"test $$ = 1"_s});
            if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                probe.exitCode() == 0)
                return std::pair(way, QString());
            said = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
            if (said.isEmpty())
                said = probe.errorString();
        }
        return std::pair(QStringList(), u"no process namespace can be made here ("_s + said +
                                            u"), and outside one Orca meets every other Orca of "
                                            u"this user"_s);
    }();
    if (why)
        *why = found.second;
    return found.first;
}

ScreenReader::ScreenReader(const QString& display, const QString& sessionBus,
                           const QString& runtime)
    : spokenPath(home.filePath(u"spoken"_s)), why(start(display, sessionBus, runtime))
{
}

ScreenReader::~ScreenReader()
{
    stopReader();
    endProcess(speech);
}

bool ScreenReader::running() const
{
    if (reader.state() != QProcess::Running)
        return false;
    const pid_t inner = childOf(reader.processId());
    const QList<QByteArray> fields = inner ? stat(inner) : QList<QByteArray>();
    return !fields.isEmpty() && fields[0] != "Z";
}

// unshare waits for Orca and lets no signal through: Orca, the first process of its namespace,
// is asked to end itself; unshare killed, the kernel ends all the namespace holds.
void ScreenReader::stopReader()
{
    if (reader.state() == QProcess::NotRunning)
        return;
    if (const pid_t inner = childOf(reader.processId()))
        ::kill(inner, SIGTERM);
    if (!reader.waitForFinished(5000)) {
        reader.kill();
        reader.waitForFinished(5000);
    }
}

QString ScreenReader::start(const QString& display, const QString& sessionBus,
                            const QString& runtime)
{
    for (const char* program : {orca, speechServer})
        if (!QFile::exists(QString::fromLatin1(program)))
            return QString::fromLatin1(program) +
                   u" is missing: scripts/setup installs orca and speech-dispatcher"_s;
    QString noNamespace;
    const QStringList isolated = isolation(&noNamespace);
    if (isolated.isEmpty()) {
        skip = noNamespace;
        return noNamespace;
    }
    if (!home.isValid() || !QDir(home.path()).mkpath(u"speechd/modules"_s))
        return u"no home for the reader"_s;
    const bool written =
        write(home.filePath(u"speechd/speechd.conf"_s),
              "AddModule \"generic\" \"sd_generic\" \"generic.conf\"\n"
              "DefaultModule generic\n"
              "AudioOutputMethod \"libao\"\n") &&
        // The generic module writes each text it is to say on a line of its own.
        write(home.filePath(u"speechd/modules/generic.conf"_s),
              "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + spokenPath.toUtf8() +
                  "\"\n"
                  "GenericLanguage \"ru\" \"russian\" \"utf-8\"\n"
                  "GenericLanguage \"en\" \"english\" \"utf-8\"\n"
                  "AddVoice \"ru\" \"MALE1\" \"ru\"\n"
                  "AddVoice \"en\" \"MALE1\" \"en\"\n") &&
        // No sound device: the generic module opens one all the same, and libao's null one
        // takes nothing.
        write(home.filePath(u".libao"_s), "default_driver=null\n");
    if (!written)
        return u"the speech server's settings could not be written"_s;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, sessionBus);
    env.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);

    // The speech server first: Orca finds it by its socket as it starts.
    speech.setProcessEnvironment(env);
    speech.setStandardOutputFile(QProcess::nullDevice());
    speech.setStandardErrorFile(home.filePath(u"speechd.log"_s));
    speech.start(QString::fromLatin1(speechServer),
                 {u"--run-single"_s, u"--timeout"_s, u"0"_s, u"--config-dir"_s,
                  home.filePath(u"speechd"_s), u"--log-dir"_s, home.path()});
    const QString socket = runtime + u"/speech-dispatcher/speechd.sock"_s;
    if (!speech.waitForStarted(10000) || !waitFor(speech, [&] { return QFile::exists(socket); }))
        return u"speech-dispatcher did not come up"_s;

    reader.setProcessEnvironment(env);
    reader.setStandardOutputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(home.filePath(u"orca.log"_s));
    // Alone in its namespace, it has no other reader to replace.
    reader.start(QString::fromLatin1(unshare), isolated + QStringList{u"--"_s, QString::fromLatin1(orca)});
    // It says so once it listens.
    if (!reader.waitForStarted(10000) ||
        !waitFor(reader, [&] { return spoken().contains(u"Screen reader on"_s); }))
        return u"Orca did not start:\n"_s + spokenIn(home.filePath(u"orca.log"_s));
    return {};
}

QString ScreenReader::spokenIn(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString ScreenReader::said(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}
