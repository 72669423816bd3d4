#include "support/TestSshd.h"

#include "harness/EndProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool keygen(const QString& path)
{
    QProcess p;
    p.start(u"/usr/bin/ssh-keygen"_s, {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(), u"-C"_s,
                                       u"pelorix-test"_s, u"-f"_s, path});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(u"127.0.0.1"_s), 0) ? probe.serverPort() : 0;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port of 127.0.0.1 bound without listening: connections to it are refused, and as it was
// bound without address reuse, no other socket can take it.
int holdClosedPort(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// sshd refuses to start unless its privilege separation folder exists, belongs to root and
// is writable by root alone; a left-over one with looser modes is put right.
QString preparePrivilegeFolder()
{
    const char* folder = "/run/sshd";
    struct stat st {};
    if (::mkdir(folder, 0755) != 0 && errno != EEXIST)
        return u"cannot make /run/sshd"_s;
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return u"/run/sshd is not a folder"_s;
    if ((st.st_uid != 0 && ::chown(folder, 0, 0) != 0) ||
        ((st.st_mode & (S_IWGRP | S_IWOTH)) && ::chmod(folder, 0755) != 0))
        return u"/run/sshd cannot be given to root alone"_s;
    return QString();
}

// A root that sshd can work as: not the root of a user namespace that maps this one user
// alone and refuses setgroups, as `unshare -r` makes for a normal user.
bool machineRoot()
{
    if (::geteuid() != 0)
        return false;
    QFile groups(u"/proc/self/setgroups"_s);
    if (groups.open(QIODevice::ReadOnly) && groups.readAll().trimmed() == "deny")
        return false;
    QFile map(u"/proc/self/uid_map"_s);
    if (!map.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> fields = map.readAll().simplified().split(' ');
    return fields.size() < 3 || fields[2].toULongLong() > 1;
}

} // namespace

TestSshd::TestSshd(QByteArray forceCommand) : forced(std::move(forceCommand))
{
    if (!machineRoot()) {
        // Nor can a user namespace stand in: sshd sets its groups and takes its own unprivileged
        // user, and such a namespace maps one user and refuses setgroups.
        skip = u"needs root: the program logs in to its servers as root, and sshd lets in no "
               u"user but its own unless root runs it"_s;
        return;
    }
    if (!dir.isValid() || !keygen(path(u"host_key"_s)) || !keygen(key())) {
        why = u"no keys"_s;
        return;
    }
    why = preparePrivilegeFolder();
    goneFd = holdClosedPort(gonePort);
    if (goneFd < 0)
        why = u"no closed port"_s;
    if (!why.isEmpty())
        return;
    writeFile(path(u"authorized_keys"_s), readFile(key() + u".pub"_s));
    writeFile(path(u"known_hosts"_s),
              "pelorix-test " + readFile(path(u"host_key.pub"_s)).split(' ').mid(0, 2).join(' ') +
                  '\n');
    writeFile(ssh(),
              "#!/bin/sh\nexec /usr/bin/ssh -F '" + path(u"client_config"_s).toUtf8() +
                  "' \"$@\"\n",
              true);
    for (int attempt = 0; attempt < 5 && why.isEmpty(); ++attempt)
        if (start())
            return;
    if (why.isEmpty())
        why = u"sshd did not start: "_s + QString::fromUtf8(readFile(path(u"sshd.log"_s)));
}

bool TestSshd::start()
{
    listenPort = freePort();
    const QByteArray port = QByteArray::number(listenPort);
    const QByteArray d = dir.path().toUtf8();
    const QByteArray tools = PELORIX_TEST_TOOLS "/remote";
    writeFile(path(u"sshd_config"_s),
              "ListenAddress 127.0.0.1:" + port + "\nHostKey " + d + "/host_key\n" +
                  "AuthorizedKeysFile " + d + "/authorized_keys\n" +
                  "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                  "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                  "AcceptEnv PELORIX_NODE\nPermitUserRC no\nLogLevel VERBOSE\n"
                  // A fleet's reads log in at once, not ten at a time.
                  "MaxStartups 200\n"
                  // bash that sshd starts as a top-level shell reads the rc files of root's
                  // real home, which may print or change PATH; as a nested one it reads none.
                  "SetEnv SHLVL=1 PATH=" +
                  tools + ":/usr/local/bin:/usr/bin:/bin PELORIX_STOPPED=" + d + "/stopped\n" +
                  (forced.isEmpty() ? QByteArray() : "ForceCommand " + forced + "\n"));
    const QByteArray gone = QByteArray::number(gonePort);
    writeFile(path(u"client_config"_s),
              "Host node-a\n  HostName 127.0.0.1\n  SetEnv PELORIX_NODE=a\n"
              "Host node-b\n  HostName 127.0.0.1\n  SetEnv PELORIX_NODE=b\n"
              "Host node-gone\n  HostName 127.0.0.1\n  Port " +
                  gone +
                  "\n"
                  "Host *\n  Port " +
                  port + "\n  IdentityFile " + d + "/client_key\n  HostKeyAlias pelorix-test\n" +
                  "  UserKnownHostsFile " + d +
                  "/known_hosts\n  GlobalKnownHostsFile /dev/null\n  IdentityAgent none\n"
                  "  IdentitiesOnly yes\n  LogLevel ERROR\n");

    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(path(u"sshd.log"_s));
    server.start(u"/usr/sbin/sshd"_s, {u"-D"_s, u"-e"_s, u"-f"_s, path(u"sshd_config"_s)});
    if (!server.waitForStarted(5000)) {
        why = u"sshd is missing"_s;
        return false;
    }
    // Ready once it says that it listens: a connection alone might reach whoever took the
    // port meanwhile. A taken port makes it exit instead.
    const QByteArray listening = "Server listening on 127.0.0.1 port " + port + ".";
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
        if (readFile(path(u"sshd.log"_s)).contains(listening))
            return true;
        if (server.state() == QProcess::NotRunning || server.waitForFinished(20))
            return false;
    }
    stop();
    return false;
}

void TestSshd::stopUnit(const QString& unit)
{
    QDir().mkpath(path(u"stopped"_s));
    writeFile(path(u"stopped/"_s + unit), {});
}

void TestSshd::stop()
{
    endProcess(server);
}

void TestSshd::drop()
{
    // Each connection is served by a child of the server in a session of its own, with the
    // children of its own: the whole tree goes. The server, held still meanwhile, starts no
    // new one.
    const auto pid = pid_t(server.processId());
    if (pid <= 0)
        return;
    ::kill(pid, SIGSTOP);
    QHash<pid_t, pid_t> parents;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t p = pid_t(entry.toInt(&number));
        const QByteArray stat = number ? readFile(u"/proc/"_s + entry + u"/stat"_s) : QByteArray();
        // pid (comm) state ppid ...: the name may hold blanks, so read after its last ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(p, pid_t(fields[1].toLongLong()));
    }
    QList<pid_t> tree{pid};
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree[i])
                tree.append(it.key());
    for (const pid_t p : tree.mid(1))
        ::kill(p, SIGTERM);
    ::kill(pid, SIGCONT);
    stop();
}

TestSshd::~TestSshd()
{
    stop();
    if (goneFd >= 0)
        ::close(goneFd);
}

TestHttp::TestHttp(quint16 port, QByteArray body) : body(std::move(body))
{
    // A test holds the port for a second or two; the bounds only keep a stuck peer from
    // hanging this one.
    const QDeadlineTimer deadline(60000);
    const QByteArray lock = "/tmp/pelorix-test-port-" + QByteArray::number(port) + ".lock";
    lockFd = ::open(lock.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    while (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && !deadline.hasExpired())
        QThread::msleep(20);
    // A holder that takes no lock (an older build) is waited out as well.
    const sockaddr_in a = loopback(port);
    for (;;) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd, 8) == 0)
            break;
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (error != EADDRINUSE || deadline.hasExpired())
            return;
        QThread::msleep(20);
    }
    worker = std::thread([this] { serve(); });
}

TestHttp::~TestHttp()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (fd >= 0)
        ::close(fd);
    if (lockFd >= 0)
        ::close(lockFd);
}

void TestHttp::serve()
{
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Read the request head, then answer and close.
        QByteArray request;
        char buf[1024];
        while (!request.contains("\r\n\r\n")) {
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body;
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t n =
                ::send(client, answer.constData() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(client);
    }
}
