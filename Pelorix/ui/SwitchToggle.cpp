/*
 * Draws a checkable button as a sliding switch whose picture follows one animated number, `knob`,
 * from 0 (off) to 1 (on). checkStateSet only gives that number its target; paintEvent reads the
 * value of the moment and derives the accent's opacity and the disc's position from it. The
 * keyboard path ends in the same click() or base class handling as the mouse.
 */
#include "ui/SwitchToggle.h"

#include "ui/Buttons.h"
#include "ui/Effects.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeState.h"

#include <QKeyEvent>
#include <QPainter>

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent), knob(this)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void SwitchToggle::checkStateSet()
{
    // The target is read from the state, so a setChecked back to the old value in mid-travel turns
    // the knob round.
    knob.animateTo(isChecked() ? 1 : 0, themeAnimation());
}

// Return flips it as Space does; the arrows go on (isArrowKey).
void SwitchToggle::keyPressEvent(QKeyEvent* event)
{
    // The base class would move the focus to another button on an arrow; ignored, the event goes
    // on to the parent.
    if (isArrowKey(*event)) {
        event->ignore();
        return;
    }
    // Enter on the number pad carries KeypadModifier, so that one is allowed; with Ctrl or Shift
    // the key is left to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted size 42 × 26 becomes a room of 36 × 20 and a track of 35 × 19.
    const QRectF room = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
    const QRectF track = room.adjusted(0.5, 0.5, -0.5, -0.5);
    if (Surfaces::focusShown(this))
        Surfaces::paintFocusRing(p, rect(), height() / 2.0);
    const double on = knob.value();
    const bool graphite = ThemeState::shared().isGraphite();
    const QPainterPath shape = Shapes::capsule(track);

    // The rest colour, then the accent fading in as the knob travels.
    if (graphite) {
        QLinearGradient rest(track.topLeft(), track.bottomLeft());
        rest.setColorAt(0, GraphiteColor::tile());
        rest.setColorAt(1, GraphiteColor::raised());
        p.fillPath(shape, rest);
    } else {
        p.fillPath(shape, Palette::withOpacity(Qt::white, 0.16));
    }
    if (on > 0) {
        p.setOpacity(on);
        if (graphite) {
            QLinearGradient lit(track.topLeft(), track.bottomLeft());
            lit.setColorAt(0, GraphiteColor::wineDeep());
            lit.setColorAt(1, GraphiteColor::wine());
            p.fillPath(shape, lit);
        } else {
            p.fillPath(shape, Palette::accent());
        }
        // Back to full opacity, or the outline and the disc would fade with the accent.
        p.setOpacity(1);
    }
    p.strokePath(Shapes::capsule(Shapes::insetForStroke(track)),
                 QPen(graphite ? GraphiteColor::edge() : Palette::withOpacity(Qt::white, 0.06), 1));

    // For a 35 × 19 track the disc is 15 wide and travels 16: x goes from 5.5 (off) to 21.5 (on),
    // 2 from the track's edge at both ends.
    const double d = track.height() - 4;
    const double x = track.left() + 2 + on * (track.width() - 4 - d);
    const QRectF disc(x, track.top() + 2, d, d);
    Effects::shadow(p, disc, d / 2, QColor(0, 0, 0, 90), 3, QPointF(0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(0xF5, 0xF7, 0xFA) : QColor(0x9D, 0x99, 0x91));
    p.drawEllipse(disc);
}
