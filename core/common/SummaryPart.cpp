/*
 * Builds the status line in one pass that collects the phrases of all non-empty groups and, apart
 * from them, the failing ones.
 */
#include "common/SummaryPart.h"

#include <QStringList>

using namespace Qt::StringLiterals;

std::optional<QString> SummaryPart::line(const QList<SummaryPart>& parts)
{
    QStringList failing;
    QStringList wholes;
    for (const SummaryPart& part : parts) {
        // Skipped groups enter neither list, so an empty `wholes` means that nothing was counted.
        if (part.total <= 0)
            continue;
        wholes.append(part.whole);
        if (part.ok < part.total)
            failing.append(part.name + u' ' + QString::number(part.ok) + u" из "_s +
                           QString::number(part.total));
    }
    if (wholes.isEmpty())
        return std::nullopt;
    if (!failing.isEmpty())
        return u"Не в порядке: "_s + failing.join(u", "_s);
    return wholes.join(u", "_s) + u": всё в порядке"_s;
}
