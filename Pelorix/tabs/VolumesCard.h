#pragma once

#include "tabs/DisksModel.h"
#include "ui/Readable.h"
#include "ui/Keyed.h"
#include "ui/ModelView.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

class Bar;
class QVBoxLayout;

// The volumes of this machine as tiles, then the disks of the servers as meters.
class VolumesCard : public Card {
public:
    explicit VolumesCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const DisksModel::Volumes& model);

private:
    QVBoxLayout* volumes;
    QVBoxLayout* servers;
    KeyedWidgets volumeTiles;
    KeyedWidgets meters;
};

// One volume: its label and free gigabytes, the used bar, the used figures.
class VolumeTile : public ModelView<DisksModel::Volume>, public Readable {
public:
    Reading reading() const override;
    explicit VolumeTile(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Bar* bar;
};
