#pragma once

#include "config/APIQuota.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <QDateTime>

class FeedEmpty;
class InnerScroll;
class QVBoxLayout;
class RowWalk;

// Balances and limits of paid APIs, a meter per entry of the quotas feed.
class QuotasCard : public Card {
public:
    explicit QuotasCard(ViewEnv env, QWidget* parent = nullptr);
    void setQuotas(const QList<APIQuota>& quotas, const QDateTime& now);

private:
    FeedEmpty* empty;
    InnerScroll* scroll;
    QVBoxLayout* meters;
    KeyedWidgets keyed;
    QList<QWidget*> shown;
    RowWalk* walk;
};
