#pragma once

#include "ui/Animation.h"

#include <QAbstractButton>

// A switch, tinted with the accent while on. A click flips it and announces the new value
// through `clicked(bool)`; the owner then sets what actually holds with setChecked, so a
// switch whose action failed springs back. Tab gives it the focus, shown as the look's focus
// ring round the track, and Space flips it.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    // The 36 × 20 track inside the room of its focus ring.
    static constexpr int ringRoom = 3;
    QSize sizeHint() const override { return {36 + 2 * ringRoom, 20 + 2 * ringRoom}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void keyPressEvent(QKeyEvent*) override;

private:
    AnimatedValue knob;
};
