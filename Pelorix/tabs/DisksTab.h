#pragma once

#include "tabs/DisksModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class FoldersCard;
class VolumesCard;

// The page of the disks tab: volumes and server disks at the left, folders at the right.
class Store;

class DisksTab : public QWidget {
public:
    struct Model {
        DisksModel::Volumes volumes;
        DisksModel::Folders folders;
    };

    // Follows the Store: the page rebuilds its model on every change, in place.
    DisksTab(Store& store, ViewEnv env, QWidget* parent = nullptr);
    // Shows what it is given; for pictures and tests.
    explicit DisksTab(ViewEnv env, QWidget* parent = nullptr);
    static Model build(const Store& store, const QDateTime& now);
    void setModel(const Model& model);

private:
    VolumesCard* volumes;
    FoldersCard* folders;
};
