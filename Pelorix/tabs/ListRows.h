#pragma once

#include "tabs/TabModels.h"
#include "ui/ListRow.h"

#include <QList>
#include <QStringList>

#include <utility>

// List rows with the identities a GroupedList keeps them by: `keys` in the order of `rows`,
// a repeated key made unique, so a new sample updates the rows in place.
QList<std::pair<QString, ListRow::Model>> keyedRows(const QList<RowModel>& rows,
                                                    const QStringList& keys);
