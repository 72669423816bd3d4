#include "tabs/ServersTab.h"
#include "tabs/KeyedRows.h"

#include "store/Store.h"
#include "tabs/HostingsCard.h"
#include "tabs/OtherServersCard.h"
#include "tabs/OtherServersCardModel.h"
#include "tabs/VPSCard.h"
#include "ui/InnerScroll.h"
#include "ui/SplitColumns.h"

#include <QDateTime>
#include <QVBoxLayout>

ServersTab::ServersTab(Store& s, ViewEnv e, QWidget* parent) : QWidget(parent), store(s), env(e)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        if (fields & (Store::Field::vps | Store::Field::vpsError | Store::Field::vpsFetchedAt |
                      Store::Field::sparks | Store::Field::extras | Store::Field::vpn |
                      Store::Field::fleet | Store::Field::config))
            refresh();
    });
}

void ServersTab::build()
{
    vps = new VPSCard;
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(vps);
    leftColumn->addStretch(1);

    hostings = new HostingsCard;
    others = new OtherServersCard(env);
    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(16);
    rightColumn->addWidget(hostings);
    rightColumn->addWidget(others, 1);

    auto* page = new SplitColumns(env.wide ? 0.5 : 0.52, new InnerScroll(env, left), right);
    layout()->addWidget(page);
    refresh();
}

void ServersTab::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    const AppConfig* config = store.config() ? &*store.config() : nullptr;
    vps->setModel(VPSCardModel::build(
        {store.vps(), store.vpsError(), store.vpsFetchedAt(), store.sparks(), config}, now));
    hostings->setModel(HostingsCardModel::build(store.extras().hostings, now));
    QStringList keys;
    for (const ProbeResult& probe : store.vpn())
        keys << probe.id();
    others->setRows(keys, OtherServersCardModel::build(store.vpn(), store.fleet().nodes));
}
