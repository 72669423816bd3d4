#pragma once

#include "tabs/BotsModel.h"
#include "ui/Surfaces.h"

class Label;
class LogLines;
class StatusPill;

// One bot service or container: name and unit, online state, last activity and its journal.
class BotCard : public Card {
public:
    explicit BotCard(QWidget* parent = nullptr);
    void setModel(const BotsModel::Bot& bot, bool dim);

private:
    Label* name;
    Label* unit;
    StatusPill* pill;
    Label* activity;
    LogLines* log;
};
