/*
 * Turns hosting accounts into the blocks of their card, in the given order. The payment text
 * counts calendar days while its level counts full 24 hour periods, so the two can differ by a
 * day.
 */
#include "tabs/HostingsCardModel.h"

#include "common/Formatters.h"
#include "common/Text.h"

#include <cmath>

using namespace Qt::StringLiterals;
using CardText::gib;

qint64 HostingsCardModel::paidDays(const QDateTime& paidUntil, const QDateTime& now)
{
    // Rounds down, not toward zero: an hour past the date is -1, and 36 hours ahead is 1.
    return qint64(std::floor(double(now.msecsTo(paidUntil)) / 86'400'000.0));
}

QString HostingsCardModel::paidText(const QDateTime& paidUntil, const QDateTime& now)
{
    // Tested before the days, so a moment earlier today counts as passed, not as today.
    if (paidUntil < now)
        return u"срок оплаты прошёл"_s;
    // Local dates are compared: at 23:00, a date two hours ahead is already tomorrow, though
    // paidDays gives 0.
    const qint64 days = now.toLocalTime().date().daysTo(paidUntil.toLocalTime().date());
    if (days == 0)
        return u"оплачен до сегодня"_s;
    if (days == 1)
        return u"оплачен до завтра"_s;
    return u"оплачен ещё "_s + dueText(days);
}

Level HostingsCardModel::paidLevel(qint64 days)
{
    if (days < 4)
        return Level::bad;
    if (days < 8)
        return Level::warn;
    return Level::ok;
}

HostingsCardModel HostingsCardModel::build(const QList<HostingAccount>& hostings,
                                           const QDateTime& now)
{
    HostingsCardModel model;
    model.trailing = QString::number(hostings.size());
    for (const HostingAccount& h : hostings) {
        Block block;
        block.name = h.name;
        block.status = h.online ? Level::ok : Level::bad;
        block.plan = h.plan;
        if (h.paidUntil) {
            block.paid = paidText(*h.paidUntil, now);
            block.paidLevel = paidLevel(paidDays(*h.paidUntil, now));
        }
        block.detail = Text::dotJoined(
            {h.provider,
             QString::number(h.sites) + u' ' +
                 Text::plural(h.sites, u"сайт"_s, u"сайта"_s, u"сайтов"_s),
             h.cpuPercent ? u"ЦП "_s + CardText::wholePercent(*h.cpuPercent) + u"%"_s : QString()});
        block.disk = {h.name,
                      u"Диск"_s,
                      CardText::share(h.diskUsed, h.diskTotal),
                      gib(h.diskUsed, 1) + u" из "_s + gib(h.diskTotal, 1) + u" ГБ"_s,
                      0.9,
                      std::nullopt};
        model.blocks.append(block);
    }
    return model;
}
