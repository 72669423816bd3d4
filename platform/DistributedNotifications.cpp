#include "DistributedNotifications.h"

#include "platform/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What every notification carries: the object and the user info.
const QString signature = u"sa{sv}"_s;

struct Address {
    QString interface;
    QString member;
    QString path;
};

// "a.b.c.member": the interface "a.b.c" (at least two elements) and the member. The object
// path is the interface with slashes, "/a/b/c".
std::optional<Address> addressOf(const QString& name)
{
    static const QRegularExpression element(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.size() > 255)
        return std::nullopt;
    Address a{name.left(dot), name.mid(dot + 1), {}};
    const QStringList parts = a.interface.split(u'.');
    if (parts.size() < 2 || !element.match(a.member).hasMatch())
        return std::nullopt;
    for (const QString& part : parts)
        if (!element.match(part).hasMatch())
            return std::nullopt;
    a.path = u'/' + parts.join(u'/');
    return a;
}

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return u"pelorix-notifications-%1"_s.arg(++counter);
}

} // namespace

struct DistributedNotifications::Observer::Binding {
    std::mutex lock; // held while the handler runs, so removal waits for it
    Handler handler;
    QString name;
    Address address;
    QObject* receiver = nullptr;
    std::weak_ptr<DistributedNotifications::Core> core;
};

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::shared_ptr<DistributedNotifications::Observer::Binding> binding)
        : binding(std::move(binding))
    {
    }

public slots:
    void deliver(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2)
            return;
        DistributedNotifications::Notice notice{binding->name, args[0].toString(), {}};
        if (args[1].canConvert<QDBusArgument>())
            notice.userInfo = qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>());
        const std::lock_guard guard(binding->lock);
        if (binding->handler)
            binding->handler(notice);
    }

private:
    std::shared_ptr<DistributedNotifications::Observer::Binding> binding;
};

} // namespace

struct DistributedNotifications::Core {
    explicit Core(QDBusConnection connection) : name(connection.name()), bus(std::move(connection))
    {
        thread.setObjectName(u"notifications"_s);
        thread.start();
    }

    ~Core()
    {
        thread.quit();
        thread.wait();
        // The thread has ended: what it owned can go from here.
        for (QObject* r : receivers)
            delete r;
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

    const QString name;
    QDBusConnection bus;
    QThread thread;
    std::mutex lock;
    std::vector<QObject*> receivers; // the live registrations' receivers
};

// Without a session bus nothing is connected, so none is launched for us.
DistributedNotifications::DistributedNotifications()
    : core(std::make_shared<Core>(
          SessionBus::available()
              ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, nextConnectionName())
              : QDBusConnection(QString())))
{
}

DistributedNotifications::DistributedNotifications(const QString& busAddress)
    : core(std::make_shared<Core>(QDBusConnection::connectToBus(busAddress, nextConnectionName())))
{
}

DistributedNotifications::~DistributedNotifications() = default;

bool DistributedNotifications::isConnected() const
{
    return core->bus.isConnected();
}

std::unique_ptr<DistributedNotifications::Observer>
DistributedNotifications::observe(const QString& name, Handler handler)
{
    const std::optional<Address> address = addressOf(name);
    if (!address || !core->bus.isConnected())
        return nullptr;
    auto binding = std::make_shared<Observer::Binding>();
    binding->handler = std::move(handler);
    binding->name = name;
    binding->address = *address;
    binding->core = core;
    auto* receiver = new Receiver(binding);
    receiver->moveToThread(&core->thread);
    binding->receiver = receiver;
    // Any sender, any path.
    if (!core->bus.connect(QString(), QString(), address->interface, address->member, signature,
                           receiver, SLOT(deliver(QDBusMessage)))) {
        delete receiver;
        return nullptr;
    }
    {
        const std::lock_guard guard(core->lock);
        core->receivers.push_back(receiver);
    }
    // The match rule goes out without a reply; the bus handles one connection's messages in
    // order, so once this call is answered the rule is in place.
    core->bus.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s,
                                                  u"/org/freedesktop/DBus"_s,
                                                  u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
    return std::unique_ptr<Observer>(new Observer(std::move(binding)));
}

bool DistributedNotifications::post(const QString& name, const QString& object,
                                    const QVariantMap& userInfo)
{
    const std::optional<Address> address = addressOf(name);
    if (!address || !core->bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(address->path, address->interface,
                                                      address->member);
    message.setArguments({object, userInfo});
    return core->bus.send(message);
}

DistributedNotifications::Observer::Observer(std::shared_ptr<Binding> binding)
    : binding(std::move(binding))
{
}

DistributedNotifications::Observer::~Observer()
{
    {
        // Waits for a delivery under way; none starts after this.
        const std::lock_guard guard(binding->lock);
        binding->handler = nullptr;
    }
    const std::shared_ptr<Core> core = binding->core.lock();
    if (!core)
        return; // its receiver went with the center
    const Address& a = binding->address;
    core->bus.disconnect(QString(), QString(), a.interface, a.member, signature, binding->receiver,
                         SLOT(deliver(QDBusMessage)));
    const std::lock_guard guard(core->lock);
    std::erase(core->receivers, binding->receiver);
    // It lives on the delivery thread; it goes there, at the latest when that thread ends.
    binding->receiver->deleteLater();
}

#include "DistributedNotifications.moc"
