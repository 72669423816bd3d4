#pragma once

#include "config/HostingAccount.h"
#include "tabs/CardParts.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The hosting accounts of the feed "hostings.json", one block each.
struct HostingsCardModel {
    struct Block {
        QString name;             // identity
        Level status = Level::ok; // the dot: online or not
        QString plan;
        std::optional<QString> paid; // "оплачен ещё 5 дней"
        Level paidLevel = Level::ok;
        QString detail;
        MeterModel disk;

        bool operator==(const Block&) const = default;
    };

    QString trailing; // the number of accounts
    QList<Block> blocks;

    bool operator==(const HostingsCardModel&) const = default;

    static HostingsCardModel build(const QList<HostingAccount>& hostings, const QDateTime& now);
    // Whole days to the date, rounded down: 3.9 days ahead is 3, two hours past is -1. The
    // level counts these.
    static qint64 paidDays(const QDateTime& paidUntil, const QDateTime& now);
    static Level paidLevel(qint64 days);
    // The words count the local calendar, as the Subs tab does: "оплачен до сегодня" on the
    // same date, "оплачен до завтра" on the next, then "оплачен ещё 5 дней"; "срок оплаты
    // прошёл" once the moment has gone, whatever the date.
    static QString paidText(const QDateTime& paidUntil, const QDateTime& now);
};
