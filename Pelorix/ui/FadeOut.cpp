/*
 * Lays a child widget showing a pixmap over part of the parent and animates its opacity from 1 to
 * 0. Each animation step stores the new opacity and schedules a repaint, and the end of the
 * animation deletes the widget.
 */
#include "ui/FadeOut.h"
#include "ui/Readable.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {

class Fade : public QWidget {
public:
    Fade(QWidget* parent, const QPixmap& shot, const QRect& at, const Animation& animation)
        : QWidget(parent), shot(shot)
    {
        Readable::hideFromReaders(this); // a picture of what was there
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(at);
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(animation.durationMs);
        fade->setEasingCurve(animation.curve);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity = v.toDouble();
            update();
        });
        // Deletion waits for the event loop, because the animation is a child of this widget and
        // would otherwise be destroyed while still emitting its own signal.
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, shot);
    }

private:
    QPixmap shot;
    double opacity = 1;
};

} // namespace

void fadeOut(QWidget* parent, const QPixmap& shot, const QRect& at, const Animation& animation)
{
    new Fade(parent, shot, at, animation);
}
