#include "ui/TileRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TileRow::TileRow(QWidget* parent) : Card(false, 12, parent), row(new QHBoxLayout)
{
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignVCenter);
    body()->addLayout(row);
}

void TileRow::addTile(QWidget* tile)
{
    row->addWidget(tile, 1);
}
