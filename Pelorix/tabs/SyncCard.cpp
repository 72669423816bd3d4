/*
 * Shows storages, backups and attached volumes as three lists in one scrolling column. setModel
 * compares the model with the last one, then gives each list its rows together with keys made from
 * their titles or paths. The storage rows have a widget of their own here because they carry a
 * progress bar; the other two lists take plain row models.
 */
#include "tabs/SyncCard.h"
#include "tabs/KeyedRows.h"

#include "tabs/ListRows.h"
#include "tabs/TabParts.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/ListRow.h"
#include "ui/Readable.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A storage row, with its progress bar while it syncs: a row of the list, named as its
// drawing is.
class SyncRowWidget : public QWidget, public Readable {
public:
    Reading reading() const override { return {QAccessible::ListItem, row->model().title}; }
    SyncRowWidget()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        row = new ListRow;
        column->addWidget(row);
        progress = new Bar(5);
        padded = new QVBoxLayout;
        padded->setContentsMargins(14, 0, 14, 10);
        padded->addWidget(progress);
        column->addLayout(padded);
    }

    // Can be called again on the same widget, so each part is set both ways: without progress the
    // bar is hidden and its 10 of padding dropped, and drawing starts afresh, so an old muted tint
    // does not linger.
    void setModel(const SyncCardModel::SyncRow& model)
    {
        ListRow::Model drawing = TabParts::row(model.row);
        if (model.muted)
            drawing.valueTint = Tint{ColorRole::muted};
        row->setModel(drawing);
        progress->setVisible(model.progress.has_value());
        if (model.progress)
            progress->set(*model.progress, Level::ok);
        padded->setContentsMargins(14, 0, 14, model.progress ? 10 : 0);
    }

private:
    ListRow* row;
    Bar* progress;
    QVBoxLayout* padded;
};

// A titled section 22 below what stands above it.
QWidget* section(const QString& icon, const QString& text, QWidget* list)
{
    // The box holds title and list, so hiding it hides both; the caller keeps its own pointer to
    // the list to fill it.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 22, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CardTitle(icon, text, {}));
    column->addWidget(list);
    return box;
}

} // namespace

SyncCard::SyncCard(ViewEnv env, QWidget* parent) : Card(true, 22, parent)
{
    body()->addWidget(new CardTitle(u"icloud"_s, u"iCloud и синхронизация"_s, {}));
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    sync = new GroupedList(u"Проверяю iCloud…"_s);
    column->addWidget(sync);
    backups = new GroupedList(u"Проверяю…"_s);
    column->addWidget(section(u"clock.arrow.circlepath"_s, u"Бэкапы и копии дисков"_s, backups));
    volumes = new GroupedList(u"Проверяю…"_s);
    volumesSection =
        section(u"externaldrive.connected.to.line.below"_s, u"Подключённые диски"_s, volumes);
    column->addWidget(volumesSection);
    column->addStretch();
    scroll = new InnerScroll(env, inside);
    body()->addWidget(scroll, 1);
    // Fills the lists from the empty default model, which also hides the volumes section.
    setModel(current);
}

void SyncCard::setModel(const SyncCardModel& model)
{
    // Every Mac sample builds the model again; the same one lays out and repaints nothing.
    if (built && model == current)
        return;
    // Without built, the constructor's call would return early, as the model it passes is current
    // itself.
    built = true;
    current = model;
    QStringList keys;
    for (const auto& row : model.sync)
        keys << row.row.title;
    // The two lambdas belong together: the cast holds because the first makes nothing but
    // SyncRowWidget. The second refers to model, so it is valid only during this call.
    sync->setRows(
        uniqueKeys(keys), [](qsizetype) { return new SyncRowWidget; },
        [&](QWidget* w, qsizetype i) { static_cast<SyncRowWidget*>(w)->setModel(model.sync[i]); });
    keys.clear();
    for (const auto& row : model.backups)
        keys << row.title;
    backups->setListRows(keyedRows(model.backups, keys));
    keys.clear();
    // Keyed by the path, which SyncCardModel puts in the subtitle, as two volumes may carry the
    // same name.
    for (const auto& row : model.volumes)
        keys << row.subtitle.value_or(row.title);
    volumes->setListRows(keyedRows(model.volumes, keys));
    volumesSection->setVisible(model.showVolumes);
}
