#pragma once

#include "tabs/CardParts.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <QList>

class GroupedList;

// The VPN targets as servers: probe from the Mac and the fleet's figures; the list scrolls.
class OtherServersCard : public Card {
public:
    explicit OtherServersCard(ViewEnv env, QWidget* parent = nullptr);
    // `keys` are the probes' identities, in the order of `rows`.
    void setRows(const QStringList& keys, const QList<RowModel>& rows);

private:
    GroupedList* list;
};
