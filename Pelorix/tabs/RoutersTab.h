#pragma once

#include "tabs/RoutersModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class DevicesCard;
class HomeNetworkCard;
class RouterFleetCard;

// The page of the routers tab: the home network and the agent routers at the left, the
// devices at the right.
class Store;

class RoutersTab : public QWidget {
public:
    struct Model {
        RoutersModel::Home home;
        RoutersModel::Fleet fleet;
        RoutersModel::Devices devices;
    };

    // Follows the Store: the page rebuilds its model on every change, in place.
    RoutersTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit RoutersTab(ViewEnv env, QWidget* parent = nullptr);
    static Model build(const Store& store, const QDateTime& now);
    void setModel(const Model& model);
    const Model& model() const { return shown; }

private:
    Model shown;
    HomeNetworkCard* home;
    RouterFleetCard* fleet;
    DevicesCard* devices;
};
