/*
 * Lists scheduled scripts, each as a standard row with an optional warning text beneath. The card
 * passes its notice and scripts on to the shared list code, which makes and fills the row widgets.
 */
#include "tabs/ScriptsCard.h"

#include "tabs/KeyedRows.h"
#include "ui/GroupedList.h"
#include "ui/Label.h"
#include "ui/ListRow.h"
#include "ui/ThemeFont.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ScriptsCard::ScriptsCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"terminal"_s, u"Скрипты по расписанию"_s, nullptr, parent)
{
    list()->setEmptyText(u"Проверяю…"_s);
}

void ScriptsCard::setModel(const QList<BotsModel::Script>& scripts,
                           const std::optional<FeedNotice>& notice)
{
    setNotice(notice);
    TabParts::setRows<ScriptRow>(list(), scripts);
}

ScriptRow::ScriptRow(QWidget* parent)
    : QWidget(parent), row(new ListRow), detail(new Label({}, ThemeFont::system(11.5), {ColorRole::warn}))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(row);
    detail->setWrap(true);
    // The padding belongs to this box, so the box is what gets hidden, not the label inside it.
    detailBox = TabParts::padded(detail, {34, 0, 14, 9});
    column->addWidget(detailBox);
}

void ScriptRow::setModel(const BotsModel::Script& script)
{
    row->setModel(TabParts::row(script.row));
    // An absent detail clears the text and hides the box, so a reused row shows nothing of its
    // earlier script.
    detail->setText(script.detail.value_or(QString()));
    detailBox->setVisible(script.detail.has_value());
}

Readable::Reading ScriptRow::reading() const
{
    // Only the title is given here; the detail isn't part of this reading.
    return {QAccessible::ListItem, row->model().title};
}
