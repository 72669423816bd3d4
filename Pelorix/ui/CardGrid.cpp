/*
 * Lays out keyed cards in equal columns inside a scroll. setCells() takes the current cards from
 * the keyed sync and setWide() switches the width mode; both end in place(), which gives each card
 * its row and column anew from its index in `shown`.
 */
#include "ui/CardGrid.h"

#include "ui/InnerScroll.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>

int CardGrid::columnCount(int columns, bool wide, qsizetype items)
{
    // Narrow, 3 columns become 3 / 2 = 1 and 4 become 2. The outer max gives 1 even for no items,
    // so place() can divide by the result.
    const int start = wide ? columns : (columns < 2 ? 1 : columns / 2);
    return int(std::max<qsizetype>(std::min<qsizetype>(start, items), 1));
}

CardGrid::CardGrid(int columns, const ViewEnv& env, QWidget* parent)
    : QWidget(parent), columns(columns), wide(env.wide), host(new QWidget),
      grid(new QGridLayout(host))
{
    grid->setContentsMargins(0, 0, 0, 2);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InnerScroll(env, host));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CardGrid::setWide(bool on)
{
    if (on == wide)
        return;
    wide = on;
    place();
}

void CardGrid::setCells(const QStringList& keys, const std::function<QWidget*(qsizetype)>& make,
                        const std::function<void(QWidget*, qsizetype)>& refresh)
{
    shown = keyed.sync(keys, make, refresh);
    place();
}

void CardGrid::place()
{
    for (QWidget* cell : shown)
        grid->removeWidget(cell);
    // QGridLayout keeps the stretch and minimum width of emptied columns: going from 3 to 1 would
    // leave two blank ones taking space.
    for (int c = 0; c < grid->columnCount(); ++c) {
        grid->setColumnStretch(c, 0);
        grid->setColumnMinimumWidth(c, 0);
    }
    placedColumns = columnCount(columns, wide, shown.size());
    for (int c = 0; c < placedColumns; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        grid->addWidget(shown[i], int(i / placedColumns), int(i % placedColumns), Qt::AlignTop);
        // A child added to a parent already on screen stays hidden until shown.
        shown[i]->show();
    }
}
