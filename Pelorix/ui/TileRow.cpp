#include "ui/TileRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TileRow::TileRow(QWidget* parent) : Card(false, 12, parent), row(new QHBoxLayout)
{
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // No alignment of the row: an aligned layout is never given more than its one-line height,
    // and a figure that took a second line needs it; the tiles stand as high as the row.
    body()->addLayout(row);
}

void TileRow::addTile(QWidget* tile)
{
    row->addWidget(tile, 1);
}
