// The application through an outage: 64 sites and 64 VPN targets whose names have 16 addresses
// each, 8 of each family, under a limit of 1024 descriptors. In the first shape every address
// drops packets (a network whose uplink is gone); in the second the IPv6 ones drop and the IPv4
// ones refuse (a firewall or captive portal that rejects IPv4 while IPv6 goes nowhere). The
// third is the second under a limit of 256, with a fleet of 64 nodes whose reads take 3 s each,
// as over a real network: ssh there is a stand-in bound over /usr/bin/ssh that answers for a
// node as a healthy one 3 s after it is asked. It runs in network and mount namespaces of its
// own: a veth pair, both ends inside, routes 2001:db8:1::/64 and 198.18.0.0/15 to a neighbour
// nobody is, nothing listens on 127.0.0.0/8, and a private /etc/hosts names the hosts. No packet
// leaves.
//
// Counters: the most descriptors the program held open at once over two remote rounds
// ("peak_fds", read from /proc every 10 ms), the limit, whether it was still running at the
// end, the shape ("refusing", "nodes"), and with the fleet how many nodes answered and how long
// after the start the last of them did ("all_nodes_read_s", -1 when some never did).
#include "ProcessRun.h"
#include "harness/OpenDescriptors.h"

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

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int namesOfEachKind = 64;
constexpr int addressesPerFamily = 8;
constexpr int remoteIntervalS = 15;

enum Shape { dropping, refusing, fleet };

// $1: the folder with the hosts file (and with the fleet, the stand-in ssh), $2: the program,
// $3: the limit of descriptors.
const char* const setup = R"(set -e
PATH=/usr/sbin:/sbin:$PATH
ip link set lo up
ip link add out0 type veth peer name out1
ip link set out0 up
ip link set out1 up
ip addr add 2001:db8::1/64 dev out0 nodad
ip addr add 192.0.2.1/24 dev out0
ip -6 neigh add 2001:db8::2 lladdr 02:00:00:00:00:02 dev out0 nud permanent
ip neigh add 192.0.2.2 lladdr 02:00:00:00:01:02 dev out0 nud permanent
ip -6 route add 2001:db8:1::/64 via 2001:db8::2 dev out0
ip route add 198.18.0.0/15 via 192.0.2.2 dev out0
mount --bind "$1/hosts" /etc/hosts
if [ -f "$1/ssh" ]; then mount --bind "$1/ssh" /usr/bin/ssh; fi
ulimit -n "$3"
exec "$2"
)";

// ssh for the fleet: a node answers as a healthy one 3 s after it is asked, and notes that it
// did in $1/answered; the VPS drops the connection's packets until ssh's own time-out.
QByteArray standInSsh(const QString& folder)
{
    return "#!/bin/sh\n"
           "n=$(($# - 1)); eval \"target=\\${$n}\"\n"
           "case \"$target\" in\n"
           "root@node*) ;;\n"
           "*) sleep 8; exit 255 ;;\n"
           "esac\n"
           "sleep 3\n"
           "printf '4\\n0.20\\nMem: 8000000000 2000000000 3000000000 0 3000000000 6000000000\\n"
           "/dev/vda1 50000000000 20000000000 30000000000 40%% /\\nsvc x-ui active\\n'\n"
           "echo \"$target\" >> '" +
           folder.toUtf8() + "/answered'\n";
}

// Every name drops packets at its IPv6 addresses, and at its IPv4 ones too unless they refuse.
QByteArray hostsFile(const QStringList& names, bool refusing)
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (qsizetype n = 0; n < names.size(); ++n) {
        const QByteArray name = ' ' + names[n].toLatin1() + '\n';
        for (int i = 1; i <= addressesPerFamily; ++i) {
            hosts += "2001:db8:1::" + QByteArray::number(n + 1, 16) + ':' +
                     QByteArray::number(i, 16) + name;
            hosts += (refusing ? "127." : "198.18.") + QByteArray::number(n + 1) + '.' +
                     QByteArray::number(i) + (refusing ? ".1" : "") + name;
        }
    }
    return hosts;
}

QByteArray config(const QStringList& sites, const QStringList& targets, const QStringList& nodes,
                  const QString& key)
{
    QJsonArray vpn;
    for (const QString& host : targets)
        vpn.append(QJsonObject{{u"name"_s, host}, {u"host"_s, host}, {u"port"_s, 443}});
    QJsonObject fleet;
    for (const QString& host : nodes)
        fleet.insert(host, QJsonArray{u"x-ui"_s});
    return QJsonDocument(
               QJsonObject{{u"vps"_s, QJsonObject{{u"name"_s, u"VPS"_s},
                                                  {u"ssh"_s, u"root@198.19.0.1"_s},
                                                  {u"key"_s, key},
                                                  {u"snapshot"_s, u"/srv/snapshot.json"_s}}},
                           {u"sites"_s, QJsonArray::fromStringList(sites)},
                           {u"vpn"_s, vpn},
                           {u"nodes"_s, fleet},
                           {u"subscriptions"_s, QJsonArray{}},
                           {u"remote_interval"_s, remoteIntervalS}})
        .toJson();
}

// The lines of a file; 0 while it is not there.
int lineCount(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace

static void BM_OutagePeakDescriptors(benchmark::State& state)
{
    const auto shape = Shape(state.range(0));
    const bool refusing = shape != dropping;
    const int descriptorLimit = shape == fleet ? 256 : 1024;
    for (auto _ : state) {
        QStringList sites, targets, nodes;
        for (int i = 1; i <= namesOfEachKind; ++i) {
            sites.append(u"site%1.test"_s.arg(i));
            targets.append(u"vpn%1.test"_s.arg(i));
            if (shape == fleet)
                nodes.append(u"node%1.test"_s.arg(i));
        }
        QTemporaryDir home;
        const QString folder = home.filePath(u"Library/Application Support/Pelorix"_s);
        QDir().mkpath(folder);
        QFile file(folder + u"/config.json"_s);
        QFile hosts(home.filePath(u"hosts"_s));
        QFile ssh(home.filePath(u"ssh"_s));
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(config(sites, targets, nodes, home.filePath(u"id_ed25519"_s))) ||
            !hosts.open(QIODevice::WriteOnly) ||
            !hosts.write(hostsFile(sites + targets, refusing)) ||
            (shape == fleet &&
             (!ssh.open(QIODevice::WriteOnly) || !ssh.write(standInSsh(home.path())) ||
              !ssh.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther)))) {
            state.SkipWithError("config.json, hosts or ssh not written");
            return;
        }
        file.close();
        hosts.close();
        ssh.close();
        const QString answered = home.filePath(u"answered"_s);

        QProcess program;
        program.setProcessEnvironment(homeEnvironment(home.path()));
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(home.filePath(u"stderr"_s));
        program.start(u"/usr/bin/unshare"_s,
                      {u"-n"_s, u"-m"_s, u"/bin/sh"_s, u"-c"_s, QString::fromLatin1(setup), u"sh"_s,
                       home.path(), programPath(), QString::number(descriptorLimit)});
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("unshare did not start");
            return;
        }
        // unshare and the shell exec the program: one process throughout.
        const qint64 pid = program.processId();
        QElapsedTimer clock;
        clock.start();
        int peak = 0;
        double allNodesRead = -1;
        while (program.state() == QProcess::Running &&
               clock.elapsed() < (2 * remoteIntervalS + 5) * 1000) {
            peak = std::max(peak, openDescriptors(pid));
            if (allNodesRead < 0 && !nodes.isEmpty() && lineCount(answered) >= nodes.size())
                allNodesRead = double(clock.elapsed()) / 1e3;
            QThread::msleep(10);
        }
        const bool running = program.state() == QProcess::Running;
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        if (running) {
            ::kill(pid_t(pid), SIGTERM);
            if (!program.waitForFinished(15000))
                program.kill();
            program.waitForFinished(5000);
        } else {
            QFile err(home.filePath(u"stderr"_s));
            if (err.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", err.read(4000).constData());
        }
        state.counters["peak_fds"] = peak;
        state.counters["limit_fds"] = descriptorLimit;
        state.counters["ran_to_the_end"] = running;
        state.counters["refusing"] = refusing;
        state.counters["nodes"] = double(nodes.size());
        if (shape == fleet) {
            state.counters["nodes_read"] = lineCount(answered);
            state.counters["all_nodes_read_s"] = allNodesRead;
        }
    }
}
BENCHMARK(BM_OutagePeakDescriptors)
    ->ArgName("shape")
    ->Arg(dropping)
    ->Arg(refusing)
    ->Arg(fleet)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
