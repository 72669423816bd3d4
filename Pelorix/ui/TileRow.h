#pragma once

#include "ui/Surfaces.h"

class QHBoxLayout;

// The row of tiles that opens most tab pages: tiles side by side, 12 apart, on a card with 12
// of padding. Tiles that take the width offered (StatTile does) share it equally.
//
//     auto* row = new TileRow;
//     row->addTile(reachable);
//     row->addTile(ping);
class TileRow : public Card {
public:
    explicit TileRow(QWidget* parent = nullptr);
    void addTile(QWidget* tile);
    QHBoxLayout* tiles() const { return row; }

private:
    QHBoxLayout* row;
};
