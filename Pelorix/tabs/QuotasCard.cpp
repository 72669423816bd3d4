/*
 * Shows one meter per API quota, or an empty-feed message when there are none. setQuotas syncs the
 * keyed meters with the list, puts them into the column in that order and then refreshes the row
 * walk, which reads the same list of shown widgets through a callback.
 */
#include "QuotasCard.h"

#include "tabs/QuotasTexts.h"
#include "tabs/KeyedRows.h"
#include "ui/CardTitle.h"
#include "ui/FeedEmpty.h"
#include "ui/InnerScroll.h"
#include "ui/Meter.h"
#include "ui/RowWalk.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QuotasCard::QuotasCard(ViewEnv env, QWidget* parent) : Card(true, 22, parent)
{
    body()->setSpacing(0);
    body()->addWidget(new CardTitle(u"bolt"_s, u"Лимиты API и токенов"_s, QString()));
    empty = new FeedEmpty(u"баланс и лимиты API"_s, u"quotas"_s);
    body()->addWidget(empty);
    auto* column = new QWidget;
    meters = new QVBoxLayout(column);
    meters->setContentsMargins(0, 0, 0, 0);
    meters->setSpacing(0);
    // The ring of an entry goes round its label and bar, into the card's padding.
    walk = new RowWalk(column, [this] { return shown; }, {{8, 4, 8, -6}, 10});
    scroll = new InnerScroll(env, column);
    body()->addWidget(scroll, 1);
    body()->addStretch(0);
    // Starts in the empty state. This has to come last, since setQuotas uses the widgets and the
    // walk made above.
    setQuotas({}, QDateTime::currentDateTime());
}

void QuotasCard::setQuotas(const QList<APIQuota>& quotas, const QDateTime& now)
{
    empty->setVisible(quotas.isEmpty());
    scroll->setVisible(!quotas.isEmpty());
    QStringList names;
    for (const APIQuota& q : quotas)
        names << q.name;
    shown = keyed.sync(
        uniqueKeys(names), [](qsizetype) { return new Meter; },
        [&](QWidget* w, qsizetype i) {
            const APIQuota& q = quotas[i];
            static_cast<Meter*>(w)->setModel(
                Meter::build(q.name, q.ratio(), QuotasText::meterText(q, now), 0.85));
        });
    // The walk is refreshed only after the new meters are in place.
    placeInOrder(meters, shown);
    walk->refresh();
}
