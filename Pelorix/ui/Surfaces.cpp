#include "ui/Surfaces.h"

#include "platform/Compositing.h"
#include "ui/Effects.h"
#include "ui/Icons.h"
#include "ui/InnerScroll.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/SplitColumns.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QFontMetricsF>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

// An elliptical glow over `rect`: full `color` at `centre` (a unit point), clear at `reach` of
// the ellipse that spans the rectangle. Returns the part of `rect` it reaches, with its brush.
std::pair<QRect, QBrush> glow(const QRectF& rect, QPointF centre, const QColor& color, double reach)
{
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    if (rx <= 0 || ry <= 0)
        return {};
    const QPointF c(rect.left() + centre.x() * rect.width(),
                    rect.top() + centre.y() * rect.height());
    const double radius = rx * reach;
    QRadialGradient g(QPointF(0, 0), radius);
    g.setColorAt(0, color);
    g.setColorAt(1, Palette::withOpacity(color, 0));
    // A circle in coordinates squeezed to the rectangle's proportions is the ellipse.
    QBrush brush(g);
    QTransform squeeze;
    squeeze.translate(c.x(), c.y());
    squeeze.scale(1, ry / rx);
    brush.setTransform(squeeze);
    const QRectF reached(c.x() - radius, c.y() - radius * ry / rx, 2 * radius, 2 * radius * ry / rx);
    return {reached.intersected(rect).toAlignedRect(), brush};
}

// Qt's raster engine hands a fill of 96 spans or more to the global thread pool and waits for
// it; for the repaint of a list or a card the hand-off costs more than the fill. Tall fills go
// in bands of rows, and the rounded corners of surfaces come from small images made once.
constexpr int bandRows = 64;

// The colour of a linear gradient at `t` (0 ... 1) along it.
QColor gradientAt(const QGradientStops& stops, double t)
{
    if (t <= stops.first().first)
        return stops.first().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const auto& [at, c] = stops[i];
        if (t > at)
            continue;
        const auto& [from, b] = stops[i - 1];
        const double f = at > from ? (t - from) / (at - from) : 1;
        auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
        return QColor(mix(b.red(), c.red()), mix(b.green(), c.green()), mix(b.blue(), c.blue()),
                      mix(b.alpha(), c.alpha()));
    }
    return stops.last().second;
}

// The colour of every row of an opaque top-to-bottom gradient, made once for the gradient: the
// repaints of a card ask for the same rows again and again. Rows past either end take the end's
// colour.
struct Ramp {
    double start = 0, end = 0;
    QGradientStops stops;
    int first = 0;
    std::vector<QRgb> rows;

    QRgb at(int y) const
    {
        return rows[size_t(std::clamp(y - first, 0, int(rows.size()) - 1))];
    }
};

const Ramp& rampOf(double start, double end, const QGradientStops& stops)
{
    // A few gradients at a time: each look's cards, tiles and page, at their sizes.
    thread_local std::vector<Ramp> ramps;
    for (const Ramp& r : ramps)
        if (r.start == start && r.end == end && r.stops == stops)
            return r;
    if (ramps.size() >= 16)
        ramps.erase(ramps.begin());
    Ramp r{start, end, stops, int(std::floor(std::min(start, end))) - 1, {}};
    const int last = int(std::ceil(std::max(start, end))) + 1;
    r.rows.reserve(size_t(last - r.first + 1));
    for (int y = r.first; y <= last; ++y) {
        const double t = std::clamp((y + 0.5 - start) / (end - start), 0.0, 1.0);
        r.rows.push_back(gradientAt(stops, t).rgba());
    }
    ramps.push_back(std::move(r));
    return ramps.back();
}

// An opaque top-to-bottom gradient is one colour along each row: runs of rows of one colour
// are filled as plain rectangles, which costs far less than the gradient's pixels. False when
// `brush` is not such a gradient.
bool fillRowRuns(QPainter& p, const QBrush& brush, const QRect& area)
{
    const QGradient* g = brush.gradient();
    if (!g || g->type() != QGradient::LinearGradient || g->spread() != QGradient::PadSpread ||
        g->coordinateMode() != QGradient::LogicalMode || !brush.transform().isIdentity())
        return false;
    const auto* linear = static_cast<const QLinearGradient*>(g);
    const QPointF start = linear->start(), end = linear->finalStop();
    if (start.x() != end.x() || start.y() == end.y() || g->stops().isEmpty())
        return false;
    for (const QGradientStop& stop : g->stops())
        if (stop.second.alpha() != 255)
            return false;
    const Ramp& ramp = rampOf(start.y(), end.y(), g->stops());
    for (int y = area.top(); y <= area.bottom();) {
        const QRgb colour = ramp.at(y);
        int rows = 1;
        while (rows < bandRows && y + rows <= area.bottom() && ramp.at(y + rows) == colour)
            ++rows;
        p.fillRect(QRect(area.left(), y, area.width(), rows), QColor::fromRgba(colour));
        y += rows;
    }
    return true;
}

void fillBanded(QPainter& p, const QRect& area, const QBrush& brush)
{
    if (fillRowRuns(p, brush, area))
        return;
    for (int y = area.top(); y <= area.bottom(); y += bandRows)
        p.fillRect(QRect(area.left(), y, area.width(), std::min(bandRows, area.bottom() + 1 - y)),
                   brush);
}

// Everything that decides a surface's pixels near a corner, for the cache of corner images.
struct CornerKey {
    QSize size;
    QPoint at; // the corner's place in the surface
    double radius, dpr;
    QRgb rim;
    QBrush fill;
    bool operator==(const CornerKey&) const = default;
};

size_t qHash(const CornerKey& k, size_t seed = 0)
{
    // The brush is compared, not hashed: the same few brushes fill every surface.
    return qHashMulti(seed, k.size.width(), k.size.height(), k.at.x(), k.at.y(), k.radius, k.dpr,
                      k.rim, k.fill.color().rgba());
}

// The outline way: the whole rounded shape, antialiased, and the rim stroked half a pixel in.
void paintOutline(QPainter& p, const QRectF& rect, double radius, const QBrush& fill,
                  const QColor& rim)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(rect, radius), fill);
    if (rim.alpha() > 0)
        p.strokePath(Shapes::rounded(Shapes::insetForStroke(rect), radius - 0.5), QPen(rim, 1));
    p.restore();
}

// A rounded surface where `dirty` crosses it, as paintOutline draws it (all of it, as one
// outline, without a `dirty`). Away from the corners a whole-pixel surface is the fill and a
// one-pixel rim (rim transparent: none), so those parts are rectangles; each corner is a k-by-k
// image of the outline, made once.
void paintSurface(QPainter& p, const QRectF& rect, double radius, const QBrush& fill,
                  const QColor& rim, QRect dirty)
{
    const QRect whole = rect.toRect();
    if (dirty.isEmpty() || QRectF(whole) != rect || whole.isEmpty()) {
        paintOutline(p, rect, radius, fill, rim);
        return;
    }
    dirty &= whole;
    if (dirty.isEmpty())
        return;
    const int w = whole.width(), h = whole.height();
    const int k = std::min({int(std::ceil(Shapes::cornerSpan(radius))) + 1, w / 2, h / 2});

    const QRect middle(whole.left(), whole.top() + k, w, h - 2 * k);
    const QRect top(whole.left() + k, whole.top(), w - 2 * k, k);
    const QRect bottom(whole.left() + k, whole.bottom() + 1 - k, w - 2 * k, k);
    for (const QRect& part : {middle, top, bottom}) {
        const QRect piece = part & dirty;
        if (piece.isEmpty())
            continue;
        fillBanded(p, piece, fill);
        if (rim.alpha() == 0)
            continue;
        for (const QRect& side : {QRect(whole.left(), whole.top(), w, 1),
                                  QRect(whole.left(), whole.bottom(), w, 1),
                                  QRect(whole.left(), whole.top(), 1, h),
                                  QRect(whole.right(), whole.top(), 1, h)})
            if (const QRect line = side & piece; !line.isEmpty())
                fillBanded(p, line, rim);
    }

    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPoint corners[] = {whole.topLeft(), QPoint(whole.right() + 1 - k, whole.top()),
                              QPoint(whole.left(), whole.bottom() + 1 - k),
                              QPoint(whole.right() + 1 - k, whole.bottom() + 1 - k)};
    thread_local QHash<CornerKey, QImage> cache;
    for (const QPoint& corner : corners) {
        const QRect square(corner, QSize(k, k));
        if (!square.intersects(dirty) || k <= 0)
            continue;
        const CornerKey key{whole.size(), corner - whole.topLeft(), radius, dpr, rim.rgba(), fill};
        auto it = cache.constFind(key);
        if (it == cache.constEnd()) {
            if (cache.size() > 512)
                cache.clear();
            QImage image(QSize(k, k) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter q(&image);
            q.translate(-corner);
            paintOutline(q, rect, radius, fill, rim);
            q.end();
            it = cache.insert(key, image);
        }
        p.drawImage(QPointF(corner), *it);
    }
}

QVBoxLayout* paddedColumn(QWidget* owner, double padding)
{
    auto* layout = new QVBoxLayout(owner);
    const int m = int(std::lround(padding));
    layout->setContentsMargins(m, m, m, m);
    layout->setSpacing(0);
    return layout;
}

} // namespace

namespace Surfaces {

void paintPage(QPainter& p, const QRectF& rect, QPointF glowCenter, const QRect& dirty)
{
    const QRect whole = rect.toAlignedRect();
    const QRect area = dirty.isEmpty() ? whole : dirty & whole;
    if (!graphite()) {
        fillBanded(p, area, Palette::page());
        return;
    }
    QLinearGradient base(rect.topLeft(), rect.bottomLeft());
    base.setColorAt(0, GraphiteColor::page());
    base.setColorAt(1, GraphiteColor::pageBottom());
    fillBanded(p, area, base);
    for (const auto& [reached, brush] :
         {glow(rect, glowCenter, Palette::withOpacity(GraphiteColor::wine(), 0.13), 0.62),
          glow(rect, {0, 0}, Palette::withOpacity(GraphiteColor::wineBright(), 0.07), 0.5)})
        if (const QRect part = reached & area; !part.isEmpty())
            fillBanded(p, part, brush);
}

double cardRadius()
{
    return graphite() ? 18 : 22;
}

void paintCard(QPainter& p, const QRectF& rect, const QRect& dirty)
{
    const double radius = cardRadius();
    if (!graphite()) {
        paintSurface(p, rect, radius, Palette::cardFill(), Palette::hairline(), dirty);
        return;
    }
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, GraphiteColor::raised());
    fill.setColorAt(1, GraphiteColor::card());
    paintSurface(p, rect, radius, fill, GraphiteColor::hairline(), dirty);
    // A highlight along the top edge, fading out towards both ends.
    const QRectF line(rect.left() + radius, rect.top(), rect.width() - 2 * radius, 1);
    if (line.width() > 0 && (dirty.isEmpty() || line.intersects(QRectF(dirty)))) {
        QLinearGradient light(line.topLeft(), line.topRight());
        light.setColorAt(0, QColor(255, 255, 255, 0));
        light.setColorAt(0.5, Palette::withOpacity(Qt::white, 0.075));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(line, light);
    }
}

void paintTile(QPainter& p, const QRectF& rect, double radius, const QRect& dirty)
{
    if (graphite())
        paintSurface(p, rect, radius, GraphiteColor::tile(), GraphiteColor::hairline(), dirty);
    else
        paintSurface(p, rect, radius, Palette::tileFill(), Qt::transparent, dirty);
}

void paintHoverOutline(QPainter& p, const QRectF& rect, double radius, double amount)
{
    if (!graphite() || amount <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(Shapes::rounded(Shapes::insetForStroke(rect), std::max(radius - 0.5, 0.0)),
                 QPen(Palette::withOpacity(GraphiteColor::hoverLine(), amount), 1));
    p.restore();
}

void paintFocusRing(QPainter& p, const QRectF& rect, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Wine on the graphite page is too dark to find; its bright form reads on every surface.
    const QColor ring = graphite() ? GraphiteColor::wineBright() : Palette::accent();
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    p.strokePath(Shapes::rounded(r, std::max(radius - 1, 0.0)), QPen(ring, 2));
    p.restore();
}

namespace {

// Follows the application's input: a key press shows the rings, a click hides them; either
// repaints the widget with the focus.
class FocusVisibility : public QObject {
public:
    static FocusVisibility& shared()
    {
        static QPointer<FocusVisibility> one;
        if (!one) {
            one = new FocusVisibility(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(one);
        }
        return *one;
    }
    bool visible = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A modifier alone is no navigation yet.
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Control:
            case Qt::Key_Shift:
            case Qt::Key_Alt:
            case Qt::Key_Meta:
            case Qt::Key_Super_L:
            case Qt::Key_Super_R:
                break;
            default:
                set(true);
            }
            break;
        case QEvent::MouseButtonPress:
            set(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
    void set(bool on)
    {
        if (on == visible)
            return;
        visible = on;
        if (QWidget* focus = QApplication::focusWidget())
            focus->update();
    }
};

} // namespace

bool focusShown(const QWidget* widget)
{
    const bool visible = FocusVisibility::shared().visible;
    return widget && widget->hasFocus() && visible;
}

QColor popoverFill()
{
    return graphite() ? GraphiteColor::popover() : QColor(0x1e, 0x1e, 0x1e);
}

void paintPopover(QPainter& p, const QPainterPath& shape)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, popoverFill());
    p.strokePath(shape, QPen(Palette::hairline(), 1));
    p.restore();
}

void paintSelectedRow(QPainter& p, const QRectF& rect, double radius, const QColor& classicFill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Shapes::rounded(rect, radius);
    const QPainterPath edge = Shapes::rounded(Shapes::insetForStroke(rect), std::max(radius - 0.5, 0.0));
    if (graphite()) {
        QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
        fill.setColorAt(0, GraphiteColor::raised());
        fill.setColorAt(1, GraphiteColor::card());
        p.fillPath(shape, fill);
        p.strokePath(edge, QPen(GraphiteColor::hoverLine(), 1));
    } else {
        p.fillPath(shape, classicFill);
        p.strokePath(edge, QPen(Palette::hairline(), 1));
    }
    p.restore();
}

bool windowsBlend()
{
    // The offscreen platform may hold a display for OpenGL, but no connection.
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return !c || Compositing::runs(c);
}

namespace {

// Cuts its window as it opens and resizes; one per window.
class OutlineCut : public QObject {
public:
    OutlineCut(QWidget* window, std::function<QPainterPath(QSizeF)> outline)
        : QObject(window), outline(std::move(outline))
    {
        window->installEventFilter(this);
    }

    std::function<QPainterPath(QSizeF)> outline;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        // A hidden window's resize comes again with its opening.
        if (event->type() == QEvent::Show ||
            (event->type() == QEvent::Resize && window->isVisible()))
            cut(window);
        // Under the window's own painting, so the outline's half-covered pixels show the
        // surface, not black.
        if (event->type() == QEvent::Paint && !window->mask().isEmpty())
            QPainter(window).fillRect(static_cast<QPaintEvent*>(event)->rect(), popoverFill());
        return false;
    }

private:
    void cut(QWidget* window) const
    {
        if (windowsBlend()) {
            if (!window->mask().isEmpty())
                window->clearMask();
            return;
        }
        window->setMask(
            QRegion(outline(window->size()).toFillPolygon().toPolygon(), Qt::WindingFill));
    }
};

} // namespace

void cutToOutline(QWidget* window, std::function<QPainterPath(QSizeF)> outline)
{
    for (QObject* child : window->children())
        if (auto* cut = dynamic_cast<OutlineCut*>(child)) {
            cut->outline = std::move(outline);
            return;
        }
    new OutlineCut(window, std::move(outline));
}

QRect besideAnchor(const QRect& anchor, QSize size, int gap, const QScreen* screen,
                   const QRect& window)
{
    QRect at(QPoint(anchor.left(), anchor.bottom() + 1 + gap), size);
    if (at.right() > window.right())
        at.moveRight(anchor.right());
    if (!screen)
        return at;
    constexpr int margin = 8;
    const QRect area = screen->availableGeometry();
    if (at.bottom() > area.bottom() - margin)
        at.moveBottom(anchor.top() - 1 - gap);
    at.moveLeft(std::clamp(at.left(), area.left() + margin,
                           std::max(area.left() + margin, area.right() - margin - size.width())));
    return at;
}

} // namespace Surfaces

namespace {

// From the application's start, so that the first key counts.
void followFocusVisibility()
{
    Surfaces::focusShown(nullptr);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(followFocusVisibility)

namespace PopoverList {

double checkSide()
{
    return Icons::boxFor(checkFont);
}

void paintHighlight(QPainter& p, const QRectF& row)
{
    // Over the popover's grey a lighter fill than the page's selected tab.
    Surfaces::paintSelectedRow(p, row, rowRadius, Palette::withOpacity(Palette::text(), 0.08));
}

void paintCheck(QPainter& p, const QRectF& row, bool enabled)
{
    const double side = checkSide();
    Icons::paint(p, QRectF(row.left() + padding, row.center().y() - side / 2, side, side),
                 u"checkmark"_s, enabled ? Palette::text() : Palette::muted());
}

double textLeft(const QRectF& row)
{
    return row.left() + padding + checkSide() + checkGap;
}

QColor textColor(bool lit, bool enabled)
{
    if (!enabled)
        return Palette::muted();
    return lit ? Palette::text() : Palette::secondary();
}

} // namespace PopoverList

namespace PillShape {

QPainterPath path(const QRectF& rect, bool graphite, double inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    return graphite ? Shapes::rounded(r, std::max(12 - inset, 0.0)) : Shapes::capsule(r);
}

} // namespace PillShape

ThemePageBackground::ThemePageBackground(QWidget* parent, QPointF glowCenter)
    : QWidget(parent), glowCenter(glowCenter)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThemePageBackground::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Surfaces::paintPage(p, rect(), glowCenter, event->rect());
}

namespace {

// The band of a card between its rounded corners, in both looks.
int cornerRows()
{
    return int(std::ceil(Shapes::cornerSpan(22))) + 1;
}

// Paints the card's middle band, every pixel of it, so the parent does not paint there.
class CardPlate : public QWidget {
public:
    explicit CardPlate(QWidget* card) : QWidget(card)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        Readable::hideFromReaders(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.translate(-pos());
        // One call for the region's bounds: the paint is clipped to the region, and a call per
        // rectangle of a scattered region repeats its set-up for rows of a few pixels.
        Surfaces::paintCard(p, parentWidget()->rect(), event->rect().translated(pos()));
        if (Surfaces::focusShown(parentWidget()))
            Surfaces::paintFocusRing(p, parentWidget()->rect(), Surfaces::cardRadius());
    }
};

} // namespace

Card::Card(bool fill, double padding, QWidget* parent)
    : QWidget(parent), content(paddedColumn(this, padding)), plate(new CardPlate(this)), fill(fill)
{
    plate->lower();
    setSizePolicy(QSizePolicy::Expanding, fill ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    // The scrolls of columns and pages would cut the shadow at the column's edges: it is painted
    // past them, on what holds the columns, as it was before the columns scrolled.
    Effects::castShadow(
        this,
        [](Effects::ShadowStyle& s) {
            if (!graphite())
                return false;
            s = {Palette::withOpacity(Qt::black, 0.42), 23, {0, 20}, Surfaces::cardRadius()};
            return true;
        },
        [](const QWidget* w) {
            return dynamic_cast<const InnerScroll*>(w) || dynamic_cast<const SplitColumns*>(w);
        },
        [](const QWidget* w) { return dynamic_cast<const Card*>(w) != nullptr; });
}

void Card::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Surfaces::paintCard(p, rect(), event->rect());
    // The plate over the middle carries the ring's sides.
    const bool ring = Surfaces::focusShown(this);
    if (ring)
        Surfaces::paintFocusRing(p, rect(), Surfaces::cardRadius());
    if (ring != ringShown) {
        ringShown = ring;
        plate->update();
    }
}

void Card::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int k = cornerRows();
    plate->setGeometry(0, k, width(), std::max(height() - 2 * k, 0));
}

Tile::Tile(double radius, double padding, QWidget* parent)
    : QWidget(parent), content(paddedColumn(this, padding)), radius(radius)
{
}

void Tile::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Surfaces::paintTile(p, rect(), radius, event->rect());
}

namespace {
const QString demoText = u"Демо-данные"_s;
QFont demoFont()
{
    return ThemeFont::system(11, QFont::Bold);
}
} // namespace

DemoTag::DemoTag(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DemoTag::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(demoFont()).horizontalAdvance(demoText) + 16)), 20};
}

void DemoTag::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(PillShape::path(Shapes::insetForStroke(rect()), graphite()),
                 QPen(Palette::hairline(), 1));
    p.setFont(demoFont());
    p.setPen(Palette::secondary());
    p.drawText(rect(), Qt::AlignCenter, demoText);
}

// A card is the group of what it shows, named by its own heading (its CardTitle, or a label
// marked as one; not one of a card inside it); a card without one is only a box.
Readable::Reading Card::reading() const
{
    QList<const QWidget*> open{this};
    while (!open.isEmpty()) {
        const QWidget* w = open.takeFirst();
        for (QObject* o : w->children()) {
            if (auto* r = dynamic_cast<const Readable*>(o)) {
                const Reading heading = r->reading();
                if (heading.role == QAccessible::Heading && !heading.name.isEmpty())
                    return {QAccessible::Grouping, heading.name};
            }
            if (auto* child = qobject_cast<QWidget*>(o); child && !dynamic_cast<Card*>(child))
                open.append(child);
        }
    }
    return {QAccessible::Client};
}

Readable::Reading Tile::reading() const
{
    if (name.isEmpty())
        return {QAccessible::Client};
    return {QAccessible::Grouping, name};
}

Readable::Reading DemoTag::reading() const
{
    return {QAccessible::StaticText, demoText};
}
