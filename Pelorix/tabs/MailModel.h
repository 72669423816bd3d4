#pragma once

#include "collectors/Mail.h"
#include "config/AppConfig.h"
#include "config/MailSession.h"
#include "config/Mailbox.h"
#include "tabs/TabModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The mail tab: the mail server as the VPS sees it, the open client connections and the
// mailboxes with their quota.
namespace MailModel {

struct Server {
    QString trailing;               // age of the mail state shown while the fleet read is stale
    std::optional<QString> notice;  // instead of the ports while no mail state is known
    QString host;                   // the configured one while no mail state is known
    std::optional<QString> cert;    // "SSL …" when the expiry is known
    Level certLevel = Level::ok;
    QList<TileModel> ports;
    bool dim = false;               // the ports of a stale read
    bool operator==(const Server&) const = default;
};

struct Sessions {
    QString trailing;
    QList<std::pair<QString, RowModel>> rows; // by identity
    std::optional<FeedNotice> notice;          // when there are none
    bool operator==(const Sessions&) const = default;
};

struct MailboxRow {
    QString id;
    Level dot = Level::ok;
    QString address;
    std::optional<QString> chip; // open connections
    double ratio = 0;
    Level barLevel = Level::ok;
    QString sizes;  // used, total and messages
    QString login;  // last login, or empty
    bool operator==(const MailboxRow&) const = default;
};

struct Mailboxes {
    QString trailing;
    QList<MailboxRow> rows;
    std::optional<FeedNotice> notice;
    bool operator==(const Mailboxes&) const = default;
};

// `config` is absent while no configuration is loaded: the host may well be there, so the
// card waits rather than blaming a missing key.
// `readFor` is the mail host the last fleet read that came back asked about: once it is the
// configured one, a read without the mail state says so, with `vpsError`, the last VPS read's
// failure, where there is one. Until then the card shows the configured host and waits.
Server server(const std::optional<MailState>& mail, bool stale,
              const std::optional<QDateTime>& fetchedAt, const std::optional<AppConfig>& config,
              const std::optional<QString>& readFor, const std::optional<QString>& vpsError,
              const QDateTime& now);

Sessions sessions(const QList<MailSession>& sessions, const QDateTime& now);
// Each mailbox with the number of sessions on exactly its address.
Mailboxes mailboxes(const QList<Mailbox>& mailboxes, const QList<MailSession>& sessions,
                    const QDateTime& now);

} // namespace MailModel
