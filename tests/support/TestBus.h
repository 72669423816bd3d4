#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private D-Bus session bus for one test: its own dbus-daemon, listening on a socket in a
// temporary folder, ended with the object. No test reaches the user's own bus.
class TestBus {
public:
    TestBus();
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // Empty when the daemon runs; otherwise why it does not.
    const QString& failure() const { return why; }
    // The bus's address, for a connection or DBUS_SESSION_BUS_ADDRESS.
    const QString& address() const { return busAddress; }
    // Runs a program with this bus as its session bus and returns its standard output;
    // `ok` tells whether it exited with status 0 within `timeoutMs`.
    QByteArray run(const QString& program, const QStringList& arguments, bool* ok = nullptr,
                   int timeoutMs = 10000) const;

private:
    QTemporaryDir dir;
    QProcess daemon;
    QString busAddress;
    QString why;
};
