#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

// A real OpenSSH server on 127.0.0.1 for one test, with its own host key, client key and
// configuration in a temporary folder. Remote commands run in bash with the stand-ins of
// tests/tools/remote first in PATH, or, with a forced command, that command runs in their
// place and finds the asked one in $SSH_ORIGINAL_COMMAND. The program always runs /usr/bin/ssh;
// `ssh()` is a wrapper that adds the test's client configuration (port, client key, known
// hosts, no agent). The client configuration knows the hosts "node-a" and "node-b" (both this
// server, telling the stand-ins which node they play) and "node-gone" (a port held closed).
// On node-a, systemd runs x-ui and nginx; containers run wg.
class TestSshd {
public:
    explicit TestSshd(QByteArray forceCommand = {});
    ~TestSshd();
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    // Why this machine cannot host the server at all (the tests skip then); else empty.
    const QString& unavailable() const { return skip; }
    // Empty when the server runs; otherwise why it does not.
    const QString& failure() const { return why; }
    QString ssh() const { return dir.filePath(QStringLiteral("ssh")); }
    QString key() const { return dir.filePath(QStringLiteral("client_key")); }
    QString path(const QString& name) const { return dir.filePath(name); }
    quint16 port() const { return listenPort; }
    // systemctl on every node of this server reports `unit` inactive from now on.
    void stopUnit(const QString& unit);
    // Stops the server; later connections are refused.
    void stop();
    // Stops the server and ends every connection it serves, as a machine that goes away.
    void drop();

private:
    bool start();

    QTemporaryDir dir;
    QByteArray forced;
    QProcess server;
    quint16 listenPort = 0;
    // Bound but never listening: connections to it are refused, and nobody else can take it.
    int goneFd = -1;
    quint16 gonePort = 0;
    QString skip, why;
};

// A tiny HTTP server on 127.0.0.1 that answers every request with one fixed JSON body. A fixed
// port is shared by every test process on this machine, other checkouts' included, so they
// take turns on it through a lock file.
class TestHttp {
public:
    TestHttp(quint16 port, QByteArray body);
    ~TestHttp();
    TestHttp(const TestHttp&) = delete;
    TestHttp& operator=(const TestHttp&) = delete;

    bool listening() const { return fd >= 0; }

private:
    void serve();

    int lockFd = -1;
    int fd = -1;
    QByteArray body;
    std::atomic<bool> stopping = false;
    std::thread worker;
};
