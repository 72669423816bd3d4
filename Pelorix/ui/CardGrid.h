#pragma once

#include "ui/Keyed.h"
#include "ui/ViewEnv.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class InnerScroll;

// Cards in equal columns, 16 apart, each at the top of its row; the grid scrolls inside the
// page when it is long. Wide: `columns`; narrow: half of them (at least 1); never more
// columns than cards.
//
//     auto* grid = new CardGrid(3, env);
//     grid->setCells(
//         units, [](qsizetype) { return new BotCard; },
//         [&](QWidget* w, qsizetype i) { static_cast<BotCard*>(w)->setModel(models[i]); });
//     grid->setWide(env.wide); // when the window changes between wide and narrow
class CardGrid : public QWidget {
public:
    static int columnCount(int columns, bool wide, qsizetype items);

    CardGrid(int columns, const ViewEnv& env, QWidget* parent = nullptr);
    void setWide(bool wide);
    void setCells(const QStringList& keys, const std::function<QWidget*(qsizetype)>& make,
                  const std::function<void(QWidget*, qsizetype)>& refresh);
    int shownColumns() const { return placedColumns; }
    const QList<QWidget*>& cells() const { return shown; }

private:
    void place();

    int columns;
    bool wide;
    QWidget* host;
    QGridLayout* grid;
    KeyedWidgets keyed;
    QList<QWidget*> shown;
    int placedColumns = 1;
};
