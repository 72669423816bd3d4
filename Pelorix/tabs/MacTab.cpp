/*
 * Builds a page of four cards once, in an arrangement chosen by env.wide, and from then on only
 * replaces their models. The constructor calls build() before it subscribes to the Store, so
 * refresh() finds every card pointer set. A change arrives as a mask of Store fields, and
 * refresh() rebuilds just the models that read one of them.
 */
#include "tabs/MacTab.h"

#include "store/Store.h"
#include "tabs/CPUCard.h"
#include "tabs/MacCard.h"
#include "tabs/SpecsCard.h"
#include "tabs/SyncCard.h"
#include "tabs/TabParts.h"
#include "ui/SplitColumns.h"

#include <QDateTime>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Cards one above the other, 16 apart, at their natural height unless one fills.
QWidget* stack(std::initializer_list<QWidget*> cards, bool endStretch)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (QWidget* card : cards) {
        // The cast gives null for a widget that is not a Card; it then gets stretch 0, like a Card
        // that does not fill.
        const auto* c = dynamic_cast<const Card*>(card);
        column->addWidget(card, c && c->fills() ? 1 : 0);
    }
    if (endStretch)
        column->addStretch(1);
    return box;
}

} // namespace

MacTab::MacTab(Store& s, ViewEnv e, QWidget* parent) : QWidget(parent), store(s), env(e)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    // The mask is the union of the fields refresh() tests. A field added to a test there belongs
    // here too.
    TabParts::follow(
        store, this, [this](Store::Fields changed) { refresh(changed); },
        Store::Fields(Store::Field::mac) | Store::Field::sparks | Store::Field::extras |
            Store::Field::localBackups | Store::Field::vps);
}

void MacTab::build()
{
    QWidget* page = nullptr;
    mac = new MacCard(env);
    specs = new SpecsCard;
    cpu = new CPUCard(!env.wide);
    sync = new SyncCard(env);
    if (env.wide) {
        auto* inner = new SplitColumns(0.5, stack({specs, cpu}, true), sync, env);
        page = new SplitColumns(0.4, mac, inner, env);
    } else {
        page = new SplitColumns(0.5, mac, stack({specs, cpu, sync}, false), env);
    }
    layout()->addWidget(page);
}

void MacTab::refresh(Store::Fields fields)
{
    using Field = Store::Field;
    const auto series = [&](const QString& key) { return store.sparks().value(key); };
    if (fields & (Field::mac | Field::sparks)) {
        mac->setModel(MacCardModel::build(store.mac(), series(u"mac.mem"_s)));
        cpu->setModel(CPUCardModel::build(store.mac(), series(u"mac.cpu"_s), !env.wide));
    }
    if (fields & Field::extras)
        specs->setModel(SpecsCardModel::build(store.extras().specs));
    // The sync model also reads the Mac state, so a change of `mac` alone rebuilds three cards and
    // leaves only the specifications as they were.
    if (fields & (Field::extras | Field::localBackups | Field::mac | Field::vps))
        sync->setModel(SyncCardModel::build(store.extras().sync, store.allBackups(), store.mac(),
                                            QDateTime::currentDateTime()));
}
