// Every outgoing connection races its host's addresses: a dual-stack name whose IPv6 path is
// broken is reached over IPv4 at once by the site probe, the Telegram send and the TCP probe; a
// name with only the broken address fails at each one's time-out; nothing is left open. An
// outage of many addresses holds a few sockets per call, and a slow resolver costs each name
// only its own wait.
//
// Each test runs itself again in network and mount namespaces of its own (NetworkNamespace),
// where private /etc/hosts, /etc/host.conf and /etc/resolv.conf name the hosts. No packet
// leaves.
#include "collectors/MacCollector.h"
#include "collectors/Probes.h"
#include "health/TelegramSendResult.h"
#include "limits/AntigravityLimits.h"
#include "platform/ConnectionRace.h"

#include "support/HttpServer.h"
#include "support/NetworkNamespace.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Result = TelegramSendResult;

namespace {

const QHostAddress broken(u"2001:db8::2"_s);
// Nothing listens on these at the refusing target's port.
constexpr int refusingAddresses = 12;

QByteArray hostsFile()
{
    QByteArray hosts = "127.0.0.1 localhost\n"
                       "2001:db8::2 dual.test\n"
                       "127.0.0.1 dual.test\n"
                       "2001:db8::2 broken.test\n";
    for (int i = 2; i <= 11; ++i)
        hosts += "2001:db8::" + QByteArray::number(i, 16) + " ten.test\n";
    hosts += "127.0.0.1 ten.test\n";
    hosts += "2001:db8::3 twice.test\n127.0.1.1 twice.test\n127.0.1.2 twice.test\n";
    // The one address that answers comes last.
    for (int i = 0; i < refusingAddresses; ++i)
        hosts += "127.0.0." + QByteArray::number(i + 2) + " refusing.test\n";
    return hosts + "127.255.0.1 refusing.test\n";
}

// The remote addresses of this namespace's IPv6 TCP sockets, from /proc/net/tcp6.
QList<QHostAddress> tcp6Peers()
{
    QFile file(u"/proc/net/tcp6"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QHostAddress> peers;
    for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        // Four 32-bit words in hexadecimal, each in the host's byte order.
        const QByteArray hex = fields[2].split(':').value(0);
        Q_IPV6ADDR address;
        for (int word = 0; word < 4; ++word) {
            const quint32 value = hex.mid(word * 8, 8).toUInt(nullptr, 16);
            std::memcpy(&address[word * 4], &value, 4);
        }
        peers.append(QHostAddress(address));
    }
    return peers;
}

template <typename F> auto timed(F&& f, qint64& ms)
{
    QElapsedTimer clock;
    clock.start();
    auto result = f();
    ms = clock.elapsed();
    return result;
}

void raceInside()
{
    const std::optional<TestCertificates> certificates = makeCertificates();
    ASSERT_TRUE(certificates) << "openssl could not make the certificates";
    const TrustedCa trusted(certificates->ca);
    TempHome home;
    home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");

    const QList<QHostAddress> dual = QHostInfo::fromName(u"dual.test"_s).addresses();
    ASSERT_EQ(dual, (QList<QHostAddress>{broken, QHostAddress(QHostAddress::LocalHost)}))
        << "the resolver must give the broken address first, or nothing here is tested";

    // The site and the Telegram API on 127.0.0.1, with a certificate for "dual.test" only.
    HttpServer https({certificates->named, certificates->ca}, certificates->namedKey);
    https.answer(200);
    QTcpServer port;
    ASSERT_TRUE(port.listen(QHostAddress::LocalHost));
    QTcpServer lastOfMany;
    ASSERT_TRUE(lastOfMany.listen(QHostAddress(u"127.255.0.1"_s)));
    const QString site =
        u"%1:%2"_s.arg(QLatin1StringView(TestCertificates::namedHost)).arg(https.port());
    const AppConfig::Telegram settings{42, u"bot/.env"_s};

    qint64 ms = 0;
    const ProbeResult probed = timed([&] { return RemoteCollector::site(site); }, ms);
    EXPECT_EQ(probed.code, 200);
    EXPECT_TRUE(probed.ok);
    EXPECT_LT(ms, 1000) << "the site probe";

    TelegramAlerts::setBaseAddressForTests(u"https://"_s + site);
    const Result sent = timed([&] { return TelegramAlerts::sendResult(u"x"_s, settings); }, ms);
    EXPECT_EQ(sent, Result::sent());
    EXPECT_LT(ms, 1000) << "the Telegram send";
    const QList<HttpServer::Request> requests = https.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "POST");

    // The TCP probe: past the broken address at once; past ten of them as soon, the families
    // taking turns (the one IPv4 address comes second, not eleventh); past refusing addresses
    // at once, each failure starting the next attempt.
    ASSERT_EQ(QHostInfo::fromName(u"ten.test"_s).addresses().last(),
              QHostAddress(QHostAddress::LocalHost));
    const QList<QHostAddress> refusing = QHostInfo::fromName(u"refusing.test"_s).addresses();
    ASSERT_EQ(refusing.size(), refusingAddresses + 1);
    ASSERT_EQ(refusing.last(), QHostAddress(u"127.255.0.1"_s));
    // Where the first attempt hangs, the second waits its 250 ms: the addresses are raced, not
    // all tried at once.
    const struct {
        QString host;
        quint16 port;
        qint64 leastMs;
    } targets[] = {{u"dual.test"_s, port.serverPort(), 240},
                   {u"ten.test"_s, port.serverPort(), 240},
                   {u"refusing.test"_s, lastOfMany.serverPort(), 0}};
    for (const auto& t : targets) {
        const ProbeResult r = timed(
            [&] {
                return RemoteCollector::tcp({u"NL"_s, t.host, t.port}, 4);
            },
            ms);
        EXPECT_TRUE(r.ok) << t.host.toStdString();
        EXPECT_GE(ms, t.leastMs) << t.host.toStdString();
        EXPECT_LT(ms, 1000) << t.host.toStdString();
    }

    // Only the broken address: each gives up at its own time-out, all three at once.
    QThreadPool pool;
    qint64 siteMs = 0, sendMs = 0, tcpMs = 0;
    const QString brokenSite = u"broken.test:"_s + QString::number(https.port());
    TelegramAlerts::setBaseAddressForTests(u"https://"_s + brokenSite);
    QFuture<ProbeResult> siteLost = QtConcurrent::run(
        &pool, [&] { return timed([&] { return RemoteCollector::site(brokenSite); }, siteMs); });
    QFuture<Result> sendLost = QtConcurrent::run(&pool, [&] {
        return timed([&] { return TelegramAlerts::sendResult(u"x"_s, settings); }, sendMs);
    });
    QFuture<ProbeResult> tcpLost = QtConcurrent::run(&pool, [&] {
        return timed(
            [&] {
                return RemoteCollector::tcp({u"NL"_s, u"broken.test"_s, port.serverPort()}, 4);
            },
            tcpMs);
    });
    EXPECT_EQ(siteLost.result(),
              (ProbeResult{brokenSite, brokenSite, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(tcpLost.result().ok, false);
    EXPECT_EQ(sendLost.result(), Result::network(u"таймаут"_s));
    const struct {
        const char* what;
        qint64 ms;
        qint64 timeout;
    } bounds[] = {
        {"site probe", siteMs, 8000}, {"Telegram send", sendMs, 10000}, {"TCP probe", tcpMs, 4000}};
    for (const auto& b : bounds) {
        EXPECT_GE(b.ms, b.timeout) << b.what;
        EXPECT_LT(b.ms, b.timeout + 5000) << b.what;
    }
    EXPECT_EQ(https.requests().size(), 2);

    // A race that is won starts no more attempts: behind a first address that hangs, the first
    // listener wins and the second never hears of it, however long the winner is kept.
    ASSERT_EQ(QHostInfo::fromName(u"twice.test"_s).addresses(),
              (QList<QHostAddress>{QHostAddress(u"2001:db8::3"_s), QHostAddress(u"127.0.1.1"_s),
                                   QHostAddress(u"127.0.1.2"_s)}));
    QTcpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress(u"127.0.1.1"_s)));
    ASSERT_TRUE(second.listen(QHostAddress(u"127.0.1.2"_s), first.serverPort()));
    {
        int won = 0;
        ConnectionRace::Socket winner;
        ConnectionRace race(u"twice.test"_s, first.serverPort(),
                            {[] { return std::make_unique<QTcpSocket>(); },
                             [&](ConnectionRace::Socket socket) {
                                 ++won;
                                 winner = std::move(socket);
                             },
                             [](QAbstractSocket::SocketError) {}});
        race.start();
        EXPECT_TRUE(spinUntil([&] { return won > 0; }, 3000));
        spinUntil([] { return false; }, 6 * ConnectionRace::attemptDelayMs);
        EXPECT_EQ(won, 1);
        EXPECT_EQ(winner ? winner->peerAddress().toString() : QString(), u"127.0.1.1"_s);
        EXPECT_TRUE(first.hasPendingConnections());
        EXPECT_FALSE(second.hasPendingConnections());
    }

    // Every attempt that lost, or never connected, is closed; one under way would be seen.
    {
        QTcpSocket pending;
        pending.connectToHost(broken, 9);
        EXPECT_TRUE(spinUntil([] { return tcp6Peers().contains(broken); }, 5000));
    }
    for (const QHostAddress& peer : tcp6Peers())
        EXPECT_FALSE(peer.isInSubnet(broken, 64)) << peer.toString().toStdString();
}

// Attempts under way in this namespace: TCP sockets in SYN-SENT, of either family.
int connecting()
{
    int count = 0;
    for (const QString& path : {u"/proc/net/tcp"_s, u"/proc/net/tcp6"_s}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n').mid(1))
            count += line.simplified().split(' ').value(3) == "02";
    }
    return count;
}

// This process's open descriptors, or only its sockets.
int descriptors(bool socketsOnly = false)
{
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[16] = {};
        count += !socketsOnly ||
                 (::readlinkat(::dirfd(folder), entry->d_name, target, sizeof target - 1) > 0 &&
                  std::strncmp(target, "socket:", 7) == 0);
    }
    ::closedir(folder);
    return count - !socketsOnly; // the folder's own
}

// This process's threads that are looking a name up.
int lookupThreads()
{
    int count = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        count += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "lookup";
    }
    return count;
}

// Names whose every address drops packets: 20 of each family.
constexpr int outageNames = 4;
QByteArray outageHosts()
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (int name = 1; name <= outageNames; ++name) {
        const QByteArray host = " out" + QByteArray::number(name) + ".test\n";
        for (int i = 1; i <= 20; ++i) {
            hosts += "2001:db8:1::" + QByteArray::number(name) + ':' + QByteArray::number(i) + host;
            hosts += "198.18." + QByteArray::number(name) + '.' + QByteArray::number(i) + host;
        }
    }
    return hosts;
}

void outageInside()
{
    // Room for the test's own descriptors (the process list keeps up to 128 files open) and a
    // few per call; one socket for every 250 ms of a call's bound would reach it before the
    // TCP probes' bound.
    const rlimit limit{192, 192};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_EQ(QHostInfo::fromName(u"out1.test"_s).addresses().size(), 40);

    QThreadPool pool;
    pool.setMaxThreadCount(2 * outageNames);
    QList<QFuture<ProbeResult>> sites, targets;
    for (int name = 1; name <= outageNames; ++name) {
        const QString host = u"out%1.test"_s.arg(name);
        sites.append(QtConcurrent::run(&pool, [host] { return RemoteCollector::site(host); }));
        targets.append(QtConcurrent::run(&pool, [host] {
            return RemoteCollector::tcp({u"NL"_s, host, 443}, 4);
        }));
    }
    const int calls = 2 * outageNames;
    QElapsedTimer clock;
    clock.start();
    int mostConnecting = 0, mostOpen = 0;
    std::optional<std::expected<MacSnapshot, QString>> mac;
    while (!std::ranges::all_of(sites, &QFuture<ProbeResult>::isFinished)) {
        mostConnecting = std::max(mostConnecting, connecting());
        mostOpen = std::max(mostOpen, descriptors());
        // Where one socket per 250 ms would have reached the limit.
        if (!mac && clock.elapsed() > 3700)
            mac = MacCollector::snapshot(40);
        QThread::msleep(20);
    }
    EXPECT_GT(mostConnecting, calls);
    // The two tables are read a moment apart: an attempt that ends as the next begins may be
    // seen in both.
    EXPECT_LE(mostConnecting, calls * (3 + 1));
    EXPECT_LT(mostOpen, int(limit.rlim_cur) * 2 / 3);
    for (const auto& probes : {sites, targets})
        for (const QFuture<ProbeResult>& probe : probes)
            EXPECT_FALSE(probe.result().ok) << probe.result().host.toStdString();

    // The sample read the machine, not failures to read it.
    ASSERT_TRUE(mac);
    ASSERT_TRUE(*mac) << mac->error().toStdString();
    const MacSnapshot& sample = **mac;
    EXPECT_GT(sample.memory.total, 0u);
    EXPECT_LT(sample.memory.used(), sample.memory.total);
    EXPECT_GT(sample.uptime, 0);
    EXPECT_GT(sample.cpuCount, 0);
    EXPECT_FALSE(sample.apps.isEmpty());
    EXPECT_FALSE(sample.disks.isEmpty());
}

// Names of 16 addresses, the families taking turns, IPv6 first: every address drops packets;
// the IPv6 ones drop and the IPv4 ones refuse (a firewall that rejects IPv4 while IPv6 goes
// nowhere); or the IPv6 ones drop and the IPv4 ones are unreachable some 600 ms in.
QByteArray shapesHosts()
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (int i = 1; i <= 8; ++i) {
        const QByteArray n = QByteArray::number(i);
        hosts += "2001:db8:1::1:" + n + " dropping.test\n198.18.1." + n + " dropping.test\n";
        hosts += "2001:db8:1::2:" + n + " refusing.test\n127.0.2." + n + " refusing.test\n";
        hosts += "2001:db8:1::3:" + n + " unreachable.test\n192.0.2.1" + n + " unreachable.test\n";
    }
    return hosts;
}

// The sockets this process has open.
int sockets()
{
    return descriptors(true);
}

// The most sockets this process held at once beyond those it held before, while `call` ran:
// read every 2 ms on a thread of its own, so a peak between two reads can go unseen.
int mostSocketsWhile(const std::function<void()>& call)
{
    const int before = sockets();
    std::atomic<bool> done = false;
    std::atomic<int> most = 0;
    std::thread watch([&] {
        while (!done) {
            most = std::max(most.load(), sockets() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    call();
    done = true;
    watch.join();
    return most;
}

// One race, run with sockets made here, until it ends or for `ms`, then aborted.
struct RaceRun {
    struct Attempt {
        qint64 madeMs = 0;
        std::optional<qint64> failedMs; // by itself: refused, unreachable
        std::optional<qint64> endedMs;  // its socket destroyed
    };
    QList<Attempt> attempts;
    qint64 abortedMs = -1; // -1: it ended by itself
    // The most sockets the process held at once beyond those before the race: counted as each
    // attempt is made, which is when the count can grow.
    int mostSockets = 0;
};

RaceRun runRace(const QString& host, quint16 port, int ms)
{
    RaceRun run;
    const int before = sockets();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    bool ended = false;
    {
        ConnectionRace race(
            host, port,
            {[&]() -> ConnectionRace::Socket {
                 run.mostSockets = std::max(run.mostSockets, sockets() - before + 1);
                 auto socket = std::make_unique<QTcpSocket>();
                 const qsizetype index = run.attempts.size();
                 run.attempts.append(RaceRun::Attempt{clock.elapsed(), {}, {}});
                 QObject::connect(socket.get(), &QTcpSocket::errorOccurred, [&, index] {
                     if (!run.attempts[index].failedMs)
                         run.attempts[index].failedMs = clock.elapsed();
                 });
                 QObject::connect(socket.get(), &QObject::destroyed,
                                  [&, index] { run.attempts[index].endedMs = clock.elapsed(); });
                 return socket;
             },
             [&](ConnectionRace::Socket) {
                 ended = true;
                 loop.quit();
             },
             [&](QAbstractSocket::SocketError) {
                 ended = true;
                 loop.quit();
             }});
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        race.start();
        loop.exec();
        if (!ended) {
            run.abortedMs = clock.elapsed();
            race.abort();
        }
    }
    return run;
}

void socketsInside()
{
    // Every shape in the order it claims.
    for (const char* name : {"dropping.test", "refusing.test", "unreachable.test"}) {
        const QList<QHostAddress> tried =
            ConnectionRace::interleaved(QHostInfo::fromName(QString::fromLatin1(name)).addresses());
        ASSERT_EQ(tried.size(), 16) << name;
        for (qsizetype i = 0; i < tried.size(); ++i)
            ASSERT_EQ(tried[i].protocol(),
                      i % 2 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol)
                << name;
    }

    // The race itself: three sockets at once, no more and no fewer, whatever the addresses
    // do: one that failed is given back before the next attempt is made.
    for (const char* host : {"dropping.test", "refusing.test", "unreachable.test"})
        EXPECT_EQ(runRace(QString::fromLatin1(host), 443, 3000).mostSockets, 3) << host;

    // Every user of the race, one call at a time against the name whose IPv4 addresses
    // refuse, and the hub, on the loopback address only, refusing and then silent. None holds
    // more than three sockets, and none is left once the call has returned.
    TempHome home;
    home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");
    TelegramAlerts::setBaseAddressForTests(u"https://refusing.test"_s);
    quint16 refusedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        refusedPort = probe.serverPort();
    }
    QTcpServer silent; // takes connections into its queue and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    const QString gemini = home.path() + u"/.gemini"_s;
    const auto hub = [&](quint16 port) {
        home.write(u".gemini/antigravity/daemon/hub.json"_s,
                   QJsonDocument(QJsonObject{{u"pid"_s, QCoreApplication::applicationPid()},
                                             {u"httpPort"_s, port},
                                             {u"csrfToken"_s, u"t"_s}})
                       .toJson());
        AntigravityLimits(gemini).read(QDateTime::currentDateTime());
    };
    // A refused connection to the hub ends too soon to be seen.
    const struct {
        const char* user;
        std::function<void()> call;
        int least, most;
    } users[] = {
        {"site probe", [] { RemoteCollector::site(u"refusing.test"_s); }, 1, 3},
        {"TCP probe",
         [] {
             RemoteCollector::tcp({u"NL"_s, u"refusing.test"_s, 443}, 4);
         },
         1, 3},
        {"Telegram send",
         [] {
             TelegramAlerts::sendResult(u"x"_s, AppConfig::Telegram{42, u"bot/.env"_s});
         },
         1, 3},
        {"hub, refusing", [&] { hub(refusedPort); }, 0, 1},
        {"hub, silent", [&] { hub(silent.serverPort()); }, 1, 1},
    };
    for (const auto& u : users) {
        const int before = sockets();
        const int most = mostSocketsWhile(u.call);
        EXPECT_GE(most, u.least) << u.user;
        EXPECT_LE(most, u.most) << u.user;
        EXPECT_EQ(sockets(), before) << u.user;
    }
}

// Addresses that fail late, the IPv4 ones of "unreachable.test", each some 600 ms after its
// attempt began, take turns with ones that drop: the attempts started as they fail come close
// together, and the oldest under way is then younger than its floor (closed at 630 ms when
// the floor was not kept).
void floorInside()
{
    const RaceRun run = runRace(u"unreachable.test"_s, 443, 3500);
    ASSERT_GT(run.abortedMs, 0) << "the race ended by itself";
    int late = 0, closed = 0;
    for (qsizetype i = 0; i < run.attempts.size(); ++i) {
        const RaceRun::Attempt& a = run.attempts[i];
        if (a.failedMs) {
            late += *a.failedMs - a.madeMs >= 250;
            continue;
        }
        ASSERT_TRUE(a.endedMs) << i;
        if (*a.endedMs >= run.abortedMs)
            continue; // under way when the race ended
        ++closed;
        EXPECT_GE(*a.endedMs - a.madeMs, 750) << "attempt " << i << ", closed to make room";
    }
    // What the rule is tested on.
    EXPECT_GE(late, 3);
    EXPECT_GE(closed, 3);
    EXPECT_LE(run.mostSockets, 3);
}

// A DNS stand-in on 127.0.0.1:53: an A question for one of its names gets 127.0.0.1 and any
// other question for one of them no record, each `lateMs` after it came; a question for any
// other name is never answered.
class LateResolver {
public:
    LateResolver(QSet<QByteArray> names, int lateMs) : names(std::move(names)), late(lateMs)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::pipe2(stop, O_CLOEXEC) == 0)
            thread = std::thread([this] { serve(); });
    }
    ~LateResolver()
    {
        if (thread.joinable()) {
            (void)!::write(stop[1], "x", 1);
            thread.join();
        }
        for (const int f : {fd, stop[0], stop[1]})
            if (f >= 0)
                ::close(f);
    }
    LateResolver(const LateResolver&) = delete;
    LateResolver& operator=(const LateResolver&) = delete;

    bool running() const { return thread.joinable(); }
    // How many A questions for `name` have come so far: one for each lookup of it.
    int questions(const QByteArray& name) const
    {
        const std::lock_guard guard(lock);
        return asked.value(name);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point at;
        sockaddr_in to;
        QByteArray answer;
    };

    void serve()
    {
        std::deque<Due> due; // all equally late, so in the order they are due
        for (;;) {
            int waitMs = -1;
            if (!due.empty())
                waitMs = int(std::max<qint64>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(due.front().at - Clock::now())
                           .count()));
            pollfd watched[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(watched, 2, waitMs) < 0 && errno != EINTR)
                return;
            if (watched[1].revents)
                return;
            if (watched[0].revents & POLLIN) {
                char query[512];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = ::recvfrom(fd, query, sizeof query, 0,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                if (n > 0)
                    if (std::optional<QByteArray> a = answer(QByteArray(query, n)))
                        due.push_back({Clock::now() + late, from, std::move(*a)});
            }
            while (!due.empty() && due.front().at <= Clock::now()) {
                const Due& d = due.front();
                ::sendto(fd, d.answer.constData(), size_t(d.answer.size()), 0,
                         reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
                due.pop_front();
            }
        }
    }

    // The reply to a query of one question: its id and question, then the record, if any.
    std::optional<QByteArray> answer(const QByteArray& query)
    {
        qsizetype at = 12;
        QByteArrayList labels;
        while (at < query.size() && query[at] != 0) {
            const int length = uchar(query[at]);
            if (length > 63 || at + 1 + length >= query.size())
                return std::nullopt;
            labels.append(query.mid(at + 1, length));
            at += 1 + length;
        }
        if (at + 5 > query.size() || !names.contains(labels.join('.').toLower()))
            return std::nullopt;
        const bool a = query[at + 1] == 0 && query[at + 2] == 1;
        if (a) {
            const std::lock_guard guard(lock);
            ++asked[labels.join('.').toLower()];
        }
        QByteArray reply = query.first(2) + QByteArray("\x81\x80\x00\x01\x00", 5) +
                           char(a ? 1 : 0) + QByteArray(4, '\0') + query.mid(12, at + 5 - 12);
        if (a) // the name by its place in the question, IN A, 60 s, 127.0.0.1
            reply +=
                QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
        return reply;
    }

    QSet<QByteArray> names;
    std::chrono::milliseconds late;
    mutable std::mutex lock;
    QHash<QByteArray, int> asked;
    int fd = -1;
    int stop[2] = {-1, -1};
    std::thread thread;
};

// More names than a pool of 20 lookups, each answered in 2.5 s: one queued behind the others
// would spend its whole 4 s bound waiting.
constexpr int slowNames = 40;
constexpr int answerMs = 2500;

void slowResolverInside()
{
    const std::optional<TestCertificates> certificates = makeCertificates();
    ASSERT_TRUE(certificates) << "openssl could not make the certificates";
    const TrustedCa trusted(certificates->ca);
    QSet<QByteArray> names{TestCertificates::namedHost};
    for (int i = 1; i <= slowNames; ++i)
        names.insert("slow" + QByteArray::number(i) + ".test");
    const LateResolver resolver(names, answerMs);
    ASSERT_TRUE(resolver.running());
    HttpServer https({certificates->named, certificates->ca}, certificates->namedKey);
    https.answer(200);
    QTcpServer port;
    ASSERT_TRUE(port.listen(QHostAddress::LocalHost));
    const int socketsBefore = descriptors(true);

    struct Timed {
        ProbeResult result;
        qint64 ms = 0;
    };
    const auto timedProbe = [](auto probe) {
        QElapsedTimer clock;
        clock.start();
        ProbeResult result = probe();
        return Timed{std::move(result), clock.elapsed()};
    };
    QThreadPool pool;
    pool.setMaxThreadCount(slowNames + 2);
    QList<QFuture<Timed>> targets;
    for (int i = 1; i <= slowNames; ++i)
        targets.append(QtConcurrent::run(&pool, [&, i] {
            return timedProbe([&] {
                return RemoteCollector::tcp({u"NL"_s, u"slow%1.test"_s.arg(i), port.serverPort()},
                                            4);
            });
        }));
    const QString site =
        u"%1:%2"_s.arg(QLatin1StringView(TestCertificates::namedHost)).arg(https.port());
    QFuture<Timed> siteProbe = QtConcurrent::run(
        &pool, [&] { return timedProbe([&] { return RemoteCollector::site(site); }); });
    // Never answered: the resolver gives up after 6 s, the probe at its bound.
    QFuture<Timed> silent = QtConcurrent::run(&pool, [&] {
        return timedProbe([&] {
            return RemoteCollector::tcp({u"NL"_s, u"silent.test"_s, port.serverPort()}, 4);
        });
    });

    for (const QFuture<Timed>& target : targets) {
        const Timed t = target.result();
        EXPECT_TRUE(t.result.ok) << t.result.host.toStdString() << " after " << t.ms << " ms";
        EXPECT_GE(t.ms, answerMs - 100) << t.result.host.toStdString();
    }
    EXPECT_EQ(siteProbe.result().result.code, 200);
    EXPECT_TRUE(siteProbe.result().result.ok);
    EXPECT_FALSE(silent.result().result.ok);
    EXPECT_GE(silent.result().ms, 4000);
    EXPECT_LT(silent.result().ms, 5500);

    // The lookup the resolver never answered ends with the resolver's own time-out and leaves
    // neither its thread nor its socket.
    EXPECT_TRUE(spinUntil([] { return lookupThreads() == 0; }, 20000)) << lookupThreads();
    EXPECT_TRUE(spinUntil([&] { return descriptors(true) <= socketsBefore; }, 5000))
        << descriptors(true) << " sockets, " << socketsBefore << " before";
}

// Two races that ask for one name at once share its lookup: the resolver hears one question.
void sharedLookupInside()
{
    const LateResolver resolver({"shared.test"}, 1500);
    ASSERT_TRUE(resolver.running());
    QTcpServer port;
    ASSERT_TRUE(port.listen(QHostAddress::LocalHost));
    int connected = 0;
    QEventLoop loop;
    const auto handlers = [&]() -> ConnectionRace::Handlers {
        return {[] { return std::make_unique<QTcpSocket>(); },
                [&](ConnectionRace::Socket) {
                    if (++connected == 2)
                        loop.quit();
                },
                [&](QAbstractSocket::SocketError) { loop.quit(); }};
    };
    ConnectionRace first(u"shared.test"_s, port.serverPort(), handlers());
    ConnectionRace second(u"shared.test"_s, port.serverPort(), handlers());
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    first.start();
    second.start();
    loop.exec();
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(resolver.questions("shared.test"), 1);
}

} // namespace

TEST(DualStack, EveryConnectionRacesTheAddressesOfItsHost)
{
    if (NetworkNamespace::inside())
        return raceInside();
    NetworkNamespace::runCurrentTest({{u"hosts"_s, hostsFile()}, {u"host.conf"_s, "multi on\n"}});
}

TEST(DualStack, AnOutageHoldsAFewSocketsPerCallAndTheMachineStaysReadable)
{
    if (NetworkNamespace::inside())
        return outageInside();
    NetworkNamespace::runCurrentTest({{u"hosts"_s, outageHosts()}, {u"host.conf"_s, "multi on\n"}});
}

TEST(DualStack, ASlowResolverCostsEachNameOnlyItsOwnWait)
{
    if (NetworkNamespace::inside())
        return slowResolverInside();
    NetworkNamespace::runCurrentTest(
        {{u"hosts"_s, "127.0.0.1 localhost\n"},
         {u"resolv.conf"_s, "nameserver 127.0.0.1\noptions timeout:6 attempts:1\n"}});
}

TEST(DualStack, ACallHoldsAtMostThreeSocketsWhateverItsAddressesDo)
{
    if (NetworkNamespace::inside())
        return socketsInside();
    NetworkNamespace::runCurrentTest({{u"hosts"_s, shapesHosts()}, {u"host.conf"_s, "multi on\n"}});
}

TEST(DualStack, AnAttemptIsClosedToMakeRoomOnlyAfterItsFloor)
{
    if (NetworkNamespace::inside())
        return floorInside();
    NetworkNamespace::runCurrentTest({{u"hosts"_s, shapesHosts()}, {u"host.conf"_s, "multi on\n"}});
}

TEST(DualStack, ANameAskedTwiceAtOnceIsLookedUpOnce)
{
    if (NetworkNamespace::inside())
        return sharedLookupInside();
    NetworkNamespace::runCurrentTest(
        {{u"hosts"_s, "127.0.0.1 localhost\n"},
         {u"resolv.conf"_s, "nameserver 127.0.0.1\noptions timeout:6 attempts:1\n"}});
}
