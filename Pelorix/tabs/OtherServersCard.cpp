/*
 * Puts one grouped list into a scroll area under a title that stays in place, and replaces its
 * rows on request, each paired with its key.
 */
#include "tabs/OtherServersCard.h"

#include "tabs/ListRows.h"
#include "ui/CardTitle.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OtherServersCard::OtherServersCard(ViewEnv env, QWidget* parent) : Card(true, 22, parent)
{
    body()->addWidget(
        new CardTitle(u"square.stack.3d.up"_s, u"Другие серверы"_s, u"ЦП · ОЗУ · диск"_s));
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    list = new GroupedList(u"Серверов нет"_s);
    column->addWidget(list);
    // Takes the height the list leaves over, so a short list stays at the top.
    column->addStretch();
    body()->addWidget(new InnerScroll(env, inside), 1);
}

void OtherServersCard::setRows(const QStringList& keys, const QList<RowModel>& rows)
{
    list->setListRows(keyedRows(rows, keys));
}
