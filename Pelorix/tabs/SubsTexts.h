#pragma once

#include "collectors/Subscriptions.h"
#include "common/Level.h"
#include "config/APIQuota.h"

#include <QList>
#include <QMap>
#include <QString>

// The money texts of the monthly total and what the Subs tab's tiles and payment rows show.

// A thin space (U+2009) before every complete group of three characters, from the end:
// "1234567" gives "1 234 567"; up to three characters stay as they are. A character is what
// the reader sees as one: "é" written as e and its accent counts once.
QString groupThousands(const QString& text);
// "2 490 ₽", "$20", "€9,99": decimals only when there are cents, and then never grouped.
QString currencyAmountText(const QString& symbol, const QMap<QString, double>& totals);
// The totals in the order ₽, $, €, £, ₸, then any other symbol, joined by " + ".
QString monthlyTotalsText(const QMap<QString, double>& totals);

namespace SubsModel {

struct Tile {
    QString title;
    QString value;
    QString sub;
    Level level = Level::ok;
    QString icon;

    bool operator==(const Tile&) const = default;
};

// The four tiles: "В месяц", "Ближайший платёж", "За 7 дней", "Лимиты API".
QList<Tile> tiles(const QList<SubscriptionItem>& subs, const QList<APIQuota>& quotas);

// A payment row's highlight from its days left: none when passed, bad 0-3, warn 4-7.
std::optional<Level> highlight(qint64 daysLeft);

struct PaymentRow {
    QString id;
    QString day;   // day of the month, no leading zero
    QString month; // abbreviated month name in the default locale
    QString name;
    QString amount;
    QString kind; // "ежемесячно" or "разовый срок", with " · " and the payment note
    QString due;
    std::optional<Level> highlight;
    double progress = 0;
    Level barLevel = Level::ok; // bad only on bad rows; warn rows keep a plain bar

    bool operator==(const PaymentRow&) const = default;
};

PaymentRow paymentRow(const SubscriptionItem& item);

} // namespace SubsModel
