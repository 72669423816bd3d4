#pragma once

#include "limits/AntigravityAccounts.h"

#include <QList>
#include <QString>

// What the Antigravity accounts card writes for each entry.
namespace AccountsText {

// Name, tier, "Активен в Antigravity", "Отключён", "Квота недоступна": those present, by " · ".
QString details(const AntigravityAccounts::Entry& entry);

struct ModelLine {
    QString name;    // display name, else the name
    QString percent; // "42%" or "—"
    QString reset;   // "Сброс: ..." or empty

    bool operator==(const ModelLine&) const = default;
};
QList<ModelLine> models(const AntigravityAccounts::Quota& quota);

// "Снимок: 15 дек. 2026, 21:30" in the default locale; empty without a time.
QString snapshot(const AntigravityAccounts::Quota& quota);

// The status after a list read: empty, "В Antigravity Tools нет аккаунтов." or the failure.
QString afterLoad(bool ok, qsizetype count);
// The status after a switch, whatever the reload before it said.
QString afterSwitch(bool ok, AntigravityAccounts::Client client);

} // namespace AccountsText
