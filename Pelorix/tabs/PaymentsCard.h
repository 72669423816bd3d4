#pragma once

#include "collectors/Subscriptions.h"
#include "tabs/SubsTexts.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

class GroupedList;

// The payments: every subscription with its date badge, due text and the share of its period
// that has run. Rows due in 7 days or less are highlighted.
class PaymentsCard : public Card {
public:
    explicit PaymentsCard(ViewEnv env, QWidget* parent = nullptr);
    void setSubs(const QList<SubscriptionItem>& subs);

private:
    GroupedList* list;
};
