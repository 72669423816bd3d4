/*
 * Runs a dbus-daemon on a socket in a temporary folder and takes the bus's address from what the
 * daemon prints. run() then starts programs with that address in their environment, so it is of
 * use only after failure() is empty.
 */
#include "TestBus.h"

#include "harness/EndProcess.h"

#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

TestBus::TestBus()
{
    if (!dir.isValid()) {
        why = u"no temporary folder"_s;
        return;
    }
    daemon.setProgram(u"/usr/bin/dbus-daemon"_s);
    // `unix:dir=` lets the daemon choose the socket's name, so the full address is known only from
    // its output. With --nofork the daemon stays the direct child that endProcess can end.
    daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s,
                         u"--address=unix:dir="_s + dir.path()});
    // It complains about its file limit as root; nothing a test needs.
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start();
    if (!daemon.waitForStarted(5000)) {
        why = u"dbus-daemon did not start: "_s + daemon.errorString();
        return;
    }
    // It prints its address once it listens.
    QByteArray line;
    while (!line.contains('\n') && daemon.waitForReadyRead(5000))
        line += daemon.readAllStandardOutput();
    busAddress = QString::fromUtf8(line).trimmed();
    if (busAddress.isEmpty())
        why = u"dbus-daemon printed no address"_s;
}

TestBus::~TestBus()
{
    endProcess(daemon);
}

QByteArray TestBus::run(const QString& program, const QStringList& arguments, bool* ok,
                        int timeoutMs) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    // A program that cannot start counts as unfinished too. Whatever output was collected is
    // returned even then, so callers that need complete output must check `ok`.
    const bool finished = p.waitForStarted(5000) && p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(3000);
    }
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}
