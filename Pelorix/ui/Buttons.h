#pragma once

#include "ui/Animation.h"

#include <QAbstractButton>
#include <QPushButton>

// The three button styles.
//
// PlainButton draws no chrome: the subclass paints its label in paintLabel(), and the button
// adds the press feedback (graphite: scale 0.985 and a little darker; classic: opacity 0.75).
// Header buttons, pills, tab buttons and issue rows derive from it. setGraphiteHover(radius)
// adds the graphite hover outline and brightening of the pills (nothing in the classic look).
//
//     class TabButton : public PlainButton {
//         void paintLabel(QPainter& p, const QRectF& r) override { ... hoverAmount() ... }
//     };
//
// Both take the focus from Tab (a click does not leave it on them), draw the look's focus ring
// while they hold it, and Space or Return presses them.
//
// ThemedButton is a push button: graphite draws the wine (primary) or the raised secondary
// body, 30 high; classic draws the system's plain bordered button of the dark scheme, in the
// accent when prominent (the same on every desktop, rather than Fusion's bevel).
//
//     auto* copy = new ThemedButton(ThemedButton::Kind::secondary, u"Скопировать"_s);
//     copy->setSymbol(u"doc.on.doc"_s);
//     copy->setFont(ThemeFont::system(12, QFont::DemiBold));
// Qt's buttons move the focus to the next or the previous control on an arrow key; the
// buttons here leave the arrows to what holds them (the tab strip, the popover's rows), so that
// an arrow never takes the focus out of its control. Each button's keyPressEvent passes them
// on when this is true.
bool isArrowKey(const QKeyEvent& event);

class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);

    // Graphite only: an outline of this corner radius and +0.04 brightness while hovered.
    void setGraphiteHover(double radius);
    // The corner radius of the focus ring; the hover outline's, else 8, unless set.
    void setFocusRadius(double radius);
    bool hovered() const { return isHovered; }
    // 0 ... 1, following the pointer with the hover animation.
    double hoverAmount() const { return hover.value(); }

protected:
    virtual void paintLabel(QPainter& p, const QRectF& rect) = 0;

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    AnimatedValue hover;
    AnimatedValue press;
    double hoverRadius = 0;
    double ringRadius = 0;
    bool isHovered = false;
};

class ThemedButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { primary, prominentPrimary, secondary };

    explicit ThemedButton(Kind kind, const QString& text = {}, QWidget* parent = nullptr);

    // A leading icon by symbol name, tinted like the text.
    void setSymbol(const QString& symbol);
    // A new text and symbol at once. With an animation the old label fades out while the new
    // one fades in, and the width goes over to the new label's.
    void setLabel(const QString& text, const QString& symbol,
                  const std::optional<Animation>& animation);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The size the button takes showing this label.
    QSize sizeFor(const QString& text, const QString& symbol) const;

    // The graphite secondary body without its label, hovered by `lit` (0 ... 1): the raised
    // field and its border on the way to the hover line. Fields beside the buttons share it.
    static void paintRaisedField(QPainter& p, const QRectF& body, double lit);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void followLook();
    void paintClassic(QPainter& p);
    void paintWine(QPainter& p);
    void paintSecondary(QPainter& p);
    void paintLabel(QPainter& p, const QRectF& rect, const QColor& color);
    void paintOneLabel(QPainter& p, const QRectF& rect, const QColor& color, const QString& text,
                       const QString& symbol);
    double labelWidth() const;
    double labelWidth(const QString& text, const QString& symbol) const;
    QSize sizeForLabel(double width) const;

    Kind kind;
    QString symbol;
    AnimatedValue hover;
    AnimatedValue press;
    bool isHovered = false;
    // The label being left while `change` runs from 0 to 1.
    QString oldText, oldSymbol;
    AnimatedValue change;
};
