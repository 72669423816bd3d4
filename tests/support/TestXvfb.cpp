#include "support/TestXvfb.h"

#include "harness/EndProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TestXvfb::TestXvfb(const QString& screen) : why(launch(screen)) {}

TestXvfb::~TestXvfb()
{
    endProcess(server);
}

bool TestXvfb::running() const
{
    QFile stat(u"/proc/%1/stat"_s.arg(server.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

// Starts the server on the first display number free: empty, or why it did not.
QString TestXvfb::launch(const QString& screen)
{
    // -displayfd picks a free number and tells it on the given descriptor; without -noreset the
    // server starts over whenever its last client leaves, and a client that comes just then is
    // turned away.
    server.setProgram(u"Xvfb"_s);
    server.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, screen, u"-nolisten"_s,
                         u"tcp"_s, u"-noreset"_s});
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start();
    if (!server.waitForStarted(5000))
        return u"Xvfb did not start"_s;
    QDeadlineTimer deadline(30000);
    while (!server.canReadLine() && !deadline.hasExpired())
        server.waitForReadyRead(200);
    const QByteArray line = server.readLine().trimmed();
    if (line.isEmpty())
        return u"Xvfb named no display: "_s + QString::fromLocal8Bit(server.readAllStandardError());
    name = u":"_s + QString::fromLatin1(line);
    return {};
}

QString TestXvfb::runCurrentTest(const QProcessEnvironment& variables, bool* passed) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's platform asks for a session bus: never the user's, and none started on its behalf.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    env.insert(variables);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, name);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter="_s + QString::fromUtf8(test->test_suite_name()) + u'.' +
                 QString::fromUtf8(test->name())});
    const QDeadlineTimer deadline(120000);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        child.waitForFinished(20);
        QCoreApplication::processEvents();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(child.readAll());
    *passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
              output.contains(u"[  PASSED  ] 1 test"_s);
    return output;
}
