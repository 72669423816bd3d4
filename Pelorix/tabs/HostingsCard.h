#pragma once

#include "tabs/HostingsCardModel.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"

class CardTitle;
class FeedEmpty;
class QVBoxLayout;
class RowWalk;

// The hosting accounts of the feed, one block each: status, plan, paid-up days, sites, disk.
class HostingsCard : public Card {
public:
    explicit HostingsCard(QWidget* parent = nullptr);
    void setModel(const HostingsCardModel& model);

private:
    HostingsCardModel current;
    CardTitle* title;
    FeedEmpty* empty;
    QVBoxLayout* blocks;
    KeyedWidgets keyed;
    QList<QWidget*> shown;
    RowWalk* walk;
};
