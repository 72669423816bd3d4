/*
 * Words everything the accounts card shows for an entry: a details line, one line per model, the
 * age of the quota data, and the status after a load or a switch. An empty result means there is
 * nothing to show, and the card relies on that to leave out or hide the matching label.
 */
#include "AccountsTexts.h"

#include "common/Text.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace AccountsText {

QString details(const AntigravityAccounts::Entry& entry)
{
    QStringList parts;
    if (entry.account.name)
        parts << *entry.account.name;
    if (entry.quota && entry.quota->subscriptionTier)
        parts << *entry.quota->subscriptionTier;
    // This depends on the classic client alone; the other clients add no mark here.
    if (entry.classicActive)
        parts << u"Активен в Antigravity"_s;
    // A missing flag counts as not disabled, just as a missing isForbidden counts as allowed.
    if (entry.account.disabled.value_or(false))
        parts << u"Отключён"_s;
    if (entry.quota && entry.quota->isForbidden.value_or(false))
        parts << u"Квота недоступна"_s;
    return Text::dotJoined(parts);
}

QList<ModelLine> models(const AntigravityAccounts::Quota& quota)
{
    QList<ModelLine> out;
    for (const AntigravityAccounts::Model& m : quota.models) {
        ModelLine line;
        line.name = m.displayName.value_or(m.name);
        line.percent = m.percentage ? QString::number(*m.percentage) + u'%' : u"—"_s;
        // The reset time is shown as the text it arrived as, without parsing. If absent or empty,
        // reset stays empty and the row adds no label for it.
        if (m.resetTime && !m.resetTime->isEmpty())
            line.reset = u"Сброс: "_s + *m.resetTime;
        out << line;
    }
    return out;
}

QString snapshot(const AntigravityAccounts::Quota& quota)
{
    if (!quota.lastUpdated)
        return QString();
    // Abbreviated date and short time, with the default locale's month names.
    return u"Снимок: "_s + QLocale().toString(quota.lastUpdated->toLocalTime(), u"d MMM yyyy, HH:mm"_s);
}

QString afterLoad(bool ok, qsizetype count)
{
    if (!ok)
        return u"Не удалось прочитать список Antigravity Tools."_s;
    // A good read with at least one account gives an empty status, which clears an earlier
    // message.
    return count == 0 ? u"В Antigravity Tools нет аккаунтов."_s : QString();
}

QString afterSwitch(bool ok, AntigravityAccounts::Client client)
{
    if (!ok)
        return u"Antigravity Tools не подтвердил переключение."_s;
    return u"Antigravity Tools подтвердил переключение · "_s + AntigravityAccounts::label(client);
}

} // namespace AccountsText
