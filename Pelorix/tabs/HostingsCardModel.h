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
    // Whole days to the date, rounded down: 3.9 days ahead is 3, two hours past is -1.
    static qint64 paidDays(const QDateTime& paidUntil, const QDateTime& now);
    static Level paidLevel(qint64 days);
    // "оплачен ещё 5 дней"; a date today, tomorrow or past reads as a phrase of its own
    // ("оплачен до завтра", "срок оплаты прошёл"), not as "ещё" with the day word.
    static QString paidText(qint64 days);
};
