/*
 * Draws and drives the buttons of both looks and describes them to screen readers. Pointer and
 * press events only set targets of animated values between 0 and 1; each step repaints the button,
 * and painting derives scale, brightness, opacity and colours from the current values. The look is
 * asked for at each paint and size request rather than kept, so a change of look needs just a new
 * layout and repaint. The reader's factory is installed by the first button constructed here.
 */
#include "ui/Buttons.h"

#include "ui/CopyButton.h"
#include "ui/Effects.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/Readable.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

constexpr double pressedScale = 0.985;
constexpr double buttonHeight = 30;
constexpr double buttonRadius = 12;
constexpr double iconGap = 6;
constexpr double classicHeight = 26;
constexpr double classicRadius = 7;
constexpr double classicPadding = 12;

// Sends `press` to 1 on press and back to 0 on release, from wherever it stands, so a quick click
// turns round midway without a jump. The lambdas hold it by reference, so it must live as long as
// the button; both callers pass a member of it.
void followPress(QAbstractButton* button, AnimatedValue& press)
{
    QObject::connect(button, &QAbstractButton::pressed, button,
                     [&press] { press.animateTo(1, hoverAnimation()); });
    QObject::connect(button, &QAbstractButton::released, button,
                     [&press] { press.animateTo(0, hoverAnimation()); });
}

// Return and Enter press a button with the focus, as Space does.
bool pressedByReturn(QAbstractButton* button, QKeyEvent* event)
{
    // The keypad flag is masked out because Enter on the number pad carries it. With another
    // modifier, such as Ctrl, the key is left to the caller's base class.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// A button of the look as a reader finds it, as Qt reads a push button (its name, its check,
// the press or the toggle it offers), in a reader's words, and showing only where the window
// and the views around it show it. A button with an interface of its own (a tab, an issue's
// header, the pills) keeps that one.
class ButtonReading : public QAccessibleWidget {
public:
    explicit ButtonReading(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the button wins; otherwise its label is used without the
        // mnemonic mark, "&Open" becoming "Open".
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return Readable::spoken(QString(button()->text()).remove(u'&'));
        return Readable::spoken(QAccessibleWidget::text(t));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.offscreen = !s.invisible && !Readable::showing(widget(), rect());
        s.pressed = button()->isDown();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        if (const auto* push = qobject_cast<const QPushButton*>(widget()))
            s.defaultButton = push->isDefault();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // Either name is taken whatever the kind of button, since click() toggles a checkable one
        // and presses a plain one. Other actions, and requests to a disabled button, go to the
        // base class.
        if (widget()->isEnabled() && (action == pressAction() || action == toggleAction()))
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// For the look's own buttons alone: a class of its own (a tab's) brings its own interface,
// and one installed after this one (an issue's header) is asked first.
QAccessibleInterface* buttonReading(const QString&, QObject* object)
{
    // The class name Qt passes is ignored, as Qt also asks with the names of base classes and a
    // derived button would match. Comparing meta-objects keeps out a subclass with its own
    // Q_OBJECT; one without it shares its parent's and is served here too.
    const QMetaObject* kind = object ? object->metaObject() : nullptr;
    if (kind == &PlainButton::staticMetaObject || kind == &ThemedButton::staticMetaObject ||
        kind == &CopyButton::staticMetaObject)
        return new ButtonReading(static_cast<QAbstractButton*>(object));
    return nullptr;
}

void readButtons()
{
    // A static initialiser runs once, so later buttons do not install the factory again; the comma
    // expression merely gives the flag a value.
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(&buttonReading), true);
}

} // namespace

bool isArrowKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent), hover(this), press(this)
{
    readButtons();
    setAttribute(Qt::WA_Hover);
    // Tab gives the focus and its ring; a click acts without leaving a ring behind.
    setFocusPolicy(Qt::TabFocus);
    followPress(this, press);
}

void PlainButton::setGraphiteHover(double radius)
{
    hoverRadius = radius;
    update();
}

void PlainButton::setFocusRadius(double radius)
{
    ringRadius = radius;
    update();
}

void PlainButton::enterEvent(QEnterEvent* event)
{
    isHovered = true;
    hover.animateTo(1, hoverAnimation());
    QAbstractButton::enterEvent(event);
}

void PlainButton::leaveEvent(QEvent* event)
{
    isHovered = false;
    hover.animateTo(0, hoverAnimation());
    QAbstractButton::leaveEvent(event);
}

void PlainButton::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton would move the focus to a neighbouring button on an arrow key; ignoring the
    // event passes it to the parent widget instead. The base class still handles the rest, Space
    // among them.
    if (isArrowKey(*event))
        event->ignore();
    else if (!pressedByReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double pressed = press.value();
    // At full hover and press in graphite, with a hover radius set, 0.04 less 0.04 gives
    // brightness 0, and the scale is 0.985. Classic keeps size and brightness and fades to 0.75
    // instead.
    const double lit = hoverRadius > 0 && graphite() ? 0.04 * hover.value() : 0;
    const double scale = graphite() ? 1 - (1 - pressedScale) * pressed : 1;
    const double brightness = lit - (graphite() ? 0.04 * pressed : 0);
    const double opacity = graphite() ? 1 : 1 - 0.25 * pressed;
    Effects::layered(p, r, scale, brightness, opacity, [&](QPainter& q) {
        paintLabel(q, r);
        if (hoverRadius > 0)
            Surfaces::paintHoverOutline(q, r, hoverRadius, hover.value());
    });
    // A radius of 0 counts as not set: the ring takes its own radius, else the hover outline's,
    // else 8. It is painted outside the layer, so pressing neither shrinks nor dims it.
    if (Surfaces::focusShown(this))
        Surfaces::paintFocusRing(p, r, ringRadius > 0 ? ringRadius : hoverRadius > 0 ? hoverRadius : 8);
}

ThemedButton::ThemedButton(Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), kind(kind), hover(this), press(this), change(this, 1)
{
    readButtons();
    // Between equally wide labels a change only repaints; the parent's layout is asked to run
    // again just when the width moves.
    change.setOnStep([this] {
        if (labelWidth(oldText, oldSymbol) != labelWidth())
            updateGeometry();
    });
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(ThemeFont::system(13, QFont::Bold));
    followPress(this, press);
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, [this] { followLook(); });
    followLook();
    if (kind == Kind::secondary)
        return;
    // The wine glow under the graphite primary button: pressing dims it, hovering widens it.
    Effects::castShadow(this, [this](Effects::ShadowStyle& s) {
        if (!graphite())
            return false;
        const double pressed = press.value(), lit = hover.value();
        // Gives 0.24 at rest, 0.32 under the pointer and 0.1 when fully pressed, hovered or not.
        const double opacity = (0.24 + 0.08 * lit) * (1 - pressed) + 0.1 * pressed;
        s = {Palette::withOpacity(GraphiteColor::wine(), opacity),
             10 + 4 * lit,
             {0, 5},
             buttonRadius};
        return true;
    });
    // The glow lies outside the button, and an animated value repaints only the button itself, so
    // the parent has to repaint it. 14 is the most that 10 + 4 * lit can reach; it and the offset
    // must follow the style above, or a rim of old glow may stay behind.
    auto repaintShadow = [this] {
        if (QWidget* parent = parentWidget())
            parent->update(Effects::shadowBounds(QRectF(geometry()), 14, {0, 5}).toAlignedRect());
    };
    hover.setOnStep(repaintShadow);
    press.setOnStep(repaintShadow);
}

void ThemedButton::setSymbol(const QString& name)
{
    symbol = name;
    followLook();
}

void ThemedButton::setLabel(const QString& t, const QString& name,
                            const std::optional<Animation>& animation)
{
    if (t == text() && name == symbol)
        return;
    // Saved before setText() replaces it. If another change is still running, its incoming label
    // becomes the outgoing one here.
    oldText = text();
    oldSymbol = symbol;
    setText(t);
    symbol = name;
    // The target is already 1, so animateTo(1) alone would return at once; the jump to 0 makes it
    // start a fresh run. With no animation, or while the button is not visible, the second call
    // sets 1 immediately and the new label stands alone.
    change.animateTo(0, std::nullopt);
    change.animateTo(1, animation);
    updateGeometry();
    update();
}

// Serves changes of look, font and symbol, which can alter the size as well as the paint: padding,
// height and label width all feed sizeHint().
void ThemedButton::followLook()
{
    updateGeometry();
    update();
}

void ThemedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        followLook();
    QPushButton::changeEvent(event);
}

void ThemedButton::enterEvent(QEnterEvent* event)
{
    isHovered = true;
    hover.animateTo(1, hoverAnimation());
    QPushButton::enterEvent(event);
}

void ThemedButton::leaveEvent(QEvent* event)
{
    isHovered = false;
    hover.animateTo(0, hoverAnimation());
    QPushButton::leaveEvent(event);
}

void ThemedButton::keyPressEvent(QKeyEvent* event)
{
    if (isArrowKey(*event))
        event->ignore();
    else if (!pressedByReturn(this, event))
        QPushButton::keyPressEvent(event);
}

// QFontInfo gives a pixel size even for a font set in points. The gap counts only between an icon
// and a text. paintOneLabel() lays the label out by the same sums, so the two must change together
// or labels go off centre.
double ThemedButton::labelWidth(const QString& t, const QString& name) const
{
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(t);
    if (!name.isEmpty())
        w += Icons::boxFor(QFontInfo(font()).pixelSize()) + (t.isEmpty() ? 0 : iconGap);
    return w;
}

// The shown label's width; during a change, on its way from the old label's.
double ThemedButton::labelWidth() const
{
    const double now = labelWidth(text(), symbol);
    const double c = change.value();
    // Old width 40 and new width 80 give 50 at c = 0.25: 40 * 0.75 + 80 * 0.25.
    return c >= 1 ? now : labelWidth(oldText, oldSymbol) * (1 - c) + now * c;
}

// Rounds up so that no fraction of a pixel is lost: a label 50.2 wide needs 79 by 30 as a graphite
// secondary button and 75 by 26 in classic, where the kind does not matter.
QSize ThemedButton::sizeForLabel(double width) const
{
    if (!graphite())
        return {int(std::ceil(width + 2 * classicPadding)), int(classicHeight)};
    const double padding = kind == Kind::secondary ? 14 : 16;
    return {int(std::ceil(width + 2 * padding)), int(buttonHeight)};
}

QSize ThemedButton::sizeHint() const
{
    return sizeForLabel(labelWidth());
}

// Measures a label that need not be the shown one, unaffected by a running change.
QSize ThemedButton::sizeFor(const QString& t, const QString& name) const
{
    return sizeForLabel(labelWidth(t, name));
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!graphite())
        paintClassic(p);
    else if (kind == Kind::secondary)
        paintSecondary(p);
    else
        paintWine(p);
    if (Surfaces::focusShown(this))
        Surfaces::paintFocusRing(p, rect(), graphite() ? buttonRadius : classicRadius);
}

// Cross-fades the old and the new label during a change. Multiplying into the painter's opacity
// keeps a fade already set: in a disabled classic button (0.5), c = 0.25 draws the old label at
// 0.375 and the new at 0.125.
void ThemedButton::paintLabel(QPainter& p, const QRectF& r, const QColor& color)
{
    const double c = change.value();
    if (c >= 1) {
        paintOneLabel(p, r, color, text(), symbol);
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * (1 - c));
    paintOneLabel(p, r, color, oldText, oldSymbol);
    p.restore();
    p.save();
    p.setOpacity(p.opacity() * c);
    paintOneLabel(p, r, color, text(), symbol);
    p.restore();
}

// One label centred in `r`; one that is wider than `r` (the old or the new one while the
// width moves) is clipped by the button.
void ThemedButton::paintOneLabel(QPainter& p, const QRectF& r, const QColor& color,
                                 const QString& t, const QString& name)
{
    const double w = labelWidth(t, name);
    double x = r.center().x() - w / 2;
    if (!name.isEmpty()) {
        const double side = Icons::boxFor(QFontInfo(font()).pixelSize());
        Icons::paint(p, QRectF(x, r.center().y() - side / 2, side, side), name, color);
        x += side + (t.isEmpty() ? 0 : iconGap);
    }
    p.setFont(font());
    p.setPen(color);
    // drawText() clips to its rectangle, so that must be at least as wide as the text. With `r`
    // from 0 to 40 and a bare text of 60, x is -10 and r.right() - x only 50, which would cut it.
    p.drawText(QRectF(x, r.top(), std::max(r.right() - x, w), r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, t);
}

// The system's own bordered button of the dark scheme, drawn the same on every desktop: a
// quiet bezel, or the accent for the prominent one.
void ThemedButton::paintClassic(QPainter& p)
{
    const double pressed = press.value(), lit = hover.value();
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Shapes::rounded(body, classicRadius);
    p.setOpacity(isEnabled() ? 1 : 0.5);
    // Only pressing darkens the accent; hovering leaves it alone. The quiet bezel below goes from
    // 0.1 white to 0.13 under the pointer and 0.21 when pressed as well.
    if (kind == Kind::prominentPrimary) {
        p.fillPath(shape, Palette::accent());
        if (pressed > 0)
            p.fillPath(shape, Palette::withOpacity(Qt::black, 0.18 * pressed));
        paintLabel(p, body.adjusted(classicPadding, 0, -classicPadding, 0), Qt::white);
        return;
    }
    p.fillPath(shape, Palette::withOpacity(Qt::white, 0.1 + 0.03 * lit + 0.08 * pressed));
    p.strokePath(Shapes::rounded(Shapes::insetForStroke(body), classicRadius - 0.5),
                 QPen(Palette::withOpacity(Qt::white, 0.06), 1));
    paintLabel(p, body.adjusted(classicPadding, 0, -classicPadding, 0), Palette::text());
}

// With the hover fully in, brightness is 0.06; halfway through a press it is 0.03 - 0.02 = 0.01,
// and at full press -0.04 with or without hover. Fill, highlight and label share one layer, so
// they shrink and dim together.
void ThemedButton::paintWine(QPainter& p)
{
    const double pressed = press.value(), lit = hover.value();
    const QRectF body = rect();
    // Pressing wins over hovering for the brightness.
    const double brightness = 0.06 * lit * (1 - pressed) - 0.04 * pressed;
    const double scale = 1 - (1 - pressedScale) * pressed;
    Effects::layered(p, body, scale, brightness, isEnabled() ? 1 : 0.5, [&](QPainter& q) {
        QLinearGradient fill(QPointF(body.left() + 0.41 * body.width(), body.top()),
                             QPointF(body.left() + 0.59 * body.width(), body.bottom()));
        fill.setColorAt(0, GraphiteColor::wineDeep());
        fill.setColorAt(1, GraphiteColor::wine());
        q.fillPath(Shapes::rounded(body, buttonRadius), fill);
        // A highlight on the upper edge.
        QLinearGradient edge(body.topLeft(), QPointF(body.left(), body.center().y()));
        edge.setColorAt(0, Palette::withOpacity(Qt::white, 0.14 - 0.04 * pressed));
        edge.setColorAt(1, QColor(255, 255, 255, 0));
        q.strokePath(Shapes::rounded(Shapes::insetForStroke(body), buttonRadius - 0.5),
                     QPen(QBrush(edge), 1));
        paintLabel(q, body.adjusted(16, 0, -16, 0), Qt::white);
    });
}

// `lit` runs from 0 to 1 and sets how strongly the hover fill covers the resting gradient. It is
// multiplied into the painter's opacity so that a fade set by the caller still counts.
void ThemedButton::paintRaisedField(QPainter& p, const QRectF& body, double lit)
{
    const QPainterPath shape = Shapes::rounded(body, buttonRadius);
    QLinearGradient rest(body.topLeft(), body.bottomLeft());
    rest.setColorAt(0, GraphiteColor::raised());
    rest.setColorAt(1, GraphiteColor::card());
    p.fillPath(shape, rest);
    if (lit > 0) {
        p.save();
        p.setOpacity(p.opacity() * lit);
        p.fillPath(shape, GraphiteColor::raisedHover());
        p.restore();
    }
    // The hover outline takes the place of the resting border.
    p.strokePath(Shapes::rounded(Shapes::insetForStroke(body), buttonRadius - 0.5),
                 QPen(Palette::mix(GraphiteColor::edge(), GraphiteColor::hoverLine(), lit), 1));
}

void ThemedButton::paintSecondary(QPainter& p)
{
    const double pressed = press.value(), lit = hover.value();
    const QRectF body = rect();
    const double scale = 1 - (1 - pressedScale) * pressed;
    Effects::layered(p, body, scale, -0.04 * pressed, isEnabled() ? 1 : 0.5, [&](QPainter& q) {
        paintRaisedField(q, body, lit);
        const QPainterPath edge = Shapes::rounded(Shapes::insetForStroke(body), buttonRadius - 0.5);
        QLinearGradient light(body.topLeft(), QPointF(body.left(), body.center().y()));
        light.setColorAt(0, Palette::withOpacity(Qt::white, 0.07));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        q.strokePath(edge, QPen(QBrush(light), 1));
        // The label's colour switches at half of the hover, while the field and its border blend
        // gradually.
        const QColor label = lit >= 0.5 ? GraphiteColor::text() : GraphiteColor::soft();
        paintLabel(q, body.adjusted(14, 0, -14, 0), label);
    });
}
