/*
 * Checks the reading of remote hosts in three layers: the parsers that turn command output into
 * mail, bot and node states, the builders of the shell commands that print this output, and
 * Fleet::read, which makes the calls and gathers a snapshot. Fleet::read reaches the hosts through
 * a Runner, a function given key, target, command, timeout and output cap. The tests pass their
 * own: one that goes through ssh to a local test server, one whose ssh program does not exist, or
 * one that only counts. Runners are called from several threads at once, so what they record is
 * locked or atomic.
 */
#include "collectors/Fleet.h"

#include "Print.h"
#include "collectors/ProcessRunner.h"
#include "collectors/RemoteCollector.h"
#include "support/TestSshd.h"

#include <QFile>
#include <QMutex>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime gmt(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Gives the ports in the order the parser lists them; the comparison is by position, so a
// reordering on either side breaks it. The flags stand for 443, 25, 587 and 993.
QList<MailState::Port> ports(bool https, bool smtp, bool submission, bool imap)
{
    return {{u"HTTPS"_s, https}, {u"SMTP"_s, smtp}, {u"SMTP 587"_s, submission}, {u"IMAP"_s, imap}};
}

AppConfig fleetConfig(const QString& ssh, const QString& key)
{
    // Mail host, bots and nodes stay unset, so reading this configuration as it is makes no call;
    // each test adds what it wants asked.
    AppConfig c;
    c.vps = {u"vps"_s, ssh, key, u"/srv/s.json"_s, std::nullopt};
    return c;
}

// Runs every remote call for real, through `ssh`, and notes which targets were called.
struct Recorder {
    QString ssh;
    // Guards targets, which the concurrent calls of one read append to.
    QMutex lock;
    QStringList targets;

    Fleet::Runner runner()
    {
        // The returned function keeps a pointer to this Recorder, so the Recorder must outlive the
        // read that uses it.
        return [this](const QString& key, const QString& target, const QString& command,
                      double timeout, qsizetype maxOutput) {
            {
                // Held for the append alone. If it were held across runProcess, the calls would
                // run one after another.
                QMutexLocker hold(&lock);
                targets.append(target);
            }
            return runProcess(ssh, RemoteCollector::sshArguments(key, target, command), timeout,
                              maxOutput);
        };
    }
    QStringList called()
    {
        QMutexLocker hold(&lock);
        QStringList out = targets;
        // Calls start in no fixed order, so the list is sorted before it is compared. Repeated
        // targets stay in it.
        out.sort();
        return out;
    }
};

} // namespace

TEST(Mail, ParseReadsPortsCertificateAndHttps)
{
    // At least one known port line is needed: a certificate and a page status alone give no state.
    // Known ports without a line count as closed, and port 465 is ignored. Extra spaces are
    // accepted, extra words are not. The later of two lines for the same port or status wins, even
    // when the later status does not read, and status 000, which curl prints when it got no
    // answer, becomes no status.
    const struct {
        const char* section;
        std::optional<MailState> want;
    } cases[] = {
        {"port 443 open\nport 25 open\nport 587 closed\nport 993 open\n"
         "notAfter=Mar  5 12:00:01 2026 GMT\nhttps 200\n",
         MailState{u"mx.example.org"_s, 200, ports(true, true, false, true),
                   gmt(2026, 3, 5, 12, 0, 1)}},
        {"port 25 open\nhttps 000\n", MailState{u"mx.example.org"_s, std::nullopt,
                                                ports(false, true, false, false), std::nullopt}},
        {"notAfter=Mar  5 12:00:01 2026 GMT\nhttps 200\n", std::nullopt},
        {"port 465 open\n  port   993   open  \n",
         MailState{u"mx.example.org"_s, std::nullopt, ports(false, false, false, true),
                   std::nullopt}},
        {"port 443 open\nport 443 closed\nhttps 301\nhttps oops\n",
         MailState{u"mx.example.org"_s, std::nullopt, ports(false, false, false, false),
                   std::nullopt}},
        // A later certificate line that does not read drops the earlier date.
        {"port 443 open\nnotAfter=Mar 5 12:00:01 2026 GMT\nnotAfter=soon 1 2 3\n",
         MailState{u"mx.example.org"_s, std::nullopt, ports(true, false, false, false),
                   std::nullopt}},
        {"port 443 open\nnotAfter=Mar 5 12:00:01\nport x open\nport 25 open extra\n",
         MailState{u"mx.example.org"_s, std::nullopt, ports(true, false, false, false),
                   std::nullopt}},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mail::parse(QString::fromUtf8(c.section), u"mx.example.org"_s), c.want)
            << c.section;
}

TEST(Mail, CertDaysRoundDown)
{
    const QDateTime end = gmt(2026, 3, 5, 12, 0, 0);
    const MailState mail{u"mx"_s, std::nullopt, {}, end};
    // One second past the end must give -1. Plain integer division would turn -1 / 86400 into 0
    // and show an expired certificate as ending today.
    EXPECT_EQ(mail.certDays(end.addSecs(1)), -1);
    EXPECT_EQ(mail.certDays(end), 0);
    // Half a day left, 43200 seconds, rounds down to 0.
    EXPECT_EQ(mail.certDays(end.addSecs(-43200)), 0);
    EXPECT_EQ(mail.certDays(end.addDays(-1)), 1);
    // Without a certificate date there is no number of days, not a zero.
    EXPECT_EQ(MailState{}.certDays(end), std::nullopt);
}

TEST(Bots, ParseFollowsTheConfiguration)
{
    // The name "same" stands in both lists to show that one output line is judged by the rules of
    // each list.
    const QList<AppConfig::Bot> units{
        {u"bot-a"_s, u"Бот А"_s}, {u"bot-b"_s, u"Бот Б"_s}, {u"same"_s, u"Юнит"_s}};
    const QList<AppConfig::Bot> docker{
        {u"ct-a"_s, u"Контейнер"_s}, {u"same"_s, u"Тоже"_s}, {u"ct-x"_s, u"Нет"_s}};
    // The fraction survives: 1700000000.25 seconds are 1700000000250 milliseconds.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC);
    // The result follows the configuration, units first and containers after them, not the order
    // of the output. A unit is active when its state is "active" and a container when it is
    // "running", so the line "same running" gives an inactive unit and an active container. A
    // configured name without a line is still listed, as having no data.
    const QList<BotState> got = Bots::parse(
        u"bot-a active 1700000000.25\nbot-b failed\nsame running\nct-a running\n"_s, units, docker);
    EXPECT_EQ(got, (QList<BotState>{
                       {u"Бот А"_s, u"bot-a"_s, true, u"active"_s, at},
                       {u"Бот Б"_s, u"bot-b"_s, false, u"failed"_s, std::nullopt},
                       {u"Юнит"_s, u"same"_s, false, u"running"_s, std::nullopt},
                       {u"Контейнер"_s, u"ct-a"_s, true, u"running"_s, std::nullopt},
                       {u"Тоже"_s, u"same"_s, true, u"running"_s, std::nullopt},
                       {u"Нет"_s, u"ct-x"_s, false, u"нет данных"_s, std::nullopt},
                   }));

    // An empty section gives no bots at all, while a section with only foreign lines lists the
    // configured bot without data. A name with no state means no such service. A time that does
    // not read is dropped and the state kept. A second line for the same bot replaces the first
    // one whole, time included.
    const struct {
        const char* section;
        QList<BotState> want;
    } cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"bot-a\n", {{u"Бот А"_s, u"bot-a"_s, false, u"нет службы"_s, std::nullopt}}},
        {"bot-a active soon\n", {{u"Бот А"_s, u"bot-a"_s, true, u"active"_s, std::nullopt}}},
        {"bot-a active 1\nbot-a inactive\n",
         {{u"Бот А"_s, u"bot-a"_s, false, u"inactive"_s, std::nullopt}}},
        {"other active\n", {{u"Бот А"_s, u"bot-a"_s, false, u"нет данных"_s, std::nullopt}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bots::parse(QString::fromUtf8(c.section), units.mid(0, 1), {}), c.want)
            << c.section;
    // A container has no last activity, even when its line carries a time.
    EXPECT_EQ(Bots::parse(u"ct-a exited 1700000000\n"_s, {}, docker.mid(0, 1)),
              (QList<BotState>{{u"Контейнер"_s, u"ct-a"_s, false, u"exited"_s, std::nullopt}}));
}

TEST(Nodes, ParseAndLevel)
{
    // Stops before the disk line, so the output is incomplete and gives no state.
    const QString base = u"8\n12\nMem: 1000 700 100 0 200 250\n"_s;
    // Memory in use is counted from the last column, what is available: (1000 - 100) / 1000 = 90
    // percent. The used column, 700, would give 70.
    const QString mem = u"Mem: 1000 700 100 0 200 100\n"_s;
    // 170 / (170 + 30) = 85 percent.
    const QString disk = u"/dev/vda1 200 170 30 85% /\n"_s;
    // The load is divided by the cores and held at 100: 12 on 8 cores would be 150. Zero cores
    // count as one, so a load of 0.5 gives 50. A service is missing unless its line says exactly
    // "active", and one without a line is missing too. With no expected list nothing is missing. A
    // short line, a field that is not a number, a zero total or a disk with neither used nor
    // available space rejects the whole node, as a partial state could look healthy.
    const struct {
        QString output;
        std::optional<QStringList> expected;
        std::optional<NodeState> want;
    } cases[] = {
        {u"8\n12\n"_s + mem + disk, std::nullopt, NodeState{u"n"_s, 100, 90, 85, {}}},
        {u"0\n0.5\n"_s + mem + disk, QStringList{}, NodeState{u"n"_s, 50, 90, 85, {}}},
        {u"4\n1\n"_s + mem + disk + u"svc x-ui active\nsvc wg active\n"_s,
         QStringList{u"x-ui"_s, u"wg"_s}, NodeState{u"n"_s, 25, 90, 85, {}}},
        {u"4\n1\n"_s + mem + disk + u"svc x-ui inactive\nsvc wg active extra\n"_s,
         QStringList{u"wg"_s, u"x-ui"_s}, NodeState{u"n"_s, 25, 90, 85, {u"wg"_s, u"x-ui"_s}}},
        {u"4\n1\n"_s + mem + disk, QStringList{u"x-ui"_s},
         NodeState{u"n"_s, 25, 90, 85, {u"x-ui"_s}}},
        {u"4\n1\n"_s + mem, QStringList{}, std::nullopt},
        {base, std::nullopt, std::nullopt},
        {u"4\n1\nMem: 1000 700 100 0 200\n"_s + disk, std::nullopt, std::nullopt},
        {u"4\n1\nMem: 0 0 0 0 0 0\n"_s + disk, std::nullopt, std::nullopt},
        {u"4\n1\n"_s + mem + u"/dev/vda1 0 0 0 0% /\n"_s, std::nullopt, std::nullopt},
        {u"4\n1\n"_s + mem + u"/dev/vda1 200\n"_s, std::nullopt, std::nullopt},
        {u"4\n1\n"_s + mem + u"/dev/vda1 200 170 - 85% /\n"_s, std::nullopt, std::nullopt},
        {u"4\n1\n"_s + mem + u"/dev/vda1 200 0 0 100% /\n"_s, std::nullopt, std::nullopt},
        {u"four\n1\n"_s + mem + disk, std::nullopt, std::nullopt},
        {u"4 \n1\n"_s + mem + disk, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Nodes::parse(c.output, u"n"_s, c.expected), c.want) << c.output.toStdString();

    // The disk share as df computes it, used / (used + available): blocks reserved for root
    // count for nothing, so a disk with no space left is full and warns.
    const struct {
        const char* disk;
        double percent;
        Level level;
    } disks[] = {
        {"/dev/vda1 1050 850 150 85% /", 85, Level::ok},
        {"/dev/vda1 1050 851 149 86% /", 85.1, Level::warn},
        {"/dev/vda1 1000 800 0 100% /", 100, Level::warn},
        {"/dev/vda1 1000 0 950 0% /", 0, Level::ok},
    };
    // The share comes from the columns, not from the rounded percentage that df prints: 851 / (851
    // + 149) is 85.1 where df shows 86%. The third disk has 800 of 1000 used but nothing
    // available, hence 100. Exactly 85 is still ok.
    for (const auto& d : disks) {
        // All memory is available here, so it adds no warning and the disk alone decides the
        // level.
        const auto node = Nodes::parse(
            u"4\n1\nMem: 1000 0 0 0 0 1000\n"_s + QLatin1StringView(d.disk), u"n"_s, std::nullopt);
        ASSERT_TRUE(node) << d.disk;
        EXPECT_NEAR(node->diskPercent, d.percent, 1e-9) << d.disk;
        EXPECT_EQ(node->level(), d.level) << d.disk;
    }

    // Both limits are exclusive: a disk at 85 and memory at 90 are still ok. A missing service is
    // bad whatever the other numbers say.
    const struct {
        double disk, mem;
        bool missing;
        Level level;
    } levels[] = {{85, 90, false, Level::ok},
                  {85.1, 0, false, Level::warn},
                  {0, 90.1, false, Level::warn},
                  {0, 0, true, Level::bad},
                  {99, 99, true, Level::bad}};
    for (const auto& l : levels) {
        // NodeState takes memory before disk, the reverse of the table above.
        const NodeState node{u"n"_s, 0, l.mem, l.disk,
                             l.missing ? QStringList{u"x-ui"_s} : QStringList{}};
        EXPECT_EQ(node.level(), l.level) << l.disk << " " << l.mem;
    }
}

TEST(Fleet, CommandsAreBuiltFromTheirPieces)
{
    const QList<AppConfig::Bot> units{{u"bot-a"_s, u"А"_s}, {u"bot-b"_s, u"Б"_s}};
    const QList<AppConfig::Bot> docker{{u"ct-a"_s, u"К"_s}};
    // Prints one line per unit, as Bots::parse reads it: name, state, and the time of the last
    // journal entry in seconds, which the short-unix format puts first.
    const QString unitLoop =
        u"for u in bot-a bot-b; do echo \"$u $(systemctl is-active $u 2>/dev/null) "
        "$(journalctl -u $u -n 1 --no-pager -o short-unix 2>/dev/null | tail -1 | "
        "cut -d\" \" -f1)\"; done"_s;
    // Prints name and status only; there is no time field for containers.
    const QString dockerLoop =
        u"for d in ct-a; do echo \"$d $(docker inspect -f \"{{.State.Status}}\" $d "
        "2>/dev/null)\"; done"_s;
    EXPECT_EQ(Fleet::botsCommand(units, docker), unitLoop + u"; "_s + dockerLoop);
    EXPECT_EQ(Fleet::botsCommand({}, docker), dockerLoop);
    // With nothing to ask the piece is "true", which keeps the joined command valid shell.
    EXPECT_EQ(Fleet::botsCommand({}, {}), u"true"_s);

    // Each step has its own time limit, so a silent host cannot hold the call for long: four ports
    // at 4 seconds, 6 for the certificate and 5 for the page make 27 at worst. The empty line
    // piped into s_client ends its input, so it quits after the handshake and does not wait. The
    // words echoed here are those Mail::parse looks for.
    const QString mail =
        u"H=mx.example.org; for p in 443 25 587 993; do if timeout 4 bash -c "
        "\"</dev/tcp/$H/$p\" 2>/dev/null; then echo \"port $p open\"; else echo \"port $p "
        "closed\"; fi; done; echo | timeout 6 openssl s_client -connect $H:443 -servername $H "
        "2>/dev/null | openssl x509 -noout -enddate 2>/dev/null; curl -s -m 5 -o /dev/null -w "
        "\"https %{http_code}\\n\" https://$H/"_s;
    EXPECT_EQ(Fleet::mailCommand(u"mx.example.org"_s), mail);
    // The marker lines separate the mail section from the bots section in the one answer. The
    // closing "true" makes the exit status 0 whatever the last piece returned.
    EXPECT_EQ(Fleet::vpsCommand(u"mx.example.org"_s, {}, {}),
              u"echo '#QEL-MAIL'; "_s + mail + u"; echo '#QEL-BOTS'; true; true"_s);
    // Without a mail host its marker goes too, while the bots marker stays.
    EXPECT_EQ(Fleet::vpsCommand(std::nullopt, units, {}),
              u"echo '#QEL-BOTS'; "_s + unitLoop + u"; true"_s);

    // The first four commands print cores, load, memory and disk in the order Nodes::parse
    // expects. Running containers are printed as active services as well, so a configured service
    // may be either a unit or a container.
    const auto node = [](const char* units) {
        return u"nproc; cut -d\" \" -f1 /proc/loadavg; free -b | sed -n 2p; df -B1 / | tail -1; "
               "for s in "_s +
               QString::fromUtf8(units) +
               u"; do echo \"svc $s $(systemctl is-active $s 2>/dev/null)\"; done; docker ps "
               "--format \"svc {{.Names}} active\" 2>/dev/null; true"_s;
    };
    // x-ui is asked about even when no service is configured.
    EXPECT_EQ(Fleet::nodeCommand({}), node("x-ui"));
    // x-ui moves to the front, and a repeated name is asked about once.
    EXPECT_EQ(Fleet::nodeCommand({u"nginx"_s, u"x-ui"_s, u"wg-quick@wg0"_s, u"nginx"_s}),
              node("x-ui nginx wg-quick@wg0"));
    // Names with a space, a shell substitution or a leading dash are dropped, since names go into
    // the command unquoted.
    EXPECT_EQ(Fleet::nodeCommand({u"a b"_s, u"$(reboot)"_s, u"-h"_s, u"ok"_s}), node("x-ui ok"));
}

// Every configured service is asked about on its node: running, it is not missing; stopped or
// unknown there, it is. A name that fails the safe-token rule is neither asked nor run.
TEST(Fleet, TheNodesAnswerForEveryConfiguredService)
{
    TestSshd sshd;
    // A machine that cannot run the test server skips the test; a server that should have started
    // but failed is an error.
    if (!sshd.unavailable().isEmpty())
        GTEST_SKIP() << sshd.unavailable().toStdString();
    ASSERT_TRUE(sshd.failure().isEmpty()) << sshd.failure().toStdString();

    // This file would appear if the shell ever ran the "touch" hidden in the second service name
    // of node-a.
    const QString ran = sshd.path(u"ran"_s);
    AppConfig config = fleetConfig(u"root@127.0.0.1"_s, sshd.key());
    config.nodes = QMap<QString, QStringList>{
        {u"node-a"_s, {u"nginx"_s, u"nginx;touch "_s + ran, u"wg"_s}},
        {u"node-b"_s, {u"nginx"_s, u"wg-quick@wg0"_s}}};
    QMutex lock;
    QStringList commands;
    const Fleet::Runner runner = [&](const QString& key, const QString& target,
                                     const QString& command, double timeout, qsizetype maxOutput) {
        {
            QMutexLocker hold(&lock);
            commands.append(command);
        }
        return runProcess(sshd.ssh(), RemoteCollector::sshArguments(key, target, command),
                          timeout, maxOutput);
    };

    const FleetSnapshot running = Fleet::read(config, runner);
    ASSERT_EQ(running.nodes.keys(), (QStringList{u"node-a"_s, u"node-b"_s}));
    // The refused name is not reported as missing either: it was not asked about, so nothing is
    // known of it.
    EXPECT_EQ(running.nodes[u"node-a"_s].missing, QStringList());
    EXPECT_EQ(running.nodes[u"node-a"_s].level(), Level::ok);
    EXPECT_EQ(running.nodes[u"node-b"_s].missing, (QStringList{u"nginx"_s, u"wg-quick@wg0"_s}));

    // The second read runs the same configuration, so the stopped unit alone accounts for the
    // change on node-a.
    sshd.stopUnit(u"nginx"_s);
    const FleetSnapshot stopped = Fleet::read(config, runner);
    EXPECT_EQ(stopped.nodes.value(u"node-a"_s).missing, QStringList{u"nginx"_s});
    EXPECT_EQ(stopped.nodes.value(u"node-a"_s).level(), Level::bad);

    EXPECT_FALSE(QFile::exists(ran));
    QMutexLocker hold(&lock);
    // Two nodes in two reads. The VPS is not called, as neither mail nor bots are configured.
    ASSERT_EQ(commands.size(), 4);
    for (const QString& command : std::as_const(commands))
        EXPECT_FALSE(command.contains(u"touch"_s)) << command.toStdString();
}

TEST(Fleet, RefusedKeysAndTargetsAreNeverCalled)
{
    // This program does not exist, so each call is noted and then fails. That is enough here,
    // where only the choice of targets matters.
    Recorder none{u"/nonexistent/ssh"_s};
    const FleetSnapshot empty =
        Fleet::read(fleetConfig(u"root@vps"_s, u"~/.ssh/id"_s), none.runner());
    EXPECT_TRUE(none.called().isEmpty());
    // The snapshot counts as loaded even though nothing was asked, so "loaded" does not mean that
    // a host answered.
    EXPECT_TRUE(empty.loaded);
    EXPECT_FALSE(empty.mail);
    EXPECT_TRUE(empty.bots.isEmpty());
    EXPECT_TRUE(empty.nodes.isEmpty());

    AppConfig busy = fleetConfig(u"root@vps"_s, u"~/.ssh/id"_s);
    busy.mailHost = u"mx.example.org"_s;
    // The last name starts with a dash and must not appear among the called targets.
    busy.nodes = QMap<QString, QStringList>{
        {u"node-b"_s, {}}, {u"node-a"_s, {}}, {u"-oProxyCommand=x"_s, {}}};
    // This bot's name has a space in it. The VPS is still called, because the mail host gives it
    // something to answer.
    busy.bots = AppConfig::Bots{{{u"bot a"_s, u"пропущен"_s}}, std::nullopt};

    Recorder all{u"/nonexistent/ssh"_s};
    Fleet::read(busy, all.runner());
    EXPECT_EQ(all.called(), (QStringList{u"root@node-a"_s, u"root@node-b"_s, u"root@vps"_s}));

    AppConfig badKey = busy;
    // The one key serves the VPS and the nodes, so a key that is refused stops all calls.
    badKey.vps.key = u"~/.ssh/my key"_s;
    Recorder noKey{u"/nonexistent/ssh"_s};
    const FleetSnapshot s = Fleet::read(badKey, noKey.runner());
    EXPECT_TRUE(noKey.called().isEmpty());
    EXPECT_TRUE(s.loaded);

    AppConfig badTarget = busy;
    // A refused VPS target stops that call alone; the nodes are still read.
    badTarget.vps.ssh = u"root@vps;reboot"_s;
    Recorder nodesOnly{u"/nonexistent/ssh"_s};
    Fleet::read(badTarget, nodesOnly.runner());
    EXPECT_EQ(nodesOnly.called(), (QStringList{u"root@node-a"_s, u"root@node-b"_s}));

    // Nothing asked of the VPS: only the nodes are called.
    AppConfig nodesOnlyConfig = busy;
    nodesOnlyConfig.mailHost.reset();
    nodesOnlyConfig.bots.reset();
    Recorder quiet{u"/nonexistent/ssh"_s};
    Fleet::read(nodesOnlyConfig, quiet.runner());
    EXPECT_EQ(quiet.called(), (QStringList{u"root@node-a"_s, u"root@node-b"_s}));
}

TEST(Fleet, EveryHostIsCalledAtOnceUpTo64)
{
    // 20 nodes and the VPS make 21 calls, all at once. 70 nodes make 71, of which 64 may run
    // together.
    for (const auto& [nodes, expected] : {std::pair{20, 21}, std::pair{70, 64}}) {
        SCOPED_TRACE(nodes);
        AppConfig config = fleetConfig(u"root@vps"_s, u"~/.ssh/id"_s);
        config.mailHost = u"mx.example.org"_s;
        QMap<QString, QStringList> hosts;
        // The number is padded to two digits: node-00, node-01 and so on.
        for (int i = 0; i < nodes; ++i)
            hosts.insert(u"node-%1"_s.arg(i, 2, 10, QChar(u'0')), {});
        config.nodes = hosts;

        // Each call waits (for a while at most) until the expected number are in flight, as
        // calls that wait on slow hosts would.
        std::mutex lock;
        std::condition_variable changed;
        int inFlight = 0, most = 0, calls = 0;
        const Fleet::Runner runner = [&](const QString&, const QString&, const QString&, double,
                                         qsizetype) -> std::optional<QString> {
            std::unique_lock hold(lock);
            ++calls;
            // The peak is raised before the others are woken, so the call that completes the
            // expected number releases all that wait.
            most = std::max(most, ++inFlight);
            changed.notify_all();
            // Waiting gives up the lock, which lets further calls come in. The condition looks at
            // the peak, which never falls, so calls that start after it was reached do not wait.
            // The time limit turns too few parallel calls into a failed check, not a hang.
            changed.wait_for(hold, std::chrono::seconds(3), [&] { return most >= expected; });
            --inFlight;
            return std::nullopt;
        };
        Fleet::read(config, runner);
        // The calls above the limit are delayed, not dropped.
        EXPECT_EQ(calls, nodes + 1);
        EXPECT_EQ(most, expected);
    }
}

TEST(Fleet, ReadsTheVpsAndTheNodesOfARealServer)
{
    TestSshd sshd;
    if (!sshd.unavailable().isEmpty())
        GTEST_SKIP() << sshd.unavailable().toStdString();
    ASSERT_TRUE(sshd.failure().isEmpty()) << sshd.failure().toStdString();

    AppConfig config = fleetConfig(u"root@127.0.0.1"_s, sshd.key());
    config.mailHost = u"127.0.0.1"_s;
    config.bots = AppConfig::Bots{
        {{u"bot-a"_s, u"Бот А"_s}, {u"bot-b"_s, u"Бот Б"_s}},
        QList<AppConfig::Bot>{{u"ct-a"_s, u"Контейнер"_s}, {u"ct-b"_s, u"Старый"_s}}};
    // node-gone gives no answer: it is called, but no node is made for it.
    config.nodes = QMap<QString, QStringList>{
        {u"node-a"_s, {u"x-ui"_s, u"wg"_s}}, {u"node-b"_s, {u"x-ui"_s}}, {u"node-gone"_s, {}}};
    Recorder recorder{sshd.ssh()};
    const QDateTime before = QDateTime::currentDateTime();
    const FleetSnapshot s = Fleet::read(config, recorder.runner());

    EXPECT_TRUE(s.loaded);
    EXPECT_GE(s.fetchedAt, before);
    // The VPS and three nodes. Mail and bots share one call.
    EXPECT_EQ(recorder.called().size(), 4);
    // Nothing listens on the mail ports of this machine: every port closed, no page.
    ASSERT_TRUE(s.mail);
    EXPECT_EQ(s.mail->host, u"127.0.0.1"_s);
    EXPECT_EQ(s.mail->ports, ports(false, false, false, false));
    EXPECT_FALSE(s.mail->https);
    EXPECT_FALSE(s.mail->certExpires);

    ASSERT_EQ(s.bots.size(), 4);
    EXPECT_TRUE(s.bots[0].active);
    ASSERT_TRUE(s.bots[0].lastActivity);
    // A value near 60 within 60 accepts 0 to 120 seconds, so the last activity may not lie after
    // the fetch.
    EXPECT_NEAR(double(s.bots[0].lastActivity->secsTo(s.fetchedAt)), 60, 60);
    EXPECT_EQ(s.bots[1].state, u"failed"_s);
    EXPECT_EQ(s.bots[2].state, u"running"_s);
    EXPECT_TRUE(s.bots[2].active);
    EXPECT_EQ(s.bots[3].state, u"exited"_s);
    EXPECT_FALSE(s.bots[3].lastActivity);

    // A node that did not answer is left out, not listed with empty values.
    EXPECT_EQ(s.nodes.keys(), (QStringList{u"node-a"_s, u"node-b"_s}));
    const NodeState a = s.nodes.value(u"node-a"_s), b = s.nodes.value(u"node-b"_s);
    EXPECT_TRUE(a.missing.isEmpty());
    EXPECT_DOUBLE_EQ(a.memPercent, 25);
    EXPECT_DOUBLE_EQ(a.diskPercent, 40);
    // The load is not pinned to a number here, only to the range the parser keeps it in.
    EXPECT_GE(a.cpuPercent, 0);
    EXPECT_LE(a.cpuPercent, 100);
    EXPECT_EQ(a.level(), Level::ok);
    EXPECT_EQ(b.missing, QStringList{u"x-ui"_s});
    EXPECT_DOUBLE_EQ(b.diskPercent, 90);
    // A disk at 90 percent would only warn; the missing x-ui makes the node bad.
    EXPECT_EQ(b.level(), Level::bad);
}

// The calls of one read share the output cap of one call: an answer of 12 MiB is within it
// for a single host but not for each of three, while sixty-four hosts still have room to
// spare for an answer of a few kilobytes.
TEST(Fleet, TheCallsOfOneReadShareOneOutputCap)
{
    // Three answers of 12 MiB come to 36 MiB and none of them fits its share. Sixty-four answers
    // of 16 KiB come to 1 MiB in total, and each one fits.
    const struct {
        int nodes;
        qint64 bytes;
        int answered;
    } cases[] = {{1, 12 << 20, 1}, {3, 12 << 20, 0}, {64, 16 << 10, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodes);
        AppConfig config = fleetConfig(u"root@vps"_s, u"~/.ssh/id"_s);
        QMap<QString, QStringList> hosts;
        for (int i = 0; i < c.nodes; ++i)
            hosts.insert(u"node-%1"_s.arg(i, 2, 10, QChar(u'0')), {});
        config.nodes = hosts;
        // Atomic because the runner is called from several threads.
        std::atomic<int> answered = 0;
        const Fleet::Runner answer = [&](const QString&, const QString&, const QString&,
                                         double timeout, qsizetype maxOutput) {
            // A local shell stands in for ssh and writes exactly the wanted number of zero bytes,
            // under the cap that Fleet::read handed over.
            auto out = runProcess(u"/bin/sh"_s, {u"-c"_s, u"head -c %1 /dev/zero"_s.arg(c.bytes)},
                                  timeout, maxOutput);
            // Each zero byte decodes to one character, so the length of the text equals the bytes
            // sent, and a cut-off answer would not be counted.
            if (out && out->size() == c.bytes)
                ++answered;
            return out;
        };
        Fleet::read(config, answer);
        EXPECT_EQ(answered, c.answered);
    }
}
