#pragma once

#include "ui/Animation.h"

#include <QAbstractButton>

// A switch, tinted with the accent while on. A click flips it and announces the new value
// through `clicked(bool)`; the owner then sets what actually holds with setChecked, so a
// switch whose action failed springs back.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;

private:
    AnimatedValue knob;
};
