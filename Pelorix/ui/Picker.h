#pragma once

#include "ui/Animation.h"

#include <QComboBox>

// A pop-up choice drawn in the look, not as the style's light button: a dark field with the
// look's border and text, the chosen item and a chevron. Graphite gives it the raised field of
// the secondary button and the hover outline; classic a flat field with a hairline. Its list
// opens under it on the look's popover surface, the chosen item checked and the one under the
// pointer or the keys drawn as the look draws a selected row.
//
// The wheel chooses only once the picker has focus (a click or Tab gives it): a wheel passing
// over it while the page scrolls goes on scrolling the page.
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
    void closed();

    AnimatedValue hover;
    bool open = false;
    bool tabbedTo = false; // focus from the keyboard shows like a hover
    List* list = nullptr;
};
