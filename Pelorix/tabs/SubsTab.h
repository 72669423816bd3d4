#pragma once

#include "store/Store.h"
#include "ui/ViewEnv.h"

#include <QList>
#include <QWidget>

class AILimitsCard;
class AntigravityAccountsCard;
class PaymentsCard;
class QuotasCard;
class StatTile;

// The page of the "subs" tab: money leaving every month, the next payments, and the limits
// of the paid services. It only reads the Store.
class SubsTab : public QWidget {
public:
    SubsTab(Store& store, ViewEnv env, QWidget* parent = nullptr);

private:
    void refresh(Store::Fields fields);

    Store& store;
    QList<StatTile*> tiles;
    PaymentsCard* payments;
    AILimitsCard* limits;
    AntigravityAccountsCard* accounts;
    QuotasCard* quotas;
};
