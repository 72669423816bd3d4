#pragma once

#include "tabs/VPNNodeCardModel.h"
#include "ui/Surfaces.h"

#include <QList>

class Chip;
class VPNPingRow;
class Label;
class Meter;
class Sparkline;
class StatusPill;
class QGraphicsOpacityEffect;
class QHBoxLayout;

// One VPN node: its probe, ping history, the fleet's load figures and the feed's protocols.
// Its context menu opens an ssh login or copies the host; with the menu the card is a stop of
// the Tab chain that opens it by a key.
class VPNNodeCard : public Card {
public:
    explicit VPNNodeCard(QWidget* parent = nullptr);
    void setModel(const VPNNodeCardModel& model);
    const VPNNodeCardModel& model() const { return current; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showMenu(const QPoint& at, bool fromKeyboard);

    VPNNodeCardModel current;
    Label* name;
    Label* place;
    StatusPill* pill;
    VPNPingRow* ping;
    Sparkline* history;
    QWidget* node;
    QWidget* meterBox;
    QGraphicsOpacityEffect* dimming;
    QList<Meter*> meters;
    Label* missing;
    Label* stale;
    QHBoxLayout* protocolRow;
    QList<Chip*> chips;
    Label* traffic;
};
