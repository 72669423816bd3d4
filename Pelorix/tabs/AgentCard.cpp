/*
 * Lays out one agent's card from top to bottom: the head with its status pill, a block with the
 * task, progress and start time, then the log. The constructor builds all widgets once, and
 * setModel only refills them, so a card can be updated repeatedly or handed another agent. The
 * head paints itself and describes itself to screen readers, so its painting and reading code must
 * agree on where the text lies.
 */
#include "tabs/AgentCard.h"
#include "ui/Readable.h"

#include "tabs/TabParts.h"
#include "ui/Bar.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/LogLines.h"
#include "ui/StatusPill.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Shared by the size hints, the painting and the reading; a change here moves all three together.
constexpr double avatar = 40, gap = 12;

QFont nameFont()
{
    return ThemeFont::display(15);
}

QFont sublineFont()
{
    return ThemeFont::system(11.5);
}

} // namespace

// The avatar and the two lines beside it.
class AgentCard::Head : public QWidget, public Readable {
public:
    // The avatar is the name's picture; the name and its line are read.
    // The subline where it is drawn under the name.
    Reading reading() const override
    {
        // This repeats the geometry of paintEvent. Change both together, or the subline will be
        // reported somewhere other than where it is drawn.
        const double left = avatar + gap, room = std::max(width() - left, 0.0);
        const double nameHeight = Draw::lineHeight(nameFont()), subHeight = Draw::lineHeight(sublineFont());
        // The two lines and the 2 between them are centred as one block: for line heights 18 and
        // 14 in a height of 40, top is (40 - 18 - 2 - 14) / 2 = 3.
        const double top = (height() - nameHeight - 2 - subHeight) / 2;
        return {QAccessible::Heading,
                model.name,
                {{model.subline, Draw::placed(QRectF(left, top + nameHeight + 2, room, subHeight),
                                              model.subline, sublineFont())}}};
    }
    Head() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    void set(const AgentsModel::Card& card)
    {
        model = card;
        // A repaint is enough, because the size hints are constant and do not depend on the model.
        update();
    }
    QSize sizeHint() const override { return {200, int(avatar)}; }
    // The avatar, the gap and 40 for text give a minimum width of 92; narrower text room is held
    // at zero by the painting code.
    QSize minimumSizeHint() const override { return {int(avatar + gap + 40), int(avatar)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, (height() - avatar) / 2, avatar, avatar);
        const QColor c = Palette::color(model.color);
        p.setPen(Qt::NoPen);
        // The disc is filled first without a pen, then the ring is stroked without a brush, so the
        // translucent fill is not laid down twice.
        p.setBrush(Palette::withOpacity(c, model.lit ? 0.16 : 0.08));
        p.drawEllipse(circle);
        const double ring = model.lit ? 1.5 : 1;
        p.setPen(QPen(Palette::withOpacity(c, 0.5), ring));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the circle shrinks by half the ring's width on each
        // side; at 1.5 that is 0.75, and the stroke stays inside the widget.
        p.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        Draw::text(p, circle, model.avatar, ThemeFont::display(17), Palette::color(model.avatarTone),
                   Qt::AlignCenter);

        const double left = avatar + gap, room = std::max(width() - left, 0.0);
        const double nameHeight = Draw::lineHeight(nameFont()), subHeight = Draw::lineHeight(sublineFont());
        const double top = (height() - nameHeight - 2 - subHeight) / 2;
        Draw::text(p, QRectF(left, top, room, nameHeight), model.name, nameFont(), Palette::text());
        Draw::text(p, QRectF(left, top + nameHeight + 2, room, subHeight), model.subline, sublineFont(),
                   Palette::muted());
    }

private:
    AgentsModel::Card model;
};

// The widgets start without a parent; placing them in the layouts under body() makes the card
// their owner.
AgentCard::AgentCard(QWidget* parent)
    : Card(false, 22, parent), head(new Head), pill(new StatusPill),
      task(new Label({}, ThemeFont::system(13, QFont::DemiBold))), progress(new QWidget),
      bar(new Bar(4)), percent(new Label({}, ThemeFont::mono(11.5, QFont::DemiBold), {ColorRole::secondary})),
      since(new Label({}, ThemeFont::system(11.5), {ColorRole::muted})), log(new LogLines)
{
    body()->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(head, 1);
    top->addWidget(pill, 0, Qt::AlignVCenter);
    body()->addLayout(top);

    auto* block = new QWidget;
    // The block keeps at least this height even when progress and start time are hidden, so the
    // log below shifts less between states.
    block->setMinimumHeight(52);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    task->setWrap(true, 2);
    column->addWidget(task);
    // The bar and its percentage share one container, so a single setVisible in setModel hides
    // both and closes the gap.
    auto* row = new QHBoxLayout(progress);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(bar, 1, Qt::AlignVCenter);
    percent->setKeepWidth(true);
    row->addWidget(percent);
    column->addWidget(progress);
    column->addWidget(since);
    // The stretch takes the spare height, keeping the task and the rows under it at the top of the
    // block.
    column->addStretch(1);
    body()->addWidget(block);
    body()->addWidget(log);
}

void AgentCard::setModel(const AgentsModel::Card& card)
{
    head->set(card);
    pill->setModel(StatusPill::build(card.pill, card.pillLevel, card.pillActive));
    task->setText(card.task);
    task->setTint({card.taskTone});
    // Optional parts are hidden and also reset, to 0 or an empty text, so nothing from the
    // previous model is left in them.
    progress->setVisible(card.progress.has_value());
    bar->set(card.progress.value_or(0), Level::ok);
    percent->setText(card.percent);
    since->setText(card.since.value_or(QString()));
    since->setVisible(card.since.has_value());
    log->setModel(LogLines::build(card.log, 3));
}
