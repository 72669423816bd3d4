#pragma once

#include "tabs/RoutersModel.h"
#include "ui/Draw.h"
#include "ui/Readable.h"
#include "tabs/TabParts.h"
#include "ui/ModelView.h"

// The routers that report to the VPS through their agent.
class RouterFleetCard : public TabParts::ListCard {
public:
    explicit RouterFleetCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const RoutersModel::Fleet& model);
};

// The devices the home router knows, online first.
class DevicesCard : public TabParts::ListCard {
public:
    explicit DevicesCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const RoutersModel::Devices& model);
};

// One device: kind icon, name over link and address, then signal and rate, or when it was
// last seen.
class DeviceRow : public ModelView<RoutersModel::Device>, public Readable {
public:
    Reading reading() const override;
    explicit DeviceRow(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {240, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<Draw::Piece> pieces() const;
};
