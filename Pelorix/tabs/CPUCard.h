#pragma once

#include "tabs/CPUCardModel.h"
#include "ui/Surfaces.h"

#include <QList>

class CardTitle;
class GroupedList;
class Label;
class Meter;
class Sparkline;

// The Mac's CPU load. The compact form (the narrow page) keeps the 1-minute meter and the
// history only.
class CPUCard : public Card {
public:
    explicit CPUCard(bool compact, QWidget* parent = nullptr);
    void setModel(const CPUCardModel& model);

private:
    CPUCardModel current;
    CardTitle* title;
    Label* waiting;
    QWidget* content;
    QList<Meter*> meters;
    Sparkline* history;
    GroupedList* top = nullptr;
};
