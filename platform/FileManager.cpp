/*
 * Turns local paths into file URIs and sends them in one asynchronous D-Bus call; the reply, an
 * error or the timeout reaches the callback through a watcher that frees itself.
 */
#include "FileManager.h"

#include "platform/SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace FileManager {

void showItems(const QStringList& paths, std::function<void(bool)> done)
{
    showItems(paths, std::move(done),
              SessionBus::available() ? QDBusConnection::sessionBus() : QDBusConnection(QString()));
}

void showItems(const QStringList& paths, std::function<void(bool)> done, const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        // The callback may be empty; calling it then would throw. Here it runs before showItems
        // returns.
        if (done)
            done(false);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // The second argument is a startup notification id, which we do not have.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         const bool ok = !w->isError();
                         // The watcher has no parent, so this frees it; deferred, because it is
                         // still emitting the signal.
                         w->deleteLater();
                         if (done)
                             done(ok);
                     });
}

} // namespace FileManager
