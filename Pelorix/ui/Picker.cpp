#include "ui/Picker.h"

#include "ui/Buttons.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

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
// The open list: rows inside a margin of the popover surface, their corners concentric with
// its corners; the check of the chosen row in a column before the texts.
constexpr int listMargin = 5, rowHeight = 28, listGap = 4, screenMargin = 8;
constexpr double rowPadding = 8, checkFont = 11, checkGap = 6;
constexpr double rowRadius = Surfaces::popoverRadius - listMargin;

} // namespace

class Picker::List : public QWidget {
public:
    explicit List(Picker* picker)
        : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          picker(picker)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    int highlighted() const { return lit; }

    // Under the picker, or over it where the screen has no room below; at least as wide.
    void open()
    {
        lit = picker->currentIndex();
        const QFontMetricsF fm(picker->font());
        double text = 0;
        for (int i = 0; i < picker->count(); ++i)
            text = std::max(text, fm.horizontalAdvance(picker->itemText(i)));
        const int w = std::max(picker->width(), int(std::ceil(2 * listMargin + 2 * rowPadding +
                                                              checkSide() + checkGap + text)));
        const int h = 2 * listMargin + rowHeight * picker->count();
        const QPoint under = picker->mapToGlobal(QPoint(0, picker->height() + listGap));
        QRect at(under, QSize(w, h));
        if (const QScreen* screen = picker->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.bottom() > area.bottom() - screenMargin)
                at.moveBottom(picker->mapToGlobal(QPoint(0, -listGap)).y() - 1);
            at.moveLeft(std::clamp(at.left(), area.left() + screenMargin,
                                   std::max(area.left() + screenMargin, area.right() - screenMargin - w)));
        }
        setGeometry(at);
        show();
        setFocus(Qt::PopupFocusReason);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintPopover(p, Shapes::rounded(Shapes::insetForStroke(QRectF(rect())),
                                                  Surfaces::popoverRadius - 0.5));
        const double side = checkSide();
        for (int i = 0; i < picker->count(); ++i) {
            const QRectF row = rowRect(i);
            if (i == lit)
                // Over the popover's grey a lighter fill than the page's selected tab.
                Surfaces::paintSelectedRow(p, row, rowRadius, Palette::withOpacity(Palette::text(), 0.08));
            const QRectF check(row.left() + rowPadding, row.center().y() - side / 2, side, side);
            if (i == picker->currentIndex())
                Icons::paint(p, check, u"checkmark"_s, Palette::text());
            const double x = check.right() + checkGap;
            Draw::text(p, QRectF(x, row.top(), std::max(row.right() - rowPadding - x, 0.0), row.height()),
                       picker->itemText(i), picker->font(),
                       i == lit || i == picker->currentIndex() ? Palette::text() : Palette::secondary());
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override { highlight(rowAt(event->position())); }

    // A press outside closes the list; one on the picker closes it without opening it again.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!rect().contains(event->position().toPoint())) {
            const QPoint at = event->globalPosition().toPoint();
            if (picker->rect().contains(picker->mapFromGlobal(at)))
                setAttribute(Qt::WA_NoMouseReplay);
            QWidget::mousePressEvent(event);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (const int i = rowAt(event->position()); i >= 0)
            choose(i);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int last = picker->count() - 1;
        switch (event->key()) {
        case Qt::Key_Up:
            highlight(std::max(lit - 1, 0));
            break;
        case Qt::Key_Down:
            highlight(std::min(lit + 1, last));
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            highlight(0);
            break;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            highlight(last);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (lit >= 0)
                choose(lit);
            break;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            close();
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        picker->closed();
    }

private:
    static double checkSide() { return Icons::boxFor(checkFont); }

    QRectF rowRect(int i) const
    {
        return QRectF(listMargin, listMargin + i * rowHeight, width() - 2 * listMargin, rowHeight);
    }

    int rowAt(QPointF at) const
    {
        for (int i = 0; i < picker->count(); ++i)
            if (rowRect(i).contains(at))
                return i;
        return -1;
    }

    void highlight(int i)
    {
        if (i == lit || i < 0)
            return;
        lit = i;
        update();
    }

    void choose(int i)
    {
        close();
        picker->setCurrentIndex(i);
        // As the stock list does: the user's choice, also when it stays the same.
        emit picker->activated(i);
        emit picker->textActivated(picker->itemText(i));
    }

    Picker* picker;
    int lit = -1;
};

Picker::Picker(QWidget* parent) : QComboBox(parent), hover(this)
{
    setAttribute(Qt::WA_Hover);
    // A click or Tab gives the focus, and with it the wheel.
    setFocusPolicy(Qt::StrongFocus);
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
    if (count() == 0)
        return;
    if (!list)
        list = new List(this);
    open = true;
    update();
    list->open();
}

void Picker::hidePopup()
{
    if (list && list->isVisible())
        list->close();
    closed();
}

void Picker::closed()
{
    if (!open)
        return;
    open = false;
    update();
}

QWidget* Picker::popupList() const
{
    return list && list->isVisible() ? list : nullptr;
}

// Unfocused, the wheel passes on to what holds the picker: the page scrolls on.
void Picker::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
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
