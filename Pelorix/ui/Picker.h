#pragma once

#include "ui/Animation.h"

#include <QComboBox>
#include <QPointer>

// A pop-up choice drawn in the look, not as the style's light button: a dark field with the
// look's border and text, the chosen item and a chevron. Graphite gives it the raised field of
// the secondary button and the hover outline; classic a flat field with a hairline. Its list
// opens under it on the look's popover surface, the chosen item checked and the one under the
// pointer or the keys drawn as the look draws a selected row.
//
// The focus a click takes to open the list goes back to what held it as the list closes. The
// wheel chooses only while the picker has focus from the keyboard (Tab gives it, a choice by
// the mouse ends it): a wheel passing over it while the page scrolls goes on scrolling the
// page. A screen reader finds the list as a list with an item per choice and follows the
// highlight as it moves. Closed, it is a combo box named by its label whose value and text
// are the chosen item.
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
    // The open list, absent while closed.
    QWidget* popupList() const;
    // The text beside the picker that names it; a screen reader finds it as the picker's label.
    void setLabel(QWidget* label);
    QWidget* label() const { return named; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    class List;
    class Accessible;
    void closed();

    AnimatedValue hover;
    bool open = false;
    bool keyboardFocus = false; // shows like a hover, and takes the wheel
    bool clicked = false;       // the focus came with the click that opened the list
    QPointer<QWidget> giveBack; // what held the focus before that click
    QPointer<QWidget> named;
    List* list;
};
