/*
 * Shows tooltips as plain text in a window of its own instead of Qt's. ToolTips::install puts a
 * Watch on the application as an event filter; a ToolTip event for a widget with text ends there,
 * and Watch::show puts the text in a Tip near the pointer. A timer, a press, the wheel, a key, or
 * the widget being left or hidden ends the tip. Until install has run, ToolTips::show returns
 * false and the queries find nothing.
 */
#include "ui/PlainToolTip.h"

#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Changes only text Qt would take for rich text: escaping makes its angle brackets read as typed,
// and pre-wrap keeps the blanks and breaks HTML would fold.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

namespace {

constexpr double sidePadding = 10, verticalPadding = 6;
constexpr double widest = 340; // a longer text wraps
constexpr double radius = 8;
constexpr int screenMargin = 4;

QFont tipFont()
{
    return ThemeFont::system(12);
}

// Lays the layout's text out in lines of at most `width`, each line break starting a new line;
// returns the size the lines take.
QSizeF lay(QTextLayout& layout, double width)
{
    // A text layout ends a line at U+2028 alone: a line feed would draw as a blank.
    QString text = layout.text();
    // The pair goes first: replaced one by one, its two characters would make two line breaks.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\n', QChar::LineSeparator);
    layout.setText(text);
    QTextOption option;
    // A word wider than the line, such as a long path, is broken inside.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0, w = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The width the text really takes, so a short text gets a narrow tip.
        w = std::max(w, line.naturalTextWidth());
    }
    layout.endLayout();
    return {w, y};
}

class Tip : public QWidget {
public:
    Tip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // A tip that took the mouse could come under the pointer and cause the very Leave that
        // ends it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Surfaces::cutToOutline(
            this, [](QSizeF size) { return Shapes::rounded(QRectF(QPointF(), size), radius); });
    }

    const QString& text() const { return shown; }

    void showText(const QString& text, QPoint pointer)
    {
        shown = text;
        QTextLayout layout(text, tipFont());
        const QSizeF lines = lay(layout, widest);
        const QSize size(int(std::ceil(lines.width() + 2 * sidePadding)),
                         int(std::ceil(lines.height() + 2 * verticalPadding)));
        // Below and right of the pointer as the stock tip sits, kept on the pointer's screen.
        QRect at(pointer + QPoint(2, 16), size);
        if (const QScreen* screen = QGuiApplication::screenAt(pointer)) {
            const QRect area = screen->availableGeometry().adjusted(screenMargin, screenMargin,
                                                                    -screenMargin, -screenMargin);
            if (at.right() > area.right())
                at.moveRight(area.right());
            // With no room below, the tip goes above the pointer; pushed up only as far as needed,
            // it could cover it.
            if (at.bottom() > area.bottom())
                at.moveBottom(pointer.y() - 4);
            // Left and top come last and win, so a tip too large for the screen shows its
            // beginning.
            at.moveLeft(std::max(at.left(), area.left()));
            at.moveTop(std::max(at.top(), area.top()));
        }
        setGeometry(at);
        update();
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintPopover(p, Shapes::rounded(Shapes::insetForStroke(QRectF(rect())), radius - 0.5));
        // Laid out again with the font and width showText used; otherwise the lines would not
        // match the window's size.
        QTextLayout layout(shown, tipFont());
        lay(layout, widest);
        p.setPen(Palette::text());
        layout.draw(&p, QPointF(sidePadding, verticalPadding));
    }

private:
    QString shown;
};

// Watches the whole application for tooltip requests and for what ends a tip.
class Watch : public QObject {
public:
    explicit Watch(QObject* parent) : QObject(parent)
    {
        expiry.setSingleShot(true);
        connect(&expiry, &QTimer::timeout, this, [this] { hideTip(); });
    }

    QPointer<Tip> tip;

protected:
    // Returning true keeps an event from its receiver, which happens only for a request that
    // showed a tip.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            if (watched->isWidgetType())
                return request(static_cast<QWidget*>(watched), static_cast<QHelpEvent*>(event));
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // Other widgets are left and hidden all the time; only the tip's own widget counts.
            if (tip && watched == owner)
                hideTip();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            if (tip)
                hideTip();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A widget without a tooltip lets the request go on to its parent, as Qt passes it.
    bool request(QWidget* widget, QHelpEvent* help)
    {
        const QString text = ToolTips::shownText(widget->toolTip());
        if (text.isEmpty())
            return false;
        show(widget, text, help->globalPos());
        help->accept();
        return true;
    }

public:
    void show(QWidget* widget, const QString& text, QPoint pointer)
    {
        if (!tip)
            tip = new Tip;
        // The same text asked for again on the same widget leaves the tip in place and only
        // restarts its time.
        if (!(tip->isVisible() && owner == widget && tip->text() == text))
            tip->showText(text, pointer);
        owner = widget;
        // A duration set on the widget wins. Otherwise it is 10 seconds plus 40 ms for each
        // character past 100: 150 characters stay 10000 + 40 * 50 = 12000 ms.
        const int ms = widget->toolTipDuration() > 0
                           ? widget->toolTipDuration()
                           : 10000 + 40 * int(std::max<qsizetype>(0, text.size() - 100));
        expiry.start(ms);
    }

private:

    void hideTip()
    {
        expiry.stop();
        owner = nullptr;
        // A request that comes before the deletion makes a new tip.
        if (Tip* gone = tip.data()) {
            // Cleared before hide(), whose Hide event passes through this same filter and then
            // finds no tip to end.
            tip.clear();
            gone->hide();
            gone->deleteLater();
        }
    }

    QPointer<QWidget> owner;
    QTimer expiry;
};

// The application owns the Watch; this turns null when it is deleted.
QPointer<Watch> watch;

} // namespace

namespace ToolTips {

void install(QApplication& app)
{
    if (watch)
        return;
    watch = new Watch(&app);
    app.installEventFilter(watch);
}

bool show(QWidget* owner, const QString& text, QPoint pointer)
{
    if (!watch)
        return false;
    watch->show(owner, text, pointer);
    return true;
}

QString shownNow()
{
    return watch && watch->tip && watch->tip->isVisible() ? watch->tip->text() : QString();
}

QWidget* shown()
{
    return watch && watch->tip && watch->tip->isVisible() ? watch->tip.data() : nullptr;
}

QString shownText(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    // The document resolves tags and entities, so a text wrapped by plainToolTip comes back as it
    // was typed.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace ToolTips
