#include "ui/Picker.h"

#include "ui/Buttons.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

// The heights and corners of the buttons beside it.
constexpr double graphiteHeight = 30;
constexpr double classicHeight = 26, classicRadius = 7;
constexpr double sidePadding = 12, chevronGap = 8, chevronFont = 10;

} // namespace

Picker::Picker(QWidget* parent) : QComboBox(parent), hover(this)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(ThemeFont::system(12.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, [this] {
        updateGeometry();
        update();
    });
}

QSize Picker::sizeHint() const
{
    const QFontMetricsF fm(font());
    double text = 0;
    for (int i = 0; i < count(); ++i)
        text = std::max(text, fm.horizontalAdvance(itemText(i)));
    const double w = 2 * sidePadding + text + chevronGap + Icons::boxFor(chevronFont);
    return {int(std::ceil(w)), int(graphite() ? graphiteHeight : classicHeight)};
}

void Picker::enterEvent(QEnterEvent* event)
{
    hover.animateTo(1, hoverAnimation());
    QComboBox::enterEvent(event);
}

void Picker::leaveEvent(QEvent* event)
{
    hover.animateTo(0, hoverAnimation());
    QComboBox::leaveEvent(event);
}

void Picker::showPopup()
{
    open = true;
    update();
    QComboBox::showPopup();
}

void Picker::hidePopup()
{
    open = false;
    update();
    QComboBox::hidePopup();
}

void Picker::focusInEvent(QFocusEvent* event)
{
    tabbedTo = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QComboBox::focusInEvent(event);
}

void Picker::focusOutEvent(QFocusEvent* event)
{
    tabbedTo = false;
    update();
    QComboBox::focusOutEvent(event);
}

void Picker::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QComboBox::changeEvent(event);
}

void Picker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.5);
    // Open, reached by the keyboard or hovered reads as hovered.
    const double lit = std::max(hover.value(), open || tabbedTo ? 1.0 : 0.0);
    const QRectF body = rect();
    const QRectF edge = Shapes::insetForStroke(body);
    QColor label;
    if (graphite()) {
        ThemedButton::paintRaisedField(p, body, lit);
        label = Palette::mix(GraphiteColor::soft(), GraphiteColor::text(), lit);
    } else {
        const QPainterPath shape = Shapes::rounded(body, classicRadius);
        p.fillPath(shape, Palette::withOpacity(Qt::white, 0.1 + 0.03 * lit));
        p.strokePath(Shapes::rounded(edge, classicRadius - 0.5),
                     QPen(Palette::withOpacity(Qt::white, 0.06), 1));
        label = Palette::text();
    }

    const double side = Icons::boxFor(chevronFont);
    const QRectF chevron(body.right() - sidePadding - side, body.center().y() - side / 2, side,
                         side);
    Icons::paint(p, chevron, u"chevron.down"_s, Palette::secondary());
    const QRectF text(body.left() + sidePadding, body.top(),
                      std::max(chevron.left() - chevronGap - body.left() - sidePadding, 0.0),
                      body.height());
    Draw::text(p, text, currentText(), font(), label);
}
