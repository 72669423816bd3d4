#pragma once

#include "ui/Animation.h"

#include <QComboBox>

// A pop-up choice drawn in the look, not as the style's light button: a dark field with the
// look's border and text, the chosen item and a chevron. Graphite gives it the raised field of
// the secondary button and the hover outline; classic a flat field with a hairline. Its list
// opens in the window's dark palette.
//
//     auto* client = new Picker;
//     client->addItem(u"Antigravity"_s, 0);
class Picker : public QComboBox {
public:
    explicit Picker(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    AnimatedValue hover;
    bool open = false;
    bool tabbedTo = false; // focus from the keyboard shows like a hover
};
