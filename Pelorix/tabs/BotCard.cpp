/*
 * Lays out one bot's card once and refills the same widgets for each model. The constructor stacks
 * the name and unit beside the state pill, then the activity row, then the log. setModel only
 * writes values into those widgets, so a card can be reused for new data without rebuilding its
 * layout.
 */
#include "tabs/BotCard.h"

#include "ui/Label.h"
#include "ui/LogLines.h"
#include "ui/StatusPill.h"
#include "ui/ThemeFont.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BotCard::BotCard(QWidget* parent)
    : Card(false, 22, parent), name(new Label({}, ThemeFont::display(15), {ColorRole::text})),
      unit(new Label({}, ThemeFont::monospaced(11.5), {ColorRole::muted})), pill(new StatusPill),
      activity(new Label({}, ThemeFont::system(12), {ColorRole::secondary})), log(new LogLines)
{
    name->setHeading(true);
    body()->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(name);
    names->addWidget(unit);
    head->addLayout(names, 1);
    head->addWidget(pill, 0, Qt::AlignTop);
    body()->addLayout(head);

    auto* row = new QHBoxLayout;
    row->addWidget(new Label(u"Активность"_s, ThemeFont::system(12), {ColorRole::muted}), 1);
    activity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    activity->setKeepWidth(true);
    row->addWidget(activity);
    body()->addLayout(row);
    body()->addWidget(log);
    // setModel fetches this effect back with a static_cast to set the opacity, so the card has to
    // keep an effect of this class.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
}

void BotCard::setModel(const BotsModel::Bot& bot, bool dim)
{
    name->setText(bot.name);
    unit->setText(bot.unit);
    pill->setModel(StatusPill::build(bot.pill, bot.pillLevel, true));
    activity->setText(bot.activity);
    log->setModel(LogLines::build(bot.log, 3));
    // Without lines the log is hidden, so it takes no room under the activity row.
    log->setVisible(!bot.log.isEmpty());
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(dim ? 0.7 : 1);
}
