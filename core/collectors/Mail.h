#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the VPS found out about the mail host: its ports, web page and certificate.
struct MailState {
    struct Port {
        QString name;
        bool open = false;

        const QString& id() const { return name; }
        bool operator==(const Port&) const = default;
    };

    QString host;
    std::optional<qint64> https;
    QList<Port> ports;
    std::optional<QDateTime> certExpires;

    // Whole days left until the certificate ends, rounded down; negative once it has.
    std::optional<qint64> certDays(const QDateTime& now) const;

    bool operator==(const MailState&) const = default;
};

namespace Mail {

// Reads the mail section of the fleet read; nothing without a single port line.
std::optional<MailState> parse(const QString& section, const QString& host);

} // namespace Mail
