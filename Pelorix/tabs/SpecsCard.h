#pragma once

#include "tabs/SpecsCardModel.h"
#include "ui/Surfaces.h"

#include <QList>

class CardTitle;
class Label;
class StatTile;

// The Mac's fixed specifications: the chip, then memory, disk, cores and system as tiles.
class SpecsCard : public Card {
public:
    explicit SpecsCard(QWidget* parent = nullptr);
    void setModel(const SpecsCardModel& model);

private:
    SpecsCardModel current;
    CardTitle* title;
    Label* waiting;
    QWidget* content;
    Label* chip;
    QList<StatTile*> tiles;
};
