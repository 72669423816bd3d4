/*
 * Builds the server card and switches it between a connecting line and a body of meters,
 * sparklines, logins and services, with an optional error line above. The fixed widgets are made
 * in the constructor, which ends by applying a default model so that visibility is settled before
 * any data comes. setModel ignores an equal model, and for any body but stats it stops once
 * visibility is set, leaving the hidden widgets as they were. The service rows are the only
 * widgets that come and go with the model.
 */
#include "tabs/VPSCard.h"
#include "tabs/KeyedRows.h"

#include "tabs/CardActions.h"
#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/Label.h"
#include "ui/RowWalk.h"
#include "ui/ListRow.h"
#include "ui/Meter.h"
#include "ui/Sparkline.h"
#include "ui/ThemeFont.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VPSCard::VPSCard(QWidget* parent) : Card(false, 22, parent)
{
    title = new CardTitle(u"server.rack"_s, u"Сервер"_s, {});
    body()->addWidget(title);
    error = new Label({}, ThemeFont::system(13, QFont::DemiBold), {ColorRole::bad});
    error->setWrap(true);
    // The 10 pixels below the error belong to the box, so hiding the box removes the gap together
    // with the text.
    errorBox = TabParts::padded(error, {0, 0, 0, 10});
    body()->addWidget(errorBox);
    connecting = new Label(u"Подключаюсь по SSH…"_s, ThemeFont::system(13), {ColorRole::muted});
    body()->addWidget(connecting);

    stats = new QWidget;
    auto* column = new QVBoxLayout(stats);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // All four are made before any is placed, because the sparklines go between the second and the
    // third. Their index still follows the order of the model's meters.
    for (int i = 0; i < 4; ++i)
        meters << new Meter;
    column->addWidget(meters[0]);
    column->addWidget(meters[1]);
    auto* history = new QHBoxLayout;
    history->setSpacing(18);
    history->setContentsMargins(0, 0, 0, 14);
    for (int i = 0; i < 2; ++i) {
        sparks << new Sparkline;
        history->addWidget(sparks.last(), 1, Qt::AlignTop);
    }
    column->addLayout(history);
    column->addWidget(meters[2]);
    column->addWidget(meters[3]);
    logins = new Label({}, ThemeFont::system(12), {ColorRole::muted});
    logins->setWrap(true);
    column->addWidget(logins);
    column->addSpacing(14);
    services = new Tile(16, 0);
    grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    static_cast<Tile*>(services)->body()->addLayout(grid);
    // The services are a list in two columns: the arrows step through them row by row.
    walk = new RowWalk(services, [this] { return serviceRows; });
    column->addWidget(services);
    // The effect covers the whole stats body, services included, while the title and the error
    // line stay at full strength.
    dimming = new QGraphicsOpacityEffect(stats);
    dimming->setOpacity(1);
    stats->setGraphicsEffect(dimming);
    body()->addWidget(stats);

    current.body = VPSCardModel::Body::stats; // differs from the first model, so it is applied
    // Goes through the normal path, so the starting state follows the same rules as later ones.
    setModel(VPSCardModel());
}

void VPSCard::setModel(const VPSCardModel& model)
{
    if (model == current)
        return;
    current = model;
    title->set(u"server.rack"_s, model.title, model.trailing);
    // The key callback passes only a position; the login, key and address are read from the stored
    // model when the menu opens.
    CardActions::reachMenuByKeys(this, model.menu, model.title,
                                 [this](const QPoint& at) { showMenu(at, true); });
    errorBox->setVisible(model.error.has_value());
    error->setText(model.error.value_or(QString()));
    connecting->setVisible(model.body == VPSCardModel::Body::connecting);
    stats->setVisible(model.body == VPSCardModel::Body::stats);
    // The body's widgets keep old content while hidden. The next stats model differs from the
    // stored one at least in its body, so it gets past the equality check and is applied in full.
    if (model.body != VPSCardModel::Body::stats)
        return;
    dimming->setOpacity(model.dim ? 0.45 : 1);
    // At full opacity the effect is switched off, so the body is drawn directly instead of through
    // it.
    dimming->setEnabled(model.dim);
    // Bounded by both lists, so a model with fewer meters than widgets is never read past its end.
    for (qsizetype i = 0; i < meters.size() && i < model.meters.size(); ++i) {
        meters[i]->setModel(TabParts::meter(model.meters[i]));
    }
    for (qsizetype i = 0; i < sparks.size() && i < model.sparks.size(); ++i) {
        const SparkModel& s = model.sparks[i];
        sparks[i]->setModel({s.label, s.values, s.minSpan, s.unit});
    }
    logins->setText(model.logins);

    // Two columns, row by row, kept by unit.
    QStringList keys;
    for (const RowModel& r : model.services)
        keys << r.title;
    // Services are identified by title, and uniqueKeys keeps two with the same title apart. The
    // result is stored in a member because the row walk reads it through its callback.
    serviceRows = rows.sync(
        uniqueKeys(keys), [](qsizetype) { return new ListRow; },
        [&](QWidget* w, qsizetype i) {
            static_cast<ListRow*>(w)->setModel(TabParts::row(model.services[i]));
        });
    for (qsizetype i = 0; i < serviceRows.size(); ++i)
        grid->addWidget(serviceRows[i], int(i / 2), int(i % 2));
    // Equal stretch keeps both columns the same share of the width, even when a lone last row
    // leaves one cell empty.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    services->setVisible(!serviceRows.isEmpty());
    // Comes after serviceRows is replaced, so the walk sees the current rows.
    walk->refresh();
}

void VPSCard::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

// Mouse and keyboard requests both end here; the address passed last comes from the stored model,
// like the login and the key.
void VPSCard::showMenu(const QPoint& at, bool fromKeyboard)
{
    CardActions::showSSHMenu(this, at, fromKeyboard, current.menu, current.sshTarget,
                             current.sshKey, current.address);
}

