/*
 * Shows the state of the Station microphone as a pill with an icon or spinner, a text and a
 * tooltip. build turns a status into a plain Model without touching the widget; setModel stores
 * it, updates the tooltip and accessible texts, and asks for a new layout or repaint; paintLabel
 * draws from the stored model alone. The timer only requests repaints, while the spinner's
 * position comes from a clock, and the timer runs only for a visible pill whose model has a
 * spinner.
 */
#include "ui/MicPill.h"

#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/PlainToolTip.h"
#include "ui/Readable.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QPainter>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

using State = StationMicControl::State;

constexpr double pillHeight = 36;
constexpr double sidePadding = 14;
constexpr double gap = 8;
constexpr double iconFont = 12;
constexpr double cornerRadius = 12;
constexpr int spokes = 8;

QFont textFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

double iconSide()
{
    return Icons::boxFor(iconFont);
}

} // namespace

// Icon, text, colours and tooltip are chosen in separate chains, so a new state has to be
// considered in each. Streaming, broken and rebooting fix the text whatever isDefault says; in the
// other states isDefault decides between the state's name and the "off" text.
MicPill::Model MicPill::build(const StationMicControl::Status& status, bool isDefault)
{
    const bool streaming = status.state == State::streaming;
    const bool broken = status.state == State::broken;
    const bool rebooting = status.state == State::rebooting;
    Model m;

    if (rebooting) {
        m.spinner = true;
        m.iconTint = {ColorRole::secondary};
    } else if (broken) {
        m.symbol = u"arrow.clockwise"_s;
        m.iconTint = {ColorRole::bad};
    } else if (streaming) {
        m.symbol = u"mic.fill"_s;
        m.iconTint = {ColorRole::accent};
    } else if (status.state == State::noDriver || status.state == State::error) {
        m.symbol = u"mic.slash"_s;
        m.iconTint = {ColorRole::secondary};
    } else {
        m.symbol = u"mic"_s;
        m.iconTint = {ColorRole::secondary};
    }

    if (streaming) {
        m.text = u"Станция слушает"_s;
        m.textTint = {ColorRole::text};
    } else if (broken) {
        m.text = u"Станция сбоит — перезагрузить"_s;
        m.textTint = {ColorRole::text};
    } else if (rebooting) {
        m.text = u"Станция перезагружается…"_s;
        m.textTint = {ColorRole::secondary};
    } else if (isDefault) {
        m.text = u"Станция-микрофон: "_s + toString(status.state);
        m.textTint = {ColorRole::secondary};
    } else {
        m.text = u"Станция-микрофон выключен"_s;
        m.textTint = {ColorRole::secondary};
    }

    if (streaming) {
        m.fill = Tint{ColorRole::accent, 0.12};
        m.border = {ColorRole::accent, 0.5};
    } else if (broken) {
        m.fill = Tint{ColorRole::bad, 0.12};
        m.border = {ColorRole::bad, 0.5};
    } else {
        // The fill stays unset here, so paintLabel draws the border alone.
        m.border = {ColorRole::hairline};
    }

    // Streaming has no branch of its own: its tooltip follows isDefault, because that decides what
    // the click offers.
    if (broken)
        m.tooltip = u"Нажми, чтобы перезагрузить Станцию по сети — шнур выдёргивать не нужно. "_s + status.detail;
    else if (rebooting)
        m.tooltip = u"Ждём, пока Станция поднимется"_s;
    else if (isDefault)
        m.tooltip = u"Нажми, чтобы вернуть микрофон MacBook. Станция включается сама, когда приложение слушает микрофон."_s;
    else
        m.tooltip = u"Нажми, чтобы сделать Станцию микрофоном Mac по умолчанию"_s;
    return m;
}

MicPill::MicPill(QWidget* parent) : PlainButton(parent)
{
    setGraphiteHover(cornerRadius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Integer division gives 83 ms, about twelve repaints a second.
    spin.setInterval(1000 / 12);
    connect(&spin, &QTimer::timeout, this, [this] { update(); });
    spinClock.start();
    setModel(build({}, false));
}

void MicPill::setModel(const Model& model)
{
    // An equal model is skipped only once a tooltip is set, so the first call still fills in the
    // tooltip and the accessible texts.
    if (model == current && !toolTip().isEmpty())
        return;
    // Compared before current is overwritten. Only the text can change the width, as the icon's
    // place and the paddings are fixed.
    const bool resized = model.text != current.text;
    current = model;
    setToolTip(plainToolTip(model.tooltip));
    Readable::setName(this, model.text);
    Readable::setDescription(this, model.tooltip);
    followSpinner();
    if (resized)
        updateGeometry();
    update();
}

// Called after each model change and on show, since either can change whether the spinner needs
// frames. A hidden pill keeps its model but does not tick.
void MicPill::followSpinner()
{
    if (current.spinner && isVisible())
        spin.start();
    else
        spin.stop();
}

void MicPill::showEvent(QShowEvent* event)
{
    followSpinner();
    PlainButton::showEvent(event);
}

void MicPill::hideEvent(QHideEvent* event)
{
    spin.stop();
    PlainButton::hideEvent(event);
}

QSize MicPill::sizeHint() const
{
    // The same parts in the same order as paintLabel lays them out: padding, icon, gap, text,
    // padding. With an icon of 16 and a text of 100 that is 28 + 16 + 8 + 100 = 152.
    const double w = 2 * sidePadding + iconSide() + gap + Draw::width(current.text, textFont());
    return {int(std::ceil(w)), int(pillHeight)};
}

void MicPill::paintLabel(QPainter& p, const QRectF& r)
{
    const bool graphite = ThemeState::shared().isGraphite();
    // Filled before the border is stroked, so the translucent fill does not tint the line.
    if (current.fill)
        p.fillPath(PillShape::path(r, graphite), Palette::color(*current.fill));
    p.strokePath(PillShape::path(r, graphite, 0.5), QPen(Palette::color(current.border), 1));

    const double side = iconSide();
    const QRectF icon(r.left() + sidePadding, r.center().y() - side / 2, side, side);
    if (current.spinner)
        paintSpinner(p, icon);
    else
        Icons::paint(p, icon, current.symbol, Palette::color(current.iconTint));
    const double x = icon.right() + gap;
    Draw::text(p, QRectF(x, r.top(), r.right() - sidePadding - x + 1, r.height()), current.text, textFont(),
               Palette::color(current.textTint));
}

// The small indeterminate spinner: spokes fading behind the one in front, a turn a second.
void MicPill::paintSpinner(QPainter& p, const QRectF& box)
{
    // Taken from elapsed time rather than counted ticks, so late or missed timer events do not
    // slow the turn. At 1300 ms the phase is 0.3 and the lead is int(2.4) = 2.
    const double phase = double(spinClock.elapsed() % 1000) / 1000.0;
    const int lead = int(phase * spokes) % spokes;
    const QPointF c = box.center();
    const double outer = box.width() / 2, inner = outer * 0.45;
    p.save();
    for (int i = 0; i < spokes; ++i) {
        // Less a quarter turn, so spoke 0 points up; y grows downwards, so the following spokes go
        // clockwise.
        const double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        // Adding spokes keeps the remainder from going negative. With lead 2, spoke 1 is 1 behind
        // and spoke 3 is 7 behind, which gives opacities of about 0.89 and 0.2.
        const int behind = (lead - i + spokes) % spokes;
        QPen pen(Palette::withOpacity(Palette::color(current.iconTint), 1.0 - 0.8 * behind / (spokes - 1)), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(c + dir * inner, c + dir * outer);
    }
    p.restore();
}
