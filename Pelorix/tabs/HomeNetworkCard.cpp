/*
 * Shows the home router with its state, uplink and three tiles, or a note in their place when the
 * feed gave nothing. The constructor builds the content once; setModel only refills it and
 * switches between content and note by the model's notice.
 */
#include "tabs/HomeNetworkCard.h"

#include "ui/CardTitle.h"
#include "ui/FeedEmpty.h"
#include "ui/Label.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HomeNetworkCard::HomeNetworkCard(QWidget* parent)
    : Card(false, 22, parent), title(new CardTitle(u"house"_s, u"Домашняя сеть"_s, {})),
      content(new QWidget), router(new Label({}, ThemeFont::display(20), {ColorRole::text})),
      pill(new StatusPill), uplink(new Label({}, ThemeFont::system(12), {ColorRole::muted}))
{
    body()->addWidget(title);
    body()->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 4);
    head->addWidget(router, 1);
    head->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(uplink);
    column->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        tiles.append(new StatTile);
        row->addWidget(tiles.last(), 1);
    }
    column->addLayout(row);
}

void HomeNetworkCard::setModel(const RoutersModel::Home& model)
{
    title->setTrailing(model.trailing);
    // The note is built at the first notice and from then on only shown or hidden, so a card that
    // never gets one never creates it.
    if (model.notice && !empty) {
        empty = new FeedEmpty(model.notice->what, model.notice->feed);
        body()->addWidget(empty);
    }
    if (empty)
        empty->setVisible(model.notice.has_value());
    content->setVisible(!model.notice);
    router->setText(model.router);
    pill->setModel(StatusPill::build(model.pill, model.pillLevel, true));
    uplink->setText(model.uplink);
    // Stops at the shorter of the two lists, so missing tiles in the model leave the old ones
    // untouched.
    for (qsizetype i = 0; i < tiles.size() && i < model.tiles.size(); ++i)
        tiles[i]->setModel(TabParts::tile(model.tiles[i]));
}
