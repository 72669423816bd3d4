#pragma once

#include "ui/Readable.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;
class QScreen;
class QVBoxLayout;

// The surfaces everything else is drawn on: page background, card, tile background, pill
// outline and the graphite hover outline. Each asks the look while painting: classic is flat
// (plain fills, hairlines), graphite is raised (gradients, highlight lines, shadows).
//
// Cards and tiles are containers: put the content into `body()`.
//
//     auto* card = new Card(/*fill*/ false, /*padding*/ 22);
//     card->body()->addWidget(new CardTitle(u"server.rack"_s, u"Сервер"_s, {}));
//     card->body()->addWidget(meter);
//
// A card that takes the focus (a card with a menu) shows the focus ring at its edge.
//
// A card always takes the full width offered. With fill it also takes all the height; end its
// body with addStretch() unless something in it (an InnerScroll) takes the height itself.

// Painters, for widgets that draw a surface themselves. `dirty` is the part being repainted (one
// rectangle of a paint event's region at a time: the region's bounding rectangle can span
// rows far apart), so a row or a bar changing inside a card does not rasterize the card's
// whole outline; without it the whole surface is drawn as one outline.
namespace Surfaces {
// `glowCenter` is a unit point of `rect` ((1, 0) = top-trailing corner).
void paintPage(QPainter& p, const QRectF& rect, QPointF glowCenter = {1, 0},
               const QRect& dirty = {});
void paintCard(QPainter& p, const QRectF& rect, const QRect& dirty = {});
// The fill (and, graphite, the inner hairline) of tiles, lists and the tab strip.
void paintTile(QPainter& p, const QRectF& rect, double radius, const QRect& dirty = {});
// The graphite hover outline at `amount` (0 none ... 1 full); nothing in the classic look.
void paintHoverOutline(QPainter& p, const QRectF& rect, double radius, double amount);
// The keyboard focus mark of a control: a 2 px ring in the look's accent just inside `rect`,
// following its corners. Every control that takes focus from Tab draws it while it has focus.
void paintFocusRing(QPainter& p, const QRectF& rect, double radius);
// Whether `widget` shows its focus ring now: it holds the focus and the keyboard was used
// since the last click, as desktops show focus only to who navigates with keys (a window
// that opens or a click puts the focus somewhere without a ring).
bool focusShown(const QWidget* widget);

// Corner radius of the card: 22 classic, 18 graphite.
double cardRadius();

// The surface of what opens over the window (the issue popover, a picker's list, tooltips):
// graphite's popover colour, the system's dark popover grey in classic, a hairline round it.
constexpr double popoverRadius = 12;
QColor popoverFill();
void paintPopover(QPainter& p, const QPainterPath& shape);
// A chosen row (the selected tab, the highlighted row of a picker's list): graphite the raised
// gradient with the hover line, classic a flat `classicFill` with a hairline.
void paintSelectedRow(QPainter& p, const QRectF& rect, double radius, const QColor& classicFill);

// Whether the see-through pixels of a window show what lies beneath it: a compositing manager
// blends them. Without one (X11 with no owner of the _NET_WM_CM_S selection of its screen,
// asked anew on each call) they show black. Other platforms blend (Wayland always composites,
// and pictures keep their alpha).
bool windowsBlend();
// Keeps a window on the popover surface whose outer edge is `outline` (of its size) clean where
// windows do not blend: each time it opens and as it resizes it is cut to the outline (a mask)
// then and filled to its edges with the surface under its own painting, and left uncut where
// they blend.
void cutToOutline(QWidget* window, std::function<QPainterPath(QSizeF)> outline);
// Where a surface of `size` opens beside `anchor` (global coordinates) on `screen`: under it,
// `gap` away, or over it where the screen has no room below; left-aligned with it, or
// right-aligned where it would pass the right edge of `window` (the anchor's window); kept on
// the screen sideways.
QRect besideAnchor(const QRect& anchor, QSize size, int gap, const QScreen* screen,
                   const QRect& window);
} // namespace Surfaces

// The rows of a list on the popover surface (the picker's list, menus): inside a margin of the
// surface, their corners concentric with its corners; the check of a chosen row in a column
// before the texts; the highlighted row drawn as the tab strip draws its selection.
namespace PopoverList {
constexpr int margin = 5, rowHeight = 28;
constexpr double padding = 8, checkFont = 11, checkGap = 6;
constexpr double rowRadius = Surfaces::popoverRadius - margin;
double checkSide();
void paintHighlight(QPainter& p, const QRectF& row);
// The check of a chosen row, in the column at the row's start.
void paintCheck(QPainter& p, const QRectF& row, bool enabled = true);
// Where a row's text starts, after the check column.
double textLeft(const QRectF& row);
// A row's text: lit (highlighted or chosen) rows in the text colour, the others secondary,
// disabled ones muted.
QColor textColor(bool lit, bool enabled = true);
} // namespace PopoverList

// The outline of pills: graphite a rounded rectangle of radius max(12 - inset, 0), otherwise a
// capsule; the rectangle is inset by `inset` first.
namespace PillShape {
QPainterPath path(const QRectF& rect, bool graphite, double inset = 0);
}

// Behind the whole dashboard window.
class ThemePageBackground : public QWidget {
public:
    explicit ThemePageBackground(QWidget* parent = nullptr, QPointF glowCenter = {1, 0});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointF glowCenter;
};

// The card surface with its content area. Between its corners the card is opaque; a plate
// beneath the content paints that band, so a change inside the card repaints neither the page
// nor the shadows behind it.
class Card : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit Card(bool fill = false, double padding = 22, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return content; }
    bool fills() const { return fill; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QVBoxLayout* content;
    QWidget* plate;
    bool fill;
    bool ringShown = false; // as the plate last painted it
};

// A tile background of a given radius around content, with padding on every side. Named (by
// its caption), it reads as a group of that name, as a StatTile does; else it is only a box.
class Tile : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit Tile(double radius = 16, double padding = 14, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return content; }
    void setName(const QString& caption) { name = caption; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* content;
    double radius;
    QString name;
};

// "Демо-данные", outlined by the pill shape.
class DemoTag : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit DemoTag(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};
