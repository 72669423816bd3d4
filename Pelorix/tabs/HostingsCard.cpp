/*
 * Lists the hosting accounts, one block each, and keeps the blocks in step with the model.
 * setModel drops a model equal to the current one, syncs the blocks by account name, puts them in
 * order in the layout and then refreshes the walk. The walk reads its rows from the shown list, so
 * that list has to be up to date before the refresh.
 */
#include "tabs/HostingsCard.h"

#include "tabs/KeyedRows.h"
#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/FeedEmpty.h"
#include "ui/Label.h"
#include "ui/Meter.h"
#include "ui/RowWalk.h"
#include "ui/StatusDot.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One account on its tile, with 10 of space below it. A row of the card's list, read as the
// account with its plan, payment, sites and disk; its dot's level is told in words.
class HostingBlock : public QWidget, public Readable {
public:
    Reading reading() const override
    {
        // Only the name and the level are given here; plan, payment, detail and disk are child
        // widgets of the block.
        Reading r{QAccessible::ListItem, name->text()};
        r.level = dot->level();
        return r;
    }
    HostingBlock()
    {
        auto* outer = new QVBoxLayout(this);
        // This 10 is the whole gap between accounts, as the list's layout has no spacing. The
        // walk's ring takes 8 off at the bottom to end 2 below the tile, so the two numbers go
        // together.
        outer->setContentsMargins(0, 0, 0, 10);
        auto* tile = new Tile(16, 14);
        outer->addWidget(tile);
        tile->body()->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        dot = new StatusDot;
        name = new Label({}, ThemeFont::system(14, QFont::Bold));
        plan = new Chip;
        paid = new Label({}, ThemeFont::system(12, QFont::DemiBold));
        paid->setKeepWidth(true);
        header->addWidget(dot, 0, Qt::AlignVCenter);
        header->addWidget(name, 0, Qt::AlignVCenter);
        header->addWidget(plan, 0, Qt::AlignVCenter);
        header->addStretch(1);
        header->addWidget(paid, 0, Qt::AlignVCenter);
        tile->body()->addLayout(header);
        detail = new Label({}, ThemeFont::system(12), {ColorRole::muted});
        tile->body()->addWidget(detail);
        disk = new Meter;
        tile->body()->addWidget(disk);
    }

    void setModel(const HostingsCardModel::Block& b)
    {
        dot->setLevel(b.status);
        name->setText(b.name);
        plan->set(b.plan);
        // An account without a payment date hides the label; its text is cleared as well, so no
        // old date stays behind.
        paid->setVisible(b.paid.has_value());
        paid->setText(b.paid.value_or(QString()));
        paid->setTint({Palette::levelRole(b.paidLevel)});
        detail->setText(b.detail);
        disk->setModel(TabParts::meter(b.disk));
    }

private:
    StatusDot* dot;
    Label* name;
    Chip* plan;
    Label* paid;
    Label* detail;
    Meter* disk;
};

} // namespace

HostingsCard::HostingsCard(QWidget* parent) : Card(false, 22, parent)
{
    title = new CardTitle(u"building.columns"_s, u"Хостинги"_s, u"0"_s);
    body()->addWidget(title);
    empty = new FeedEmpty(u"аккаунты хостинга"_s, u"hostings"_s);
    body()->addWidget(empty);
    auto* list = new QWidget;
    blocks = new QVBoxLayout(list);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);
    body()->addWidget(list);
    // The ring goes round an account's tile, not the space below it.
    walk = new RowWalk(list, [this] { return shown; }, {{2, 2, 2, -8}, 18});
    current.trailing = u"-"_s; // so the first model is applied
    // Comes last because setModel uses the title, the note, the layout and the walk. With no
    // accounts the count is "0", which differs from the "-" above, and the note is shown.
    setModel(HostingsCardModel::build({}, {}));
}

void HostingsCard::setModel(const HostingsCardModel& model)
{
    if (model == current)
        return;
    current = model;
    title->setTrailing(model.trailing);
    empty->setVisible(model.blocks.isEmpty());
    QStringList keys;
    for (const auto& b : model.blocks)
        keys << b.name;
    // Blocks are made by key but filled by index, so each takes the model entry at its place.
    // Unique keys let two accounts of one name have a block each. The cast holds because the
    // factory here makes nothing but HostingBlock.
    shown = keyed.sync(
        uniqueKeys(keys), [](qsizetype) { return new HostingBlock; },
        [&](QWidget* w, qsizetype i) { static_cast<HostingBlock*>(w)->setModel(model.blocks[i]); });
    placeInOrder(blocks, shown);
    walk->refresh();
}
