#pragma once

#include "tabs/DisksModel.h"
#include "ui/ViewEnv.h"

#include <QWidget>

class FoldersCard;
class VolumesCard;

// The page of the disks tab: volumes and server disks at the left, folders at the right.
class DisksTab : public QWidget {
public:
    struct Model {
        DisksModel::Volumes volumes;
        DisksModel::Folders folders;
    };

    explicit DisksTab(ViewEnv env, QWidget* parent = nullptr);
    void setModel(const Model& model);

private:
    VolumesCard* volumes;
    FoldersCard* folders;
};
