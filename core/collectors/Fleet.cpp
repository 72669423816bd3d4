#include "Fleet.h"

#include "collectors/ProcessRunner.h"
#include "collectors/RemoteCollector.h"
#include "common/Locked.h"
#include "platform/Descriptors.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace Fleet {

const QList<MailPort>& mailPorts()
{
    static const QList<MailPort> ports{
        {443, u"HTTPS"_s}, {25, u"SMTP"_s}, {587, u"SMTP 587"_s}, {993, u"IMAP"_s}};
    return ports;
}

std::optional<QString> ssh(const QString& key, const QString& target, const QString& command,
                           double timeout, qsizetype maxOutput)
{
    return runProcess(u"/usr/bin/ssh"_s, RemoteCollector::sshArguments(key, target, command),
                      timeout, maxOutput);
}

QString mailCommand(const QString& host)
{
    QStringList ports;
    for (const MailPort& p : mailPorts())
        ports.append(QString::number(p.port));
    return u"H="_s + host + u"; for p in "_s + ports.join(u' ') +
           u"; do "
           "if timeout 4 bash -c \"</dev/tcp/$H/$p\" 2>/dev/null; then echo \"port $p open\"; "
           "else echo \"port $p closed\"; fi; done; "
           "echo | timeout 6 openssl s_client -connect $H:443 -servername $H 2>/dev/null | "
           "openssl x509 -noout -enddate 2>/dev/null; "
           "curl -s -m 5 -o /dev/null -w \"https %{http_code}\\n\" https://$H/"_s;
}

namespace {

// More hosts than this wait for a free thread.
constexpr int maxParallelCalls = 64;

QString names(const QList<AppConfig::Bot>& bots)
{
    QStringList out;
    for (const AppConfig::Bot& b : bots)
        out.append(b.unit);
    return out.join(u' ');
}

} // namespace

QString botsCommand(const QList<AppConfig::Bot>& units, const QList<AppConfig::Bot>& docker)
{
    QStringList loops;
    if (!units.isEmpty())
        loops.append(u"for u in "_s + names(units) +
                     u"; do echo \"$u $(systemctl is-active $u 2>/dev/null) $(journalctl -u $u "
                     "-n 1 --no-pager -o short-unix 2>/dev/null | tail -1 | cut -d\" \" -f1)\"; "
                     "done"_s);
    if (!docker.isEmpty())
        loops.append(u"for d in "_s + names(docker) +
                     u"; do echo \"$d $(docker inspect -f \"{{.State.Status}}\" $d "
                     "2>/dev/null)\"; done"_s);
    return loops.isEmpty() ? u"true"_s : loops.join(u"; "_s);
}

QString vpsCommand(const std::optional<QString>& mailHost, const QList<AppConfig::Bot>& units,
                   const QList<AppConfig::Bot>& docker)
{
    QString out;
    if (mailHost)
        out += u"echo '#QEL-MAIL'; "_s + mailCommand(*mailHost) + u"; "_s;
    return out + u"echo '#QEL-BOTS'; "_s + botsCommand(units, docker) + u"; true"_s;
}

QString nodeCommand(const QStringList& services)
{
    // x-ui on every node, then the node's own services, each asked once.
    QStringList units{u"x-ui"_s};
    for (const QString& service : services)
        if (AppConfig::isSafeToken(service) && !units.contains(service))
            units.append(service);
    return u"nproc; cut -d\" \" -f1 /proc/loadavg; free -b | sed -n 2p; df -B1 / | tail -1; "
           "for s in "_s + units.join(u' ') +
           u"; do echo \"svc $s $(systemctl is-active $s 2>/dev/null)\"; done; "
           "docker ps --format \"svc {{.Names}} active\" 2>/dev/null; true"_s;
}

FleetSnapshot read(const AppConfig& config)
{
    return read(config, ssh);
}

FleetSnapshot read(const AppConfig& config, const Runner& runner)
{
    const std::optional<QString> mailHost = config.effectiveMailHost();
    const QList<AppConfig::Bot> units = config.effectiveBots(), docker = config.effectiveDocker();
    // Ordered by host: slot i + 1 belongs to the i-th node.
    const QMap<QString, QStringList> nodes = config.effectiveNodes();
    const QStringList hosts = nodes.keys();
    const QString& key = config.vps.key;

    const bool keyUsable = AppConfig::isSafePath(key);
    const bool vpsWork = keyUsable && AppConfig::isSafeToken(config.vps.ssh) &&
                         (mailHost || !units.isEmpty() || !docker.isEmpty());

    QList<qsizetype> work;
    QList<Descriptors::Call> calls;
    if (vpsWork) {
        work.append(0);
        calls.append({u"VPS"_s, 40, processStart});
    }
    if (keyUsable)
        for (qsizetype i = 1; i <= hosts.size(); ++i) {
            work.append(i);
            calls.append({u"узел "_s + hosts[i - 1], 15, processStart});
        }

    // Fixed equal parts, about 500 KiB each with 64 hosts, against a real answer of a few
    // kilobytes. No thread's buffer grows beyond its part, and the allocator keeps no more than
    // that for each thread once the read is over.
    const qsizetype share = maxProcessOutput / std::max<qsizetype>(work.size(), 1);
    Locked<QList<std::optional<QString>>> box(QList<std::optional<QString>>(hosts.size() + 1));
    const auto call = [&](qsizetype slot) {
        std::optional<QString> out;
        if (slot == 0)
            out = runner(key, config.vps.ssh, vpsCommand(mailHost, units, docker), 40, share);
        else
            out = runner(key, u"root@"_s + hosts[slot - 1],
                         nodeCommand(nodes.value(hosts[slot - 1])), 15, share);
        std::lock_guard hold(box.lock);
        box.v[slot] = std::move(out);
    };

    // Threads of their own: the calls block for up to 40 s and must not starve the collectors
    // that share the global pool. They only wait on ssh, so every host gets a thread, as many at
    // once as the table of descriptors has room for, and the read takes as long as its slowest
    // host, not the cores' share. Each call's room holds its child's start.
    Descriptors::runEach(
        calls, [&](qsizetype i) { call(work[i]); }, maxParallelCalls);

    QList<std::optional<QString>> outputs;
    {
        std::lock_guard hold(box.lock);
        outputs = box.v;
    }

    FleetSnapshot snapshot(QDateTime::currentDateTime());
    if (outputs[0]) {
        const QMap<QString, QString> parts = RemoteCollector::sections(*outputs[0]);
        if (const auto it = parts.find(u"#QEL-MAIL"_s); mailHost && it != parts.end())
            snapshot.mail = Mail::parse(*it, *mailHost);
        if (const auto it = parts.find(u"#QEL-BOTS"_s); it != parts.end())
            snapshot.bots = Bots::parse(*it, units, docker);
    }
    for (qsizetype i = 0; i < hosts.size(); ++i)
        if (const auto& out = outputs[i + 1])
            if (auto node = Nodes::parse(*out, hosts[i], nodes.value(hosts[i])))
                snapshot.nodes.insert(hosts[i], std::move(*node));
    snapshot.loaded = true;
    snapshot.fetchedAt = QDateTime::currentDateTime();
    return snapshot;
}

} // namespace Fleet
