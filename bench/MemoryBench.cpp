// The application's resident memory over twenty rounds of remote reads against hosts that never
// answer: 64 HTTPS sites and 64 fleet nodes whose listeners take the connection and stay silent
// (the nodes on port 22, so the real ssh client waits for a banner that never comes), 64 VPN
// targets whose listeners drop every connection attempt, and a VPS that refuses. Everything is on
// this machine's loopback range. The remote round runs every 15 s, the shortest interval
// config.json allows; the fleet keeps its own 5-min timer.
#include "ProcessRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int hostsOfEachKind = 64;
// PELORIX_BENCH_ROUNDS sets another count, for a profiler's shorter or longer look.
const int rounds = qEnvironmentVariableIsSet("PELORIX_BENCH_ROUNDS")
                       ? std::max(qEnvironmentVariableIntValue("PELORIX_BENCH_ROUNDS"), 4)
                       : 20;
constexpr int remoteIntervalS = 15;

// VmRSS of a process, in MB.
double residentMB(qint64 pid)
{
    return statusKiB(pid, "VmRSS") * 1024 / 1e6;
}

// A listening socket on `address`:`port` (0: any free port); -1 when it cannot be had.
int listenOn(const QString& address, quint16 port, int backlog, quint16* bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    socklen_t size = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

// The silent peers. Sites and nodes: a thread accepts, reads whatever comes and never writes,
// and closes when the client does. VPN targets: a listener with a backlog of one, taken by a
// connection of our own and never accepted, so the kernel drops every later SYN and the
// client waits out its own time-out.
class SilentHosts {
public:
    SilentHosts()
    {
        // Another run on this machine may hold port 22 of one range: the next one is tried.
        for (int net = 77; net < 97; ++net) {
            failure.clear();
            if (open(net))
                break;
            closeAll();
        }
        if (failure.isEmpty() && ::pipe2(stop, O_CLOEXEC) != 0)
            failure = u"no pipe"_s;
        if (failure.isEmpty())
            thread = std::thread([this] { serve(); });
    }
    ~SilentHosts()
    {
        if (thread.joinable()) {
            (void)!::write(stop[1], "x", 1);
            thread.join();
        }
        closeAll();
        for (int fd : stop)
            if (fd >= 0)
                ::close(fd);
    }

    // Nothing listens there: the VPS read fails at once, so the rounds keep their interval.
    QString vpsAddress;
    QString failure;
    QStringList sites, nodes;
    QList<std::pair<QString, quint16>> vpn;
    std::atomic<int> siteConnections = 0, nodeConnections = 0;

private:
    struct Listener {
        int fd;
        std::atomic<int>* count;
    };

    bool open(int net)
    {
        const QString prefix = u"127.%1."_s.arg(net);
        vpsAddress = prefix + u"0.1"_s;
        for (int i = 1; i <= hostsOfEachKind; ++i) {
            quint16 port = 0;
            const QString site = prefix + u"1.%1"_s.arg(i);
            const int siteFd = listenOn(site, 0, 128, &port);
            if (siteFd < 0) {
                failure = u"no listener on "_s + site;
                return false;
            }
            listeners.push_back({siteFd, &siteConnections});
            sites.append(site + u':' + QString::number(port));
            const QString node = prefix + u"3.%1"_s.arg(i);
            const int nodeFd = listenOn(node, 22, 128, &port);
            if (nodeFd < 0) {
                failure = u"no listener on "_s + node + u":22"_s;
                return false;
            }
            listeners.push_back({nodeFd, &nodeConnections});
            nodes.append(node);
            const QString target = prefix + u"2.%1"_s.arg(i);
            const int targetFd = listenOn(target, 0, 0, &port);
            if (targetFd >= 0)
                held.push_back(targetFd);
            if (targetFd < 0 || !fill(target, port)) {
                failure = u"no dropping listener on "_s + target;
                return false;
            }
            vpn.append({target, port});
        }
        return true;
    }

    void closeAll()
    {
        for (int fd : held)
            ::close(fd);
        for (const Listener& l : listeners)
            ::close(l.fd);
        held.clear();
        listeners.clear();
        sites.clear();
        nodes.clear();
        vpn.clear();
    }

    // Takes the listener's one place in its queue.
    bool fill(const QString& address, quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        if (fd < 0)
            return false;
        held.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return false;
        return true;
    }

    void serve()
    {
        std::vector<int> open;
        for (;;) {
            std::vector<pollfd> watched{{stop[0], POLLIN, 0}};
            for (const Listener& l : listeners)
                watched.push_back({l.fd, POLLIN, 0});
            for (int fd : open)
                watched.push_back({fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
                return;
            if (watched[0].revents)
                break;
            std::vector<int> still;
            for (size_t i = 0; i < open.size(); ++i) {
                const pollfd& p = watched[1 + listeners.size() + i];
                char buffer[4096];
                if (p.revents && ::read(p.fd, buffer, sizeof buffer) <= 0)
                    ::close(p.fd);
                else
                    still.push_back(p.fd);
            }
            for (size_t i = 0; i < listeners.size(); ++i)
                if (watched[i + 1].revents & POLLIN)
                    if (const int fd = ::accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                        fd >= 0) {
                        still.push_back(fd);
                        ++*listeners[i].count;
                    }
            open = std::move(still);
        }
        for (int fd : open)
            ::close(fd);
    }

    std::vector<Listener> listeners;
    std::vector<int> held;
    int stop[2] = {-1, -1};
    std::thread thread;
};

QByteArray config(const SilentHosts& hosts, const QString& key)
{
    QJsonArray vpn, sites;
    for (const auto& [host, port] : hosts.vpn)
        vpn.append(QJsonObject{{u"name"_s, host}, {u"host"_s, host}, {u"port"_s, port}});
    for (const QString& site : hosts.sites)
        sites.append(site);
    QJsonObject nodes;
    for (const QString& node : hosts.nodes)
        nodes.insert(node, QJsonArray{u"x-ui"_s});
    return QJsonDocument(
               QJsonObject{{u"vps"_s, QJsonObject{{u"name"_s, u"VPS"_s},
                                                  {u"ssh"_s, u"root@"_s + hosts.vpsAddress},
                                                  {u"key"_s, key},
                                                  {u"snapshot"_s, u"/srv/snapshot.json"_s}}},
                           {u"sites"_s, sites},
                           {u"vpn"_s, vpn},
                           {u"subscriptions"_s, QJsonArray{}},
                           {u"nodes"_s, nodes},
                           {u"remote_interval"_s, remoteIntervalS}})
        .toJson();
}

double load1()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

// The application offscreen with a new user's home but for config.json, the silent hosts in
// it. The resident memory is read 14 s after each round's first site connection, when the
// round's probes have timed out and its pool threads have ended. Counters: the resident MB
// after each round, the growth from round 3 to the last, and the program's CPU seconds.
static void BM_AppMemoryUnderSilentHosts(benchmark::State& state)
{
    for (auto _ : state) {
        SilentHosts hosts;
        if (!hosts.failure.isEmpty()) {
            state.SkipWithError(hosts.failure.toStdString().c_str());
            return;
        }
        QTemporaryDir home;
        const QString folder = home.filePath(u"Library/Application Support/Pelorix"_s);
        QDir().mkpath(folder);
        QFile file(folder + u"/config.json"_s);
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(config(hosts, home.filePath(u"id_ed25519"_s))))
            state.SkipWithError("config.json not written");
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
        env.insert(u"PULSE_SERVER"_s, u"unix:"_s + home.filePath(u"no-pulse"_s));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(programPath(), {});
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 pid = program.processId();

        QElapsedTimer clock;
        clock.start();
        QList<double> rss;
        int seen = 0;
        for (int round = 1; round <= rounds; ++round) {
            QElapsedTimer wait;
            wait.start();
            while (hosts.siteConnections <= seen && wait.elapsed() < 60000)
                QThread::msleep(50);
            if (hosts.siteConnections <= seen || program.state() != QProcess::Running)
                break;
            QThread::msleep(14000);
            seen = hosts.siteConnections;
            rss.append(residentMB(pid));
            std::fprintf(stderr,
                         "round %2d  %6.1f s  RSS %6.1f MB  sites %d  nodes %d  load %.1f\n", round,
                         double(clock.elapsed()) / 1e3, rss.last(), seen,
                         int(hosts.nodeConnections), load1());
        }
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        const double cpu = cpuSeconds(pid, false);
        if (program.state() == QProcess::Running) {
            ::kill(pid_t(pid), SIGTERM);
            if (!program.waitForFinished(15000))
                program.kill();
            program.waitForFinished(5000);
        }
        if (rss.size() < rounds) {
            state.SkipWithError("the program ended or stopped reading");
            return;
        }
        for (int round = 1; round <= rounds; ++round)
            state.counters[QString::asprintf("rss_MB_r%02d", round).toStdString()] = rss[round - 1];
        state.counters["growth_after_r3_MB"] = rss.last() - rss[2];
        state.counters["site_connections"] = seen;
        state.counters["node_connections"] = int(hosts.nodeConnections);
        state.counters["cpu_s"] = cpu;
        state.counters["load1"] = load1();
    }
}
BENCHMARK(BM_AppMemoryUnderSilentHosts)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
