#pragma once

#include "tabs/VPSCardModel.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"

#include <QList>

class CardTitle;
class Label;
class Meter;
class Sparkline;
class QGraphicsOpacityEffect;
class QGridLayout;
class RowWalk;

// The VPS: which server and how old its data is, the last error, resources, the day's
// history, logins and the systemd services. Its context menu opens an ssh login or copies the
// server's address; with the menu the card is a stop of the Tab chain that opens it by a key.
class VPSCard : public Card {
public:
    explicit VPSCard(QWidget* parent = nullptr);
    void setModel(const VPSCardModel& model);
    const VPSCardModel& model() const { return current; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showMenu(const QPoint& at, bool fromKeyboard);

    VPSCardModel current;
    CardTitle* title;
    QWidget* errorBox;
    Label* error;
    Label* connecting;
    QWidget* stats;
    QGraphicsOpacityEffect* dimming;
    QList<Meter*> meters;
    QList<Sparkline*> sparks;
    Label* logins;
    QWidget* services;
    QGridLayout* grid;
    KeyedWidgets rows;
    QList<QWidget*> serviceRows;
    RowWalk* walk;
};
