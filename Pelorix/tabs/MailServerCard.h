#pragma once

#include "tabs/MailModel.h"
#include "ui/Surfaces.h"

class CardTitle;
class Label;
class QGridLayout;
class StatTile;

// The mail server as the VPS sees it: host, certificate, and a tile per port.
class MailServerCard : public Card {
public:
    explicit MailServerCard(QWidget* parent = nullptr);
    void setModel(const MailModel::Server& model);

private:
    class HostRow;
    CardTitle* title;
    Label* notice;
    HostRow* host;
    QWidget* ports;
    QGridLayout* grid;
    QList<StatTile*> tiles;
};
