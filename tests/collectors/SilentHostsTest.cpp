// Hosts that take a connection and never answer, sixty-four of each kind, under the descriptor
// limit of an ordinary desktop: every read still reaches its host, and once the reads have
// timed out they leave no descriptor open.
#include "collectors/Fleet.h"
#include "collectors/Probes.h"
#include "collectors/ProcessRunner.h"
#include "collectors/RemoteCollector.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkProxy>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int hosts = 64;

// The open descriptors of this process by kind: "socket", "pipe", "eventfd", "pidfd", or the
// path of a file.
QMap<QString, int> descriptors()
{
    QMap<QString, int> out;
    for (const QString& fd :
         QDir(u"/proc/self/fd"_s)
             .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        QString target = QFile::symLinkTarget(u"/proc/self/fd/"_s + fd);
        if (target.isEmpty()) // the listing's own descriptor, closed by now
            continue;
        if (target.contains(u"anon_inode:"_s)) // "anon_inode:[eventfd]"
            target = target.section(u':', -1).remove(u'[').remove(u']');
        else if (target.contains(u":["_s)) // "socket:[123]"
            target = QFileInfo(target).fileName().section(u':', 0, 0);
        ++out[target];
    }
    return out;
}

QMap<QString, int> without(QMap<QString, int> kinds, const QString& kind)
{
    kinds.remove(kind);
    return kinds;
}

// How many of this process's threads have the name.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        count += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name;
    }
    return count;
}

// Whether the process's network thread, named "http", runs: it starts with the first exchange
// of the process, whichever test made it, and keeps its event dispatcher's descriptor.
bool networkThreadRuns()
{
    return threadsNamed("http") > 0;
}

// Threads of thread pools, this test's or earlier ones', that still wait for work: each keeps
// its event dispatcher's descriptor until it ends, and ends on its own some seconds later.
int idlePoolThreads()
{
    return threadsNamed("Thread (pooled)");
}

} // namespace

// Named on failure.
void PrintTo(const QMap<QString, int>& kinds, std::ostream* os)
{
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        *os << it.key().toStdString() << ": " << it.value() << "; ";
}

namespace {

// The soft limit of a desktop session for this test, the hard one kept.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = std::min(saved.rlim_cur, soft);
        ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool set() const { return ok; }

private:
    rlimit saved{};
    bool ok = false;
};

// A port of 127.0.0.1 that takes connections into its queue and never accepts them, so the
// peer waits for an answer that never comes; or, with `full`, whose queue is already full, so
// that a connection is never even made.
class SilentPort {
public:
    explicit SilentPort(bool full = false)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd, full ? 0 : hosts) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // With a queue of 0 one connection fills it.
        if (full) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (filler < 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&address), size) != 0)
                return;
        }
        number = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        for (const int c : {fd, filler})
            if (c >= 0)
                ::close(c);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    quint16 port() const { return number; }
    QString host() const { return u"127.0.0.1:"_s + QString::number(number); }
    // How many connections wait in the queue; takes them.
    int taken()
    {
        int count = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1)
                return count;
            const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return count;
            ::close(c);
            ++count;
        }
    }

private:
    int fd = -1;
    int filler = -1;
    quint16 number = 0;
};

} // namespace

TEST(SilentHosts, EveryReadStartsAndNoneLeavesADescriptorOpen)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    DescriptorLimit limit(1024);
    ASSERT_TRUE(limit.set());

    std::vector<std::unique_ptr<SilentPort>> sites;
    for (int i = 0; i < hosts; ++i) {
        sites.push_back(std::make_unique<SilentPort>());
        ASSERT_NE(sites.back()->port(), 0);
    }
    SilentPort vpn(true), sshd;
    ASSERT_NE(vpn.port(), 0);
    ASSERT_NE(sshd.port(), 0);

    AppConfig config;
    config.vps = {u"vps"_s, u"root@127.0.0.1"_s, u"/nonexistent/key"_s, u"/srv/s.json"_s,
                  std::nullopt};
    QMap<QString, QStringList> nodes;
    for (int i = 0; i < hosts; ++i)
        nodes.insert(u"node-%1"_s.arg(i, 2, 10, QChar(u'0')), {});
    config.nodes = nodes;
    // Every node is the silent port; no configuration of this machine's user is read.
    const QStringList toSilentPort{u"-F"_s, u"/dev/null"_s,
                                   u"-p"_s, QString::number(sshd.port()),
                                   u"-o"_s, u"HostName=127.0.0.1"_s};
    const Fleet::Runner silentNodes = [&](const QString& key, const QString& target,
                                          const QString& command, double timeout,
                                          qsizetype maxOutput) {
        return runProcess(u"/usr/bin/ssh"_s,
                          toSilentPort + RemoteCollector::sshArguments(key, target, command),
                          timeout, maxOutput);
    };

    // Counted once the threads that earlier tests of this process left have ended, so that
    // the count comes back to the same at the end.
    QDeadlineTimer quiet(60000);
    while (idlePoolThreads() > 0 && !quiet.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(idlePoolThreads(), 0);
    const QMap<QString, int> before = descriptors();
    const bool networkThreadBefore = networkThreadRuns();
    {
        // As the Store runs them: the probes on a pool of 64 threads, the fleet beside them.
        QThreadPool probes, beside;
        probes.setMaxThreadCount(hosts);
        QFuture<FleetSnapshot> fleet =
            QtConcurrent::run(&beside, [&] { return Fleet::read(config, silentNodes); });
        QList<QFuture<ProbeResult>> reads;
        for (const auto& site : sites)
            reads.append(QtConcurrent::run(
                &probes, [host = site->host()] { return RemoteCollector::site(host); }));
        for (int i = 0; i < hosts; ++i)
            reads.append(QtConcurrent::run(&probes, [&vpn, i] {
                return RemoteCollector::tcp({QString::number(i), u"127.0.0.1"_s, vpn.port()}, 4);
            }));
        for (const QFuture<ProbeResult>& read : reads)
            EXPECT_FALSE(read.result().ok) << read.result().name.toStdString();
        EXPECT_TRUE(fleet.result().nodes.isEmpty());

        // The reads have ended, and what they opened with them, though the hosts are still
        // there and silent; only the threads that ran them are left, each with the descriptor
        // of its event dispatcher.
        EXPECT_EQ(without(descriptors(), u"eventfd"_s), without(before, u"eventfd"_s));

        // Every read reached its host.
        for (const auto& site : sites)
            EXPECT_EQ(site->taken(), 1) << site->host().toStdString();
        EXPECT_EQ(sshd.taken(), hosts);
    }
    // And they end too, but for the network thread's one, which lives as long as the
    // application: new unless an earlier exchange of this process started it.
    EXPECT_TRUE(networkThreadRuns());
    QMap<QString, int> settled = before;
    if (!networkThreadBefore)
        ++settled[u"eventfd"_s];
    QDeadlineTimer deadline(60000);
    while (descriptors() != settled && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(descriptors(), settled);
}
