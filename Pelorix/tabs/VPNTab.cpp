/*
 * Refills the whole VPN page from the Store whenever a field it follows changes. The constructor
 * lays out tiles, empty-state card and grid before subscribing, because the subscription runs the
 * first refresh at once. In refresh the probes are the leading list: each gets a card, and the
 * fleet's and the feed's facts are looked up for it by host.
 */
#include "tabs/VPNTab.h"
#include "tabs/KeyedRows.h"

#include "store/Store.h"
#include "tabs/TabParts.h"
#include "tabs/VPNNodeCard.h"
#include "tabs/VPNTabModel.h"
#include "ui/CardGrid.h"
#include "ui/Label.h"
#include "ui/ThemeFont.h"
#include "ui/TileRow.h"

#include <QDateTime>
#include <QVBoxLayout>

VPNTab::VPNTab(Store& s, ViewEnv e, QWidget* parent) : QWidget(parent), store(s), env(e)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(tiles.make());

    auto* card = new Card(false, 22);
    emptyText = new Label({}, ThemeFont::system(13), {ColorRole::muted});
    card->body()->addWidget(emptyText);
    emptyCard = card;
    column->addWidget(emptyCard);

    grid = new CardGrid(4, env);
    column->addWidget(grid, 1);
    column->addStretch(0);

    // These are the fields refresh reads from the Store. If it comes to read another, that field
    // must be added here, or its changes won't reach the page.
    TabParts::follow(
        store, this, [this] { refresh(); },
        Store::Fields(Store::Field::vpn) | Store::Field::extras | Store::Field::fleet |
            Store::Field::sparks | Store::Field::staleNodes | Store::Field::nodeFetchedAt |
            Store::Field::config);
}

void VPNTab::refresh()
{
    // An absent config is passed on as null, which both models treat as a case of its own.
    const AppConfig* config = store.config() ? &*store.config() : nullptr;
    const VPNTabModel model = VPNTabModel::build(store.vpn(), store.extras().vpnNodes, config);
    tiles.set(model.tiles);
    emptyCard->setVisible(model.empty.has_value());
    emptyText->setText(model.empty.value_or(QString()));
    grid->setVisible(!model.empty);
    // The grid has its stretch only while it shows; otherwise the trailing spacer takes the free
    // height and keeps the empty card up under the tiles.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(grid, model.empty ? 0 : 1);

    // Taken once, so the ages on all cards are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QList<ProbeResult>& probes = store.vpn();
    QStringList keys;
    for (const ProbeResult& probe : probes)
        keys << probe.id();
    const FleetSnapshot& fleet = store.fleet();
    const ModuleExtras& extras = store.extras();
    // The second callback captures local variables by reference, so it is valid only while refresh
    // is running.
    grid->setCells(
        uniqueKeys(keys), [](qsizetype) { return new VPNNodeCard; },
        [&](QWidget* w, qsizetype i) {
            const ProbeResult& probe = probes[i];
            // A host that is not found gives the end iterator, which becomes a null pointer below
            // and must not be dereferenced.
            const auto node = fleet.nodes.constFind(probe.host);
            const auto extra = extras.vpnNodes.constFind(probe.host);
            static_cast<VPNNodeCard*>(w)->setModel(VPNNodeCardModel::build(
                {probe, node == fleet.nodes.constEnd() ? nullptr : &*node,
                 extra == extras.vpnNodes.constEnd() ? nullptr : &*extra,
                 store.nodeStaleAge(probe.host, now), store.sparks(), config}));
        });
}
