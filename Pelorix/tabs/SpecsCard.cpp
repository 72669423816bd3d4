/*
 * Shows either a waiting line or the chip name over a grid of four tiles. The constructor builds
 * both parts once with the tiles hidden, and setModel then switches between them and refills the
 * texts.
 */
#include "tabs/SpecsCard.h"

#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/Label.h"
#include "ui/StatTile.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SpecsCard::SpecsCard(QWidget* parent) : Card(false, 22, parent)
{
    title = new CardTitle(u"cpu"_s, u"Характеристики"_s, {});
    body()->addWidget(title);
    waiting = new Label(u"Читаю характеристики…"_s, ThemeFont::system(13), {ColorRole::muted});
    body()->addWidget(waiting);

    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chip = new Label({}, ThemeFont::display(30));
    column->addWidget(chip);
    column->addSpacing(14);
    for (int row = 0; row < 2; ++row) {
        if (row)
            column->addSpacing(10);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        for (int i = 0; i < 2; ++i) {
            // Filled row by row, so index 2 is the left tile of the second row; setModel matches
            // model.tiles by this index.
            tiles << new StatTile;
            line->addWidget(tiles.last(), 1);
        }
        column->addLayout(line);
    }
    body()->addWidget(content);
    content->hide();
}

void SpecsCard::setModel(const SpecsCardModel& model)
{
    // An equal model changes nothing. This holds for the first call too: the constructor leaves
    // the card as the default model, which is waiting, describes it.
    if (model == current)
        return;
    current = model;
    title->setTrailing(model.trailing);
    waiting->setVisible(model.waiting);
    content->setVisible(!model.waiting);
    chip->setText(model.chip);
    for (qsizetype i = 0; i < tiles.size() && i < model.tiles.size(); ++i) {
        tiles[i]->setModel(TabParts::tile(model.tiles[i]));
    }
}
