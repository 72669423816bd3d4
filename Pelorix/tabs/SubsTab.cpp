/*
 * Lays out the tab and passes data from the Store to its tiles and cards. The constructor builds
 * the widgets and subscribes refresh, which gets the set of changed fields and updates the cards
 * that depend on them. The accounts card stands apart: it is given a reader function of its own,
 * and refresh does not touch it.
 */
#include "SubsTab.h"

#include "tabs/AILimitsCard.h"
#include "tabs/AntigravityAccountsCard.h"
#include "tabs/PaymentsCard.h"
#include "tabs/QuotasCard.h"
#include "tabs/SubsTexts.h"
#include "tabs/TabParts.h"
#include "ui/SplitColumns.h"
#include "ui/StatTile.h"
#include "ui/TileRow.h"

#include <QVBoxLayout>

using Field = Store::Field;

SubsTab::SubsTab(Store& store, ViewEnv env, QWidget* parent) : QWidget(parent), store(store)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    auto* row = new TileRow;
    for (int i = 0; i < 4; ++i) {
        tiles << new StatTile;
        row->addTile(tiles.last());
    }
    page->addWidget(row);

    payments = new PaymentsCard(env);
    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    limits = new AILimitsCard;
    // The demonstration reads nothing of the account tool's own: its list is empty.
    AntigravityAccountsCard::Reader read = &AntigravityAccounts::read;
    if (store.isDemo())
        read = [] { return AntigravityAccountsCard::Reader::result_type(); };
    accounts = new AntigravityAccountsCard(nullptr, std::move(read));
    quotas = new QuotasCard(env);
    column->addWidget(limits);
    column->addWidget(accounts);
    column->addWidget(quotas, 1);
    page->addWidget(new SplitColumns(0.5, payments, right, env), 1);

    // refresh reads these three fields and no others; a field it comes to use must be added here,
    // or its changes will not arrive.
    TabParts::follow(
        store, this, [this](Store::Fields changed) { refresh(changed); },
        Store::Fields(Field::subs) | Field::extras | Field::ai);
}

void SubsTab::refresh(Store::Fields fields)
{
    // Taken once, so limits and quotas count from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // The tiles mix subs and quotas, so they are rebuilt whichever field changed; they are matched
    // by position.
    const QList<SubsModel::Tile> models = SubsModel::tiles(store.subs(), store.extras().quotas);
    for (qsizetype i = 0; i < tiles.size() && i < models.size(); ++i) {
        const SubsModel::Tile& t = models[i];
        tiles[i]->setModel(StatTile::build(t.title, t.value, t.sub, t.level, t.icon));
    }
    if (fields & Field::subs)
        payments->setSubs(store.subs());
    if (fields & Field::ai)
        limits->setLimits(store.ai(), now);
    if (fields & Field::extras)
        quotas->setQuotas(store.extras().quotas, now);
}
