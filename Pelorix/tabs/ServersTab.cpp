/*
 * Builds the servers page and refills its three cards from the Store. The constructor creates the
 * cards, then subscribes refresh both to a chosen set of Store fields and to the minute clock.
 * refresh rebuilds every card's model in full, whichever of the two called it.
 */
#include "tabs/ServersTab.h"
#include "tabs/KeyedRows.h"

#include "platform/MinuteClock.h"
#include "store/Store.h"
#include "tabs/HostingsCard.h"
#include "tabs/OtherServersCard.h"
#include "tabs/OtherServersCardModel.h"
#include "tabs/TabParts.h"
#include "tabs/VPSCard.h"
#include "ui/SplitColumns.h"

#include <QDateTime>
#include <QVBoxLayout>

ServersTab::ServersTab(Store& s, ViewEnv e, QWidget* parent) : QWidget(parent), store(s), env(e)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The cards must exist before anything can call refresh, which uses them unchecked. build() in
    // turn needs the layout set above, because it adds the page through layout().
    build();
    // These fields must cover what refresh reads from the Store; a new read there needs its field
    // here, or the page can show old data.
    TabParts::follow(
        store, this, [this] { refresh(); },
        Store::Fields(Store::Field::vps) | Store::Field::vpsError | Store::Field::vpsFetchedAt |
            Store::Field::sparks | Store::Field::extras | Store::Field::vpn | Store::Field::fleet |
            Store::Field::config);
    // The hosting words count days: they turn with the header's clock at midnight.
    connect(&MinuteClock::shared(), &MinuteClock::turned, this, [this] { refresh(); });
}

void ServersTab::build()
{
    vps = new VPSCard;
    hostings = new HostingsCard;
    others = new OtherServersCard(env);
    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(16);
    rightColumn->addWidget(hostings);
    rightColumn->addWidget(others, 1);

    // The left column scrolls as a whole: the VPS card is all it holds.
    auto* page = new SplitColumns(env.wide ? 0.5 : 0.52, vps, right, env);
    layout()->addWidget(page);
}

void ServersTab::refresh()
{
    // One time serves both dated cards, so they can't fall on different sides of midnight.
    const QDateTime now = store.now();
    // Null while no config is loaded, otherwise a pointer into the Store's own value.
    const AppConfig* config = store.config() ? &*store.config() : nullptr;
    vps->setModel(VPSCardModel::build(
        {store.vps(), store.vpsError(), store.vpsFetchedAt(), store.sparks(), config}, now));
    hostings->setModel(HostingsCardModel::build(store.extras().hostings, now));
    // Keys follow the order of the probes, and the rows beside them are built from the same list;
    // the two must stay aligned.
    QStringList keys;
    for (const ProbeResult& probe : store.vpn())
        keys << probe.id();
    others->setRows(keys, OtherServersCardModel::build(store.vpn(), store.fleet().nodes));
}
