#pragma once

#include "tabs/RoutersModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class DevicesCard;
class HomeNetworkCard;
class RouterFleetCard;

// The page of the routers tab: the home network and the agent routers at the left, the
// devices at the right.
class RoutersTab : public QWidget {
public:
    struct Model {
        RoutersModel::Home home;
        RoutersModel::Fleet fleet;
        RoutersModel::Devices devices;
    };

    explicit RoutersTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const Model& model);

private:
    HomeNetworkCard* home;
    RouterFleetCard* fleet;
    DevicesCard* devices;
};
