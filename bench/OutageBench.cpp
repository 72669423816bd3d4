// The application through an outage: 64 sites and 64 VPN targets whose names have 16 addresses
// each, 8 of each family, under a limit of 1024 descriptors. In the first shape every address
// drops packets (a network whose uplink is gone); in the second the IPv6 ones drop and the IPv4
// ones refuse (a firewall or captive portal that rejects IPv4 while IPv6 goes nowhere). It runs
// in network and mount namespaces of its own: a veth pair, both ends inside, routes
// 2001:db8:1::/64 and 198.18.0.0/15 to a neighbour nobody is, nothing listens on 127.0.0.0/8,
// and a private /etc/hosts names the hosts. No packet leaves.
//
// Counters: the most descriptors the program held open at once over two remote rounds
// ("peak_fds", read from /proc every 10 ms), the limit, whether it was still running at the
// end, and the shape ("refusing").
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
constexpr int descriptorLimit = 1024; // as the setup sets it
constexpr int remoteIntervalS = 15;

// $1: the folder with the hosts file, $2: the program.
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
ulimit -n 1024
exec "$2"
)";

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

QByteArray config(const QStringList& sites, const QStringList& targets, const QString& key)
{
    QJsonArray vpn;
    for (const QString& host : targets)
        vpn.append(QJsonObject{{u"name"_s, host}, {u"host"_s, host}, {u"port"_s, 443}});
    return QJsonDocument(
               QJsonObject{{u"vps"_s, QJsonObject{{u"name"_s, u"VPS"_s},
                                                  {u"ssh"_s, u"root@198.19.0.1"_s},
                                                  {u"key"_s, key},
                                                  {u"snapshot"_s, u"/srv/snapshot.json"_s}}},
                           {u"sites"_s, QJsonArray::fromStringList(sites)},
                           {u"vpn"_s, vpn},
                           {u"subscriptions"_s, QJsonArray{}},
                           {u"remote_interval"_s, remoteIntervalS}})
        .toJson();
}

} // namespace

static void BM_OutagePeakDescriptors(benchmark::State& state)
{
    const bool refusing = state.range(0) != 0;
    for (auto _ : state) {
        QStringList sites, targets;
        for (int i = 1; i <= namesOfEachKind; ++i) {
            sites.append(u"site%1.test"_s.arg(i));
            targets.append(u"vpn%1.test"_s.arg(i));
        }
        QTemporaryDir home;
        const QString folder = home.filePath(u"Library/Application Support/Pelorix"_s);
        QDir().mkpath(folder);
        QFile file(folder + u"/config.json"_s);
        QFile hosts(home.filePath(u"hosts"_s));
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(config(sites, targets, home.filePath(u"id_ed25519"_s))) ||
            !hosts.open(QIODevice::WriteOnly) ||
            !hosts.write(hostsFile(sites + targets, refusing))) {
            state.SkipWithError("config.json or hosts not written");
            return;
        }
        file.close();
        hosts.close();

        QProcess program;
        program.setProcessEnvironment(homeEnvironment(home.path()));
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(home.filePath(u"stderr"_s));
        program.start(u"/usr/bin/unshare"_s,
                      {u"-n"_s, u"-m"_s, u"/bin/sh"_s, u"-c"_s, QString::fromLatin1(setup), u"sh"_s,
                       home.path(), programPath()});
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("unshare did not start");
            return;
        }
        // unshare and the shell exec the program: one process throughout.
        const qint64 pid = program.processId();
        QElapsedTimer clock;
        clock.start();
        int peak = 0;
        while (program.state() == QProcess::Running &&
               clock.elapsed() < (2 * remoteIntervalS + 5) * 1000) {
            peak = std::max(peak, openDescriptors(pid));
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
    }
}
BENCHMARK(BM_OutagePeakDescriptors)
    ->ArgName("refusing")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
