/*
 * Shows the processor load from a ready model. The constructor creates either the compact or the
 * full set of widgets, and that choice is final; setModel then switches between the waiting text
 * and the content and fills whatever widgets exist.
 */
#include "tabs/CPUCard.h"

#include "tabs/ListRows.h"
#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/GroupedList.h"
#include "ui/Label.h"
#include "ui/Meter.h"
#include "ui/Sparkline.h"
#include "ui/ThemeFont.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CPUCard::CPUCard(bool compact, QWidget* parent) : Card(false, 22, parent)
{
    // A default model with this flag describes what the constructor leaves on screen: waiting text
    // shown, content hidden. A first model that is still waiting therefore compares equal in
    // setModel and is skipped.
    current.compact = compact;
    title = new CardTitle(u"gauge.with.dots.needle.50percent"_s, u"Нагрузка ЦП"_s, {});
    body()->addWidget(title);
    waiting = new Label(u"Собираю данные…"_s, ThemeFont::system(13), {ColorRole::muted});
    body()->addWidget(waiting);

    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < (compact ? 1 : 2); ++i) {
        meters << new Meter;
        column->addWidget(meters.last());
    }
    history = new Sparkline;
    column->addWidget(history);
    if (!compact) {
        column->addSpacing(14);
        top = new GroupedList(u"Проверяю…"_s);
        column->addWidget(top);
    }
    body()->addWidget(content);
    content->hide();
}

void CPUCard::setModel(const CPUCardModel& model)
{
    if (model == current)
        return;
    current = model;
    title->setTrailing(model.trailing);
    waiting->setVisible(model.waiting);
    content->setVisible(!model.waiting);
    // Bounded by both lists, because a waiting model carries no meters and a compact card has a
    // single one. Meters without a matching entry keep their old values.
    for (qsizetype i = 0; i < meters.size() && i < model.meters.size(); ++i) {
        const MeterModel& m = model.meters[i];
        meters[i]->setModel(TabParts::meter(m));
    }
    history->setModel(
        {model.history.label, model.history.values, model.history.minSpan, model.history.unit});
    // Null in the compact form, which never creates the list. Elsewhere the keys are positions,
    // "0" to "4" for five applications.
    if (top) {
        // By place, not by name: the processes trade places almost every sample, and a row
        // that stays put only repaints when its text changes.
        QStringList keys;
        for (qsizetype i = 0; i < model.top.size(); ++i)
            keys << QString::number(i);
        // Each application's memory and load, named as the Mac card's list heads them.
        QList<std::pair<QString, ListRow::Model>> rows = keyedRows(model.top, keys);
        for (auto& [key, row] : rows) {
            row.subtitleColumn = u"ОЗУ"_s;
            row.valueColumn = u"ЦП"_s;
        }
        top->setListRows(rows);
    }
}
