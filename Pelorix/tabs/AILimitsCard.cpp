/*
 * Shows the AI services' limits as a card with one block per service and one meter per limit
 * window. Data comes in through setLimits, which updates the count and the waiting text, then
 * matches blocks to services by key and lets each block do the same for its windows. One moment,
 * given by the caller, is passed down to every text, so all the lines of a refresh agree on the
 * time. The keyboard walk is refreshed last, from the list of blocks just laid out.
 */
#include "AILimitsCard.h"
#include "ui/Readable.h"

#include "tabs/AILimitsTexts.h"
#include "tabs/KeyedRows.h"
#include "ui/CardTitle.h"
#include "ui/Label.h"
#include "ui/Meter.h"
#include "ui/Palette.h"
#include "ui/RowWalk.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The widget is 13 high but paints only its top row, which leaves 12 of empty space between the
// line and the header below. Being decoration, it is hidden from screen readers.
class Separator : public QWidget {
public:
    Separator()
    {
        setFixedHeight(13);
        Readable::hideFromReaders(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1), Palette::hairline());
    }
};

// One service: separator (all but the first), header row, a meter per window. A row of the
// card's list, read as the service with its plan, source and windows.
class LimitBlock : public QWidget, public Readable {
public:
    // Takes the name from the label when asked, so it follows the latest call of set.
    Reading reading() const override { return {QAccessible::ListItem, name->text()}; }
    LimitBlock()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        separator = new Separator;
        column->addWidget(separator);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 8);
        header->setSpacing(8);
        name = new Label({}, ThemeFont::system(14, QFont::Bold));
        name->setKeepWidth(true);
        plan = new Label({}, ThemeFont::system(12), {ColorRole::muted});
        source = new Label({}, ThemeFont::system(11.5, QFont::Medium), {ColorRole::muted});
        source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(name, 0, Qt::AlignBottom);
        header->addWidget(plan, 0, Qt::AlignBottom);
        // The stretch takes up the spare width and so pushes the source to the right edge.
        header->addStretch(1);
        header->addWidget(source, 0, Qt::AlignBottom);
        column->addLayout(header);
        meters = new QVBoxLayout;
        meters->setSpacing(0);
        column->addLayout(meters);
    }

    void set(const AILimit& limit, bool first, const QDateTime& now)
    {
        // Set on every update, as a block's place can change: one that moves from second to first
        // must lose its line.
        separator->setVisible(!first);
        name->setText(limit.name);
        plan->setText(limit.plan);
        source->setText(AILimitsText::sourceLine(limit, now));
        QStringList labels;
        for (const LimitWindow& w : limit.windows)
            labels << w.label;
        // Labels may repeat between windows, while the keyed widgets need a distinct key for each.
        const QStringList keys = uniqueKeys(labels);
        const QList<QWidget*> shown = keyed.sync(
            keys, [](qsizetype) { return new Meter; },
            [&](QWidget* w, qsizetype i) {
                const LimitWindow& window = limit.windows[i];
                // The cast holds because the factory above creates nothing but Meters. A window
                // with no known use draws as 0, but its text is built from the window itself,
                // where the missing value can still be told from a true zero.
                static_cast<Meter*>(w)->setModel(Meter::build(window.label,
                                                              window.used.value_or(0),
                                                              AILimitsText::windowLine(window, now),
                                                              0.85));
            });
        placeInOrder(meters, shown);
    }

private:
    Separator* separator;
    Label* name;
    Label* plan;
    Label* source;
    QVBoxLayout* meters;
    KeyedWidgets keyed;
};

} // namespace

AILimitsCard::AILimitsCard(QWidget* parent) : Card(false, 22, parent)
{
    body()->setSpacing(0);
    title = new CardTitle(u"sparkles"_s, u"Лимиты ИИ"_s, AILimitsText::count(0));
    body()->addWidget(title);
    // Stands from construction until a non-empty list arrives, and returns if a later list is
    // empty.
    waiting = new Label(u"Читаю логи…"_s, ThemeFont::system(13), {ColorRole::muted});
    body()->addWidget(waiting);
    // The blocks are the rows of a list, ringed round their header and meters.
    auto* list = new QWidget;
    blocks = new QVBoxLayout(list);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);
    body()->addWidget(list);
    // The function reads the member at each call, so the walk sees the current blocks and not
    // those of construction time.
    walk = new RowWalk(list, [this] { return shown; }, {{8, 4, 8, -6}, 10});
}

void AILimitsCard::setLimits(const QList<AILimit>& limits, const QDateTime& now)
{
    title->setTrailing(AILimitsText::count(limits.size()));
    waiting->setVisible(limits.isEmpty());
    QStringList names;
    for (const AILimit& l : limits)
        names << l.name;
    const QStringList keys = uniqueKeys(names);
    shown = keyed.sync(
        keys, [](qsizetype) { return new LimitBlock; },
        [&](QWidget* w, qsizetype i) { static_cast<LimitBlock*>(w)->set(limits[i], i == 0, now); });
    placeInOrder(blocks, shown);
    // Must follow the assignment of shown, which the walk reads through its function; earlier it
    // would get the previous blocks.
    walk->refresh();
}
