#pragma once

#include "tabs/AgentsModel.h"
#include "ui/Surfaces.h"

class Bar;
class Label;
class LogLines;
class StatusPill;

// One agent: avatar, name, model and role, status; its task with progress and since when; the
// last lines of its log.
class AgentCard : public Card {
public:
    explicit AgentCard(QWidget* parent = nullptr);
    void setModel(const AgentsModel::Card& card);

private:
    class Head;
    Head* head;
    StatusPill* pill;
    Label* task;
    QWidget* progress;
    Bar* bar;
    Label* percent;
    Label* since;
    LogLines* log;
};
