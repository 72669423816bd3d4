#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// An X server of the test's own, on the first display number free; ended with the object.
class TestXvfb {
public:
    explicit TestXvfb(const QString& screen = QStringLiteral("1920x1200x24"));
    ~TestXvfb();
    TestXvfb(const TestXvfb&) = delete;
    TestXvfb& operator=(const TestXvfb&) = delete;

    // ":N"; empty when the server did not come up, and failure() says why.
    const QString& display() const { return name; }
    const QString& failure() const { return why; }
    qint64 pid() const { return server.processId(); }
    // From the system's process table: QProcess learns of an end only in an event loop.
    bool running() const;
    // Runs the current test again in a process of its own on this display, under Qt's xcb
    // platform and with `variables` added to its environment; this thread's events go on
    // meanwhile. Its output, and in `passed` whether it passed.
    QString runCurrentTest(const QProcessEnvironment& variables, bool* passed) const;

private:
    QString launch(const QString& screen);

    QProcess server;
    QString name;
    QString why;
};
