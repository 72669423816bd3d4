#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The decoded config.json. The program only reads it; every value that may reach a command
// line is handed out through the effective* getters or tested with isSafeToken/isSafePath.
struct AppConfig {
    struct VPS {
        QString name;
        QString ssh;      // user@host
        QString key;      // identity file on this machine, "~" allowed
        QString snapshot; // snapshot file on the VPS
        std::optional<QStringList> portableRouters;

        bool operator==(const VPS&) const = default;
        QJsonObject toJson() const;
    };

    // One VPN endpoint probed over TCP.
    struct Target {
        QString name;
        QString host;
        qint64 port = 0;

        bool operator==(const Target&) const = default;
        QJsonObject toJson() const;
    };

    struct Subscription {
        QString name;
        std::optional<qint64> day;   // day of the month of a monthly payment
        std::optional<QString> date; // "yyyy-MM-dd" of a one-off payment
        std::optional<QString> since;
        std::optional<QString> amount;
        std::optional<QString> pay;

        QJsonObject toJson() const;
    };

    struct Bot {
        QString unit; // systemd unit, or container name
        QString name;

        bool operator==(const Bot&) const = default;
        QJsonObject toJson() const;
    };

    struct Bots {
        QList<Bot> units;
        std::optional<QList<Bot>> docker;

        bool operator==(const Bots&) const = default;
        QJsonObject toJson() const;
    };

    struct Telegram {
        qint64 chat = 0; // negative for group chats
        QString env;     // file holding the bot token; the token never lives in config.json

        bool operator==(const Telegram&) const = default;
        QJsonObject toJson() const;
        QString envURL() const;
    };

    struct Station {
        QString host;
        std::optional<qint64> port;

        bool operator==(const Station&) const = default;
        QJsonObject toJson() const;
    };

    struct Vault {
        QString log;
        QString agent; // launchd label

        bool operator==(const Vault&) const = default;
        QJsonObject toJson() const;
        QString logURL() const;
    };

    // Why a document did not decode: the key path that failed ("vps.ssh", "vpn[1].port")
    // and a short Russian description that names it.
    struct DecodeError {
        QString key;
        QString description;
    };

    VPS vps;
    QList<QString> sites;
    QList<Target> vpn;
    QList<Subscription> subscriptions;
    std::optional<qint64> remoteInterval;
    std::optional<QMap<QString, QStringList>> nodes;
    std::optional<Bots> bots;
    std::optional<QString> mailHost;
    std::optional<Telegram> telegram;
    std::optional<Station> station;
    std::optional<Vault> vault;

    // Strict: a required key missing or null, a wrong type or an integer that does not fit
    // fails the whole document. Unknown keys are ignored.
    static std::expected<AppConfig, DecodeError> fromJson(const QByteArray& json);
    QJsonObject toJson() const;

    QMap<QString, QStringList> effectiveNodes() const;
    QList<Bot> effectiveBots() const;
    QList<Bot> effectiveDocker() const;
    std::optional<QString> effectiveMailHost() const;
    std::optional<Telegram> effectiveTelegram() const;
    std::optional<Station> effectiveStation() const;

    // Hosts, units, labels: at most 128 characters of [A-Za-z0-9._@:-], not starting with "-".
    static bool isSafeToken(const QString& text);
    // Paths: at most 256 characters of [A-Za-z0-9._/~-], not starting with "-".
    static bool isSafePath(const QString& text);
};

inline size_t qHash(const AppConfig::Target& target, size_t seed = 0) noexcept
{
    return qHashMulti(seed, target.name, target.host, target.port);
}
