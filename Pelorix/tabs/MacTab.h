#pragma once

#include "store/Store.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class CPUCard;
class MacCard;
class SpecsCard;
class SyncCard;

// The first tab: the Mac card beside the specifications, CPU and sync cards. Wide, the right
// part splits again into the specifications over the CPU card, and the sync card; narrow, the
// three stand in one column and the CPU card is compact.
class MacTab : public QWidget {
public:
    MacTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Rebuilds the models of the cards that show any of `fields` from the Store; the Store's
    // changes call it.
    void refresh(Store::Fields fields);

private:
    void build();

    Store& store;
    ViewEnv env;
    MacCard* mac = nullptr;
    SpecsCard* specs = nullptr;
    CPUCard* cpu = nullptr;
    SyncCard* sync = nullptr;
};
