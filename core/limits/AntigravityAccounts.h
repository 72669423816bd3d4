#pragma once

#include "config/EnumWords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// Client of the Antigravity Tools account manager: its account list with each account's last
// known quota, read from its data folder, and the switch of the active account through its own
// executable. Writes none of its files. Both operations block; run them off the main thread.
namespace AntigravityAccounts {

// The Antigravity client whose account is switched.
enum class Client { classic, ide, agy };

QString label(Client client);

struct Account {
    QUuid id;
    QString email;
    std::optional<QString> name;
    std::optional<bool> disabled;
    std::optional<QDateTime> lastUsed;
};

// One model's quota as the tool last saw it.
struct Model {
    QString name;
    std::optional<QString> displayName;
    std::optional<qint64> percentage;
    std::optional<QString> resetTime;
};

struct Quota {
    QList<Model> models;
    std::optional<QDateTime> lastUpdated;
    std::optional<QString> subscriptionTier;
    std::optional<bool> isForbidden;
};

struct Entry {
    Account account;
    std::optional<Quota> quota; // absent when the account's own file is missing or broken
    bool classicActive = false; // the tool's current account for the classic client

    const QUuid& id() const { return account.id; }
};

struct Error {
    enum class Kind {
        read,    // accounts.json is missing or unreadable
        decode,  // accounts.json is not an account list
        refused, // the switch was refused before the tool ran
        start,   // the tool could not be started
        failed,  // the tool exited with a status other than 0
    };
    Kind kind;
    QString description;

    // The account manager's own codes: 259 for a refused switch, 3587 for a failed tool.
    int code() const;
};

// The tool's executable; empty when it is not installed.
QString executable();

// The accounts in the order of the list file.
std::expected<QList<Entry>, Error> read();

// Makes the entry's account the active one of `client` by running the tool's "switch".
// Refuses an e-mail that could pass for an option, one without "@", one that the list holds
// more than once (case aside), and an account that is gone, changed or disabled. A tool that
// has not exited after `limit` seconds is killed, and the switch has failed.
inline constexpr double switchLimitSeconds = 30;
std::expected<void, Error> select(const Entry& entry, Client client,
                                  double limit = switchLimitSeconds);

} // namespace AntigravityAccounts

template <>
inline constexpr std::array enumWords<AntigravityAccounts::Client> = {
    QStringView(u"classic"), QStringView(u"ide"), QStringView(u"agy")};
