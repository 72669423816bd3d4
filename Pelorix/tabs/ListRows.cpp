/*
 * Pairs each row with its key made unique, by position, and stops at the shorter list, so a
 * surplus row or key is dropped.
 */
#include "tabs/ListRows.h"

#include "tabs/KeyedRows.h"
#include "tabs/TabParts.h"

QList<std::pair<QString, ListRow::Model>> keyedRows(const QList<RowModel>& rows,
                                                    const QStringList& keys)
{
    const QStringList unique = uniqueKeys(keys);
    QList<std::pair<QString, ListRow::Model>> out;
    for (qsizetype i = 0; i < rows.size() && i < unique.size(); ++i)
        out.append({unique[i], TabParts::row(rows[i])});
    return out;
}
