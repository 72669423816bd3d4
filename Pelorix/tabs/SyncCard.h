#pragma once

#include "tabs/SyncCardModel.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

class GroupedList;
class InnerScroll;

// Synchronised storages, backups and the attached volumes; it takes the whole height of its
// column and scrolls inside.
class SyncCard : public Card {
public:
    explicit SyncCard(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const SyncCardModel& model);

private:
    SyncCardModel current;
    bool built = false;
    InnerScroll* scroll;
    GroupedList* sync;
    GroupedList* backups;
    QWidget* volumesSection;
    GroupedList* volumes;
};
