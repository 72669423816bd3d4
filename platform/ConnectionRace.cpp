#include "platform/ConnectionRace.h"

#include "platform/Descriptors.h"

#include <QHash>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

// One race's wait for its name.
struct ConnectionRace::Ticket {
    QString name;
    ConnectionRace* race;
    bool dropped = false; // the race's own

    // On the race's thread.
    void answer(const QList<QHostAddress>& found) const
    {
        if (!dropped)
            race->resolved(found);
    }
};

namespace {

// Lookups under way at once; more names wait for a thread. A lookup that never returns holds
// one thread, however many races ask for its name: enough for every name of a configuration,
// still a bound.
constexpr int maxLookups = 128;

// The addresses of a name, as Qt's own lookup gives them: the resolver's order, repeats
// dropped, a family only where this machine has an address of it.
QList<QHostAddress> resolve(const QString& name)
{
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(ace.constData(), nullptr, &hints, &found);
    if (result == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        result = ::getaddrinfo(ace.constData(), nullptr, &hints, &found);
    }
    if (result != 0)
        return {};
    QList<QHostAddress> out;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !out.contains(address))
            out.append(address);
    }
    ::freeaddrinfo(found);
    return out;
}

// Every race's lookups, each on a thread of its own that takes the next queued name when it is
// done. Never destroyed: a thread may still be in the resolver as the process ends.
class Lookups {
public:
    using Ticket = std::shared_ptr<ConnectionRace::Ticket>;

    static Lookups& instance()
    {
        static Lookups* const lookups = new Lookups;
        return *lookups;
    }

    // The ticket's race is answered on its own thread, unless it drops the ticket first. A name
    // looked up anew holds `room`, for the descriptors its lookup may open, until it is answered.
    void ask(const Ticket& ticket, Descriptors::Claim room)
    {
        const std::lock_guard guard(lock);
        Name& name = names[ticket->name];
        name.tickets.push_back(ticket);
        if (name.tickets.size() > 1 || name.running)
            return;
        name.room = std::make_shared<Descriptors::Claim>(std::move(room));
        if (threads >= maxLookups)
            return queued.push_back(ticket->name);
        try {
            std::thread([this, first = ticket->name] { serve(first); }).detach();
        } catch (const std::system_error&) {
            // No thread now: the name waits for one under way, or fails.
            if (threads > 0)
                return queued.push_back(ticket->name);
            return answer(ticket->name, {});
        }
        name.running = true;
        ++threads;
    }

    void drop(const Ticket& ticket)
    {
        const std::lock_guard guard(lock);
        const auto it = names.find(ticket->name);
        if (it == names.end())
            return;
        std::erase(it->tickets, ticket);
        // A lookup under way is left to end; its name's next asker joins it.
        if (it->tickets.empty() && !it->running) {
            std::erase(queued, ticket->name);
            names.erase(it);
        }
    }

private:
    struct Name {
        std::vector<Ticket> tickets;
        bool running = false;
        std::shared_ptr<Descriptors::Claim> room;
    };

    void serve(QString name)
    {
        ::pthread_setname_np(::pthread_self(), "lookup");
        for (;;) {
            const QList<QHostAddress> found = resolve(name);
            const std::lock_guard guard(lock);
            answer(name, found);
            if (queued.empty()) {
                --threads;
                return;
            }
            name = queued.front();
            queued.pop_front();
            names[name].running = true;
        }
    }

    // Under the lock, so that no race that still waits can end before its answer is posted;
    // one that ends after it takes the posted answer with it.
    void answer(const QString& name, const QList<QHostAddress>& found)
    {
        for (const Ticket& ticket : names.take(name).tickets)
            QMetaObject::invokeMethod(
                ticket->race, [ticket, found] { ticket->answer(found); }, Qt::QueuedConnection);
    }

    std::mutex lock;
    QHash<QString, Name> names; // every name asked for and not yet answered
    std::deque<QString> queued; // of those, the ones without a thread
    int threads = 0;
};

} // namespace

ConnectionRace::ConnectionRace(QString host, quint16 port, Handlers handlers)
    : host(std::move(host)), port(port), handlers(std::move(handlers))
{
    delay.setSingleShot(true);
    delay.setTimerType(Qt::PreciseTimer);
    connect(&delay, &QTimer::timeout, this, &ConnectionRace::next);
}

ConnectionRace::~ConnectionRace()
{
    abort();
}

void ConnectionRace::start()
{
    if (QHostAddress literal; literal.setAddress(host)) {
        addresses = QList<QHostAddress>{literal};
        return next();
    }
    lookUp();
}

void ConnectionRace::lookUp()
{
    std::optional<Descriptors::Claim> room = Descriptors::claim(lookupDescriptors);
    if (!room) {
        delay.start(attemptDelayMs);
        return;
    }
    lookup = std::make_shared<Ticket>(host, this);
    Lookups::instance().ask(lookup, std::move(*room));
}

void ConnectionRace::abort()
{
    over = true;
    delay.stop();
    if (lookup) {
        lookup->dropped = true;
        Lookups::instance().drop(std::exchange(lookup, nullptr));
    }
    // Destroyed, not only aborted: a socket whose connection failed keeps its descriptor
    // until then.
    for (Attempt& attempt : attempts)
        attempt.socket.reset();
}

QList<QHostAddress> ConnectionRace::interleaved(const QList<QHostAddress>& addresses)
{
    QList<QHostAddress> first, other;
    for (const QHostAddress& address : addresses) {
        if (first.contains(address) || other.contains(address))
            continue;
        (address.protocol() == addresses[0].protocol() ? first : other).append(address);
    }
    QList<QHostAddress> out;
    for (qsizetype i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            out.append(first[i]);
        if (i < other.size())
            out.append(other[i]);
    }
    return out;
}

void ConnectionRace::resolved(const QList<QHostAddress>& found)
{
    lookup.reset();
    if (over)
        return;
    addresses = interleaved(found);
    if (addresses->isEmpty())
        return fail(QAbstractSocket::HostNotFoundError);
    next();
}

void ConnectionRace::next()
{
    if (over)
        return;
    if (!addresses) {
        if (!lookup)
            lookUp();
        return;
    }
    if (tried >= addresses->size())
        return;
    if (underWay >= maxUnderWay) {
        while (!attempts[oldest].socket)
            ++oldest;
        Attempt& first = attempts[oldest];
        if (const qint64 had = first.started.elapsed(); had < leastAttemptMs) {
            delay.start(int(leastAttemptMs - had));
            return;
        }
        first.socket.reset();
        --underWay;
    }
    std::optional<Descriptors::Claim> room = Descriptors::claim();
    if (!room) {
        delay.start(attemptDelayMs);
        return;
    }
    const size_t index = attempts.size();
    attempts.push_back({handlers.make(), {}});
    attempts.back().started.start();
    QTcpSocket* const socket = attempts.back().socket.get();
    // Each address is reached directly: a proxy would race itself.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::connected, this, [this, index] { won(index); });
    // Queued: a failure found at once inside connectToHost must not start the next attempt
    // from within it.
    connect(
        socket, &QTcpSocket::errorOccurred, this,
        [this, index](QAbstractSocket::SocketError error) { lost(index, error); },
        Qt::QueuedConnection);
    ++underWay;
    const QHostAddress address = (*addresses)[tried++];
    socket->connectToHost(address, port);
    if (!over && tried < addresses->size())
        delay.start(attemptDelayMs);
}

void ConnectionRace::won(size_t attempt)
{
    if (over)
        return;
    Socket winner = std::move(attempts[attempt].socket);
    winner->disconnect(this);
    abort();
    handlers.connected(std::move(winner));
}

void ConnectionRace::lost(size_t attempt, QAbstractSocket::SocketError error)
{
    // A failure already queued when the race or this attempt ended changes nothing.
    if (over || !attempts[attempt].socket)
        return;
    attempts[attempt].socket.reset();
    --underWay;
    if (tried < addresses->size()) {
        delay.stop();
        return next();
    }
    if (underWay == 0)
        fail(error);
}

void ConnectionRace::fail(QAbstractSocket::SocketError error)
{
    abort();
    handlers.failed(error);
}
