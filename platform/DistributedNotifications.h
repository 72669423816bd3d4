#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

// Notifications between the processes of this user, as D-Bus signals on the user's session
// bus; the session bus only, which no other user can reach. A notification named
// "org.pelorix.Station.flush" is the signal "flush" of the interface "org.pelorix.Station",
// sent from the object path "/org/pelorix/Station", with two arguments: the object (a string)
// and the user info (a{sv}). Observers take the signal from any sender and any path.
//
// Handlers run on the center's own delivery thread, one at a time, in the order the bus
// delivered the signals; they should only hand the notice on.
class DistributedNotifications {
public:
    struct Notice {
        QString name;
        QString object;
        QVariantMap userInfo;
    };
    using Handler = std::function<void(const Notice&)>;

    // A registration. Once it is destroyed its handler never runs again (and none is still
    // running); never destroy it from inside its own handler.
    class Observer {
    public:
        ~Observer();
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;

        struct Binding;

    private:
        friend class DistributedNotifications;
        explicit Observer(std::shared_ptr<Binding> binding);
        std::shared_ptr<Binding> binding;
    };

    // The user's session bus.
    DistributedNotifications();
    // The bus at this D-Bus address (a private bus a test started).
    explicit DistributedNotifications(const QString& busAddress);
    // Ends the delivery thread and the connection. Observers may outlive the center; they
    // then receive nothing.
    ~DistributedNotifications();
    DistributedNotifications(const DistributedNotifications&) = delete;
    DistributedNotifications& operator=(const DistributedNotifications&) = delete;

    // False when the bus could not be reached; nothing is then delivered or sent.
    bool isConnected() const;

    // Returns once the bus delivers the signal here. Null when the name is no interface and
    // member, or the bus is not there.
    [[nodiscard]] std::unique_ptr<Observer> observe(const QString& name, Handler handler);
    // Sends the signal; false when the name is not valid or nothing could be sent.
    bool post(const QString& name, const QString& object, const QVariantMap& userInfo = {});

    struct Core;

private:
    std::shared_ptr<Core> core;
};
