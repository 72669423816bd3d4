// The application's resident memory over 120 rounds of remote reads against hosts that never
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
#include <ctime>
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
                       : 120;
// Where the growth is counted from: the first rounds fill what lives as long as the program.
constexpr int settledRound = 20;
constexpr int remoteIntervalS = 15;
// Every call has ended, the pools' idle threads have gone (they wait 2 s for more work) and
// the program has given back what they freed.
constexpr int quietMs = 4000;

// VmRSS of a process, in MB.
double residentMB(qint64 pid)
{
    return statusKiB(pid, "VmRSS") * 1024 / 1e6;
}

// The resident part of the main heap (the brk area glibc's main arena grows), in MB.
double heapMB(qint64 pid)
{
    QFile smaps(u"/proc/%1/smaps"_s.arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    bool inHeap = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.endsWith("[heap]"))
            inHeap = true;
        else if (inHeap && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() * 1024 / 1e6;
    }
    return 0;
}

qint64 monotonicMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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
// and closes when the client does; it counts the connections made and still open, and notes
// when the last one came or went. VPN targets: a listener with a backlog of one, taken by a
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
    std::atomic<int> connected = 0;
    std::atomic<qint64> lastChangeMs = 0;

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
        std::vector<int> connections;
        for (;;) {
            std::vector<pollfd> watched{{stop[0], POLLIN, 0}};
            for (const Listener& l : listeners)
                watched.push_back({l.fd, POLLIN, 0});
            for (int fd : connections)
                watched.push_back({fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
                return;
            if (watched[0].revents)
                break;
            std::vector<int> still;
            for (size_t i = 0; i < connections.size(); ++i) {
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
            if (still.size() != connections.size())
                lastChangeMs = monotonicMs();
            connections = std::move(still);
            connected = int(connections.size());
        }
        for (int fd : connections)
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
// it. The resident memory is read at rest after each round: no site or node connection open
// (the fleet's calls, every 5 min, included), none made or ended for 4 s, so the pools' idle
// threads have gone too, and the next round not begun. A round whose calls run on into the next
// has no reading. Counters: the resident MB at the settled round and at the last, the growth
// between them, and the program's CPU seconds.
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

        QProcess program;
        program.setProcessEnvironment(homeEnvironment(home.path()));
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
        // Round r begins (r - 1) × 15 s after the first site connection: the remote timer keeps
        // its beat. A reading at rest belongs to the round it falls in; NaN for a round without
        // one, its calls having run on into the next.
        QList<double> rss(rounds, qQNaN());
        QElapsedTimer wait;
        wait.start();
        while (hosts.siteConnections == 0 && wait.elapsed() < 60000)
            QThread::msleep(20);
        const qint64 first = monotonicMs();
        qint64 lastReading = first;
        bool reachedTheEnd = false;
        while (hosts.siteConnections > 0 && program.state() == QProcess::Running) {
            QThread::msleep(20);
            const qint64 now = monotonicMs();
            const qint64 changed = hosts.lastChangeMs;
            if (now - changed > 60000)
                break; // the program has stopped reading
            if (hosts.connected != 0 || now - changed < quietMs || changed < lastReading)
                continue;
            const int round = int((now - first) / (remoteIntervalS * 1000)) + 1;
            if ((reachedTheEnd = round > rounds))
                break;
            lastReading = now;
            rss[round - 1] = residentMB(pid);
            std::fprintf(stderr,
                         "round %3d  %7.1f s  RSS %6.2f MB  heap %6.2f MB  sites %d  nodes %d  "
                         "load %.1f\n",
                         round, double(now - first) / 1e3, rss[round - 1], heapMB(pid),
                         int(hosts.siteConnections), int(hosts.nodeConnections), load1());
            if ((reachedTheEnd = round == rounds))
                break;
        }
        const int seen = hosts.siteConnections;
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        const double cpu = cpuSeconds(pid, false);
        if (program.state() == QProcess::Running) {
            ::kill(pid_t(pid), SIGTERM);
            if (!program.waitForFinished(15000))
                program.kill();
            program.waitForFinished(5000);
        }
        if (!reachedTheEnd) {
            state.SkipWithError("the program ended or stopped reading");
            return;
        }
        // The settled round's reading or the next one there is; the last one there is.
        const auto rest = [](double v) { return !qIsNaN(v); };
        const auto from =
            std::find_if(rss.begin() + std::min(settledRound, rounds) - 1, rss.end(), rest);
        const auto to = std::find_if(rss.rbegin(), rss.rend(), rest);
        const double settled = from == rss.end() ? qQNaN() : *from;
        const double last = to == rss.rend() ? qQNaN() : *to;
        state.counters["rss_settled_MB"] = settled;
        state.counters["rss_last_MB"] = last;
        state.counters["growth_after_settled_MB"] = last - settled;
        state.counters["rounds_without_rest"] =
            double(rss.size() - std::count_if(rss.begin(), rss.end(), rest));
        state.counters["site_connections"] = seen;
        state.counters["node_connections"] = int(hosts.nodeConnections);
        state.counters["cpu_s"] = cpu;
        state.counters["load1"] = load1();
    }
}
BENCHMARK(BM_AppMemoryUnderSilentHosts)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
