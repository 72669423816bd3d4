#pragma once

#include "ui/ViewEnv.h"

#include <QWidget>

class HostingsCard;
class OtherServersCard;
class Store;
class VPSCard;

// The servers: the VPS card at the left, the hosting accounts over the other servers at the
// right.
class ServersTab : public QWidget {
public:
    ServersTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    void refresh();

private:
    void build();

    Store& store;
    ViewEnv env;
    VPSCard* vps = nullptr;
    HostingsCard* hostings = nullptr;
    OtherServersCard* others = nullptr;
};
