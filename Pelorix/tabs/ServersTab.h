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
    void setEnv(ViewEnv env);
    void refresh();

private:
    void build();

    Store& store;
    ViewEnv env;
    QWidget* page = nullptr;
    VPSCard* vps = nullptr;
    HostingsCard* hostings = nullptr;
    OtherServersCard* others = nullptr;
};
