#include "ui/Effects.h"

#include "ui/Shapes.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The designs' shadow radius is about two standard deviations of the blur.
double sigmaOf(double blur)
{
    return blur / 2;
}

// The running sums of blurAlpha, over whole rows of the image's own memory.
class BoxBlur {
public:
    BoxBlur(QImage& image, int radius)
        : width(size_t(image.width())), height(size_t(image.height())),
          stride(size_t(image.bytesPerLine())), radius(size_t(radius)), pixels(image.bits()),
          mean(255 * window() + 1), line(width + window(), 0), ring((this->radius + 1) * width),
          sums(width)
    {
        // The mean of every possible sum, so no pixel pays for a division.
        for (size_t sum = 0; sum < mean.size(); ++sum)
            mean[sum] = uchar(sum / window());
    }

    void run()
    {
        for (int pass = 0; pass < 3; ++pass) {
            blurRows();
            blurColumns();
        }
    }

private:
    size_t window() const { return 2 * radius + 1; }
    uchar* rowAt(size_t y) const { return pixels + y * stride; }

    // Each row is read from a copy with radius + 1 clear pixels before it and radius after,
    // so the window slides without a bounds check: the pixel at x is the copy's x + radius + 1.
    void blurRows()
    {
        for (size_t y = 0; y < height; ++y) {
            uchar* row = rowAt(y);
            std::copy_n(row, width, line.begin() + ptrdiff_t(radius + 1));
            int sum = 0;
            for (size_t k = radius + 1; k <= 2 * radius; ++k)
                sum += line[k];
            for (size_t x = 0; x < width; ++x) {
                sum += line[x + window()] - line[x];
                row[x] = mean[size_t(sum)];
            }
        }
    }

    // All columns at once, a row at a time, so every read runs along a row: each column's
    // sum slides down the image. The rows below are still as they were; the last radius + 1
    // rows written are kept as they were in a ring, for the window's top edge.
    void blurColumns()
    {
        std::fill(sums.begin(), sums.end(), 0);
        for (size_t y = 0; y < std::min(radius, height); ++y)
            add(rowAt(y));
        for (size_t y = 0; y < height; ++y) {
            if (y + radius < height)
                add(rowAt(y + radius));
            uchar* kept = ring.data() + y % (radius + 1) * width;
            if (y > radius) // the row leaving the window, kept radius + 1 rows ago in this slot
                for (size_t x = 0; x < width; ++x)
                    sums[x] -= kept[x];
            uchar* row = rowAt(y);
            std::copy_n(row, width, kept);
            for (size_t x = 0; x < width; ++x)
                row[x] = mean[size_t(sums[x])];
        }
    }

    void add(const uchar* row)
    {
        for (size_t x = 0; x < width; ++x)
            sums[x] += row[x];
    }

    const size_t width, height, stride, radius;
    uchar* const pixels;
    std::vector<uchar> mean, line, ring;
    std::vector<int> sums;
};

// The rounded shape, `width` × `height` device pixels, on clear with `margin` round it, blurred by
// three box passes of `radius`.
QImage blurredShape(double width, double height, double cornerRadius, int margin, int radius)
{
    const QSize px(int(std::ceil(width)) + 2 * margin, int(std::ceil(height)) + 2 * margin);
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::rounded(QRectF(margin, margin, width, height), cornerRadius), Qt::black);
    }
    Effects::blurAlpha(mask, radius);
    return mask;
}

// `mask` with its middle column repeated `dx` more times and its middle row `dy` more times.
QImage widened(const QImage& mask, int dx, int dy)
{
    QImage out(mask.width() + dx, mask.height() + dy, QImage::Format_Alpha8);
    const int column = mask.width() / 2, row = mask.height() / 2;
    const size_t left = size_t(column) + 1, right = size_t(mask.width() - column - 1);
    for (int y = 0; y < out.height(); ++y) {
        const uchar* from = mask.constScanLine(y <= row ? y : std::max(row, y - dy));
        uchar* to = out.scanLine(y);
        std::copy_n(from, left, to);
        std::fill_n(to + left, size_t(dx), from[column]);
        std::copy_n(from + left, right, to + left + size_t(dx));
    }
    return out;
}

} // namespace

namespace Effects {

// A box blur is exact sums of the pixels within its reach, so every column of the blurred
// shape whose reach holds only the straight part of its edges is the same column, and every
// such row the same row. A long shape is blurred short, and its middle then repeated.
QImage shadowMask(const QSizeF& size, double cornerRadius, double blur, double dpr)
{
    const double sigma = sigmaOf(blur) * dpr;
    const int margin = int(std::ceil(sigma * 3));
    // Box width for three passes: sqrt(12 sigma^2 / 3 + 1).
    const int radius = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const double width = size.width() * dpr, height = size.height() * dpr;
    const double corner = cornerRadius * dpr;
    // Three passes reach 3 radius pixels each way; a pixel more for the edges' antialiasing.
    // A shape too small for its long corners is drawn with round ones, and is left whole.
    const int reach = 3 * radius + 2;
    const double span = Shapes::cornerSpan(corner);
    const bool straight = 2 * span <= std::min(width, height);
    const auto spare = [&](double side) {
        return straight ? std::max(0, int(std::floor(side - 2 * span)) - 2 * reach - 1) : 0;
    };
    const int dx = spare(width), dy = spare(height);
    const QImage mask = blurredShape(width - dx, height - dy, corner, margin, radius);
    return dx || dy ? widened(mask, dx, dy) : mask;
}

} // namespace Effects

namespace {

// `color` over every coverage as the painter puts it there (the coverage drawn on clear, the
// colour composed in), so a shadow is tinted with one look-up a pixel.
std::array<QRgb, 256> tintOf(const QColor& color)
{
    QImage coverage(256, 1, QImage::Format_Alpha8);
    std::iota(coverage.bits(), coverage.bits() + 256, uchar(0));
    QImage tinted(256, 1, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter q(&tinted);
        q.drawImage(0, 0, coverage);
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(tinted.rect(), color);
    }
    std::array<QRgb, 256> tint;
    std::copy_n(reinterpret_cast<const QRgb*>(tinted.constBits()), 256, tint.begin());
    return tint;
}

// The shadow of a mask: black ones stay alpha alone, which the painter draws as black, a
// quarter of the memory to fill and to draw; others take their colour.
QImage tinted(QImage mask, const QColor& color)
{
    const std::array<QRgb, 256> tint = tintOf(color);
    if (color.red() == 0 && color.green() == 0 && color.blue() == 0) {
        uchar* const coverage = mask.bits();
        const qsizetype bytes = mask.sizeInBytes();
        for (qsizetype i = 0; i < bytes; ++i)
            coverage[i] = uchar(qAlpha(tint[coverage[i]]));
        return mask;
    }
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const uchar* from = mask.constBits();
    uchar* to = image.bits();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* coverage = from + qsizetype(y) * mask.bytesPerLine();
        auto* pixel = reinterpret_cast<QRgb*>(to + qsizetype(y) * image.bytesPerLine());
        for (int x = 0; x < mask.width(); ++x)
            pixel[x] = tint[coverage[x]];
    }
    return image;
}

double deviceRatio(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

// Where a caster's shadow is painted, and what may cut it there.
struct ShadowPlace {
    std::function<bool(const QWidget*)> through; // wrappers the shadow is painted past
    std::function<bool(const QWidget*)> stop;    // no climbing above these
};

// The widget the shadow of `target` is painted on: its parent, or the parent of the outermost
// wrapper it is painted past.
QWidget* shadowHostOf(const QWidget* target, const ShadowPlace& place)
{
    QWidget* host = target->parentWidget();
    if (!place.through)
        return host;
    for (QWidget* w = host; w && !w->isWindow() && !(place.stop && place.stop(w));
         w = w->parentWidget())
        if (place.through(w) && w->parentWidget())
            host = w->parentWidget();
    return host;
}

QRect inHost(const QWidget* w, const QWidget* host)
{
    return {w->mapTo(host, QPoint(0, 0)), w->size()};
}

// Where on `host` the shadow of `target` may show: past a wrapper that clips, beside it (nothing
// scrolls sideways), and above or below it only where the target's own edge shows inside it.
QRect shadowClip(const QWidget* target, const QWidget* host, const ShadowPlace& place)
{
    constexpr int far = 1 << 20;
    QRect clip(-far, -far, 2 * far, 2 * far);
    if (!place.through)
        return clip;
    const QRect own = inHost(target, host);
    for (const QWidget* w = target->parentWidget(); w && w != host; w = w->parentWidget()) {
        if (!place.through(w))
            continue;
        const QRect cut = inHost(w, host);
        QRect allowed(-far, cut.top(), 2 * far, cut.height());
        if (own.top() >= cut.top())
            allowed.setTop(-far);
        if (own.bottom() <= cut.bottom())
            allowed.setBottom(far);
        clip &= allowed;
    }
    return clip;
}

class ShadowHost : public QObject {
public:
    explicit ShadowHost(QWidget* parent) : QObject(parent) { parent->installEventFilter(this); }

    struct Caster {
        QPointer<QWidget> widget;
        std::function<bool(Effects::ShadowStyle&)> style;
        ShadowPlace place;
    };
    std::vector<Caster> casters;

    static ShadowHost* of(QWidget* parent)
    {
        for (QObject* child : parent->children())
            if (auto* host = dynamic_cast<ShadowHost*>(child))
                return host;
        return new ShadowHost(parent);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || event->type() != QEvent::Paint)
            return false;
        auto* host = static_cast<QWidget*>(watched);
        // The parent's own painting first, so its background cannot cover the shadows; the
        // children paint after this returns.
        host->removeEventFilter(this);
        static_cast<QObject*>(host)->event(event);
        host->installEventFilter(this);
        QPainter p(host);
        p.setRenderHint(QPainter::Antialiasing);
        std::erase_if(casters, [](const Caster& c) { return c.widget.isNull(); });
        // A repaint of a figure in one card reaches no other card's shadow.
        const QRegion& dirty = static_cast<QPaintEvent*>(event)->region();
        for (const Caster& c : casters) {
            Effects::ShadowStyle s;
            if (!c.widget->isVisible() || !host->isAncestorOf(c.widget) || !c.style(s) ||
                !dirty.intersects(Effects::shadowBounds(QRectF(inHost(c.widget, host)), s.blur,
                                                        s.offset)
                                      .toAlignedRect()) ||
                shadowHostOf(c.widget, c.place) != host)
                continue;
            const QRect clip = shadowClip(c.widget, host, c.place);
            if (clip.isEmpty())
                continue;
            p.save();
            p.setClipRect(clip, Qt::IntersectClip);
            Effects::shadow(p, QRectF(inHost(c.widget, host)), s.cornerRadius, s.color, s.blur,
                            s.offset);
            p.restore();
        }
        return true;
    }
};

// Repaints the host where the shadow was and where it goes: as the target moves, and as
// anything between it and the host moves (a scroll moving its content). The host is found
// again whenever the target or a widget above it changes its parent or the target is shown:
// pages put their cards into columns and scrolls after making them.
class ShadowWatch : public QObject {
public:
    ShadowWatch(QWidget* target, std::function<bool(Effects::ShadowStyle&)> style,
                ShadowPlace place)
        : QObject(target), target(target), style(std::move(style)), place(std::move(place))
    {
        target->installEventFilter(this);
        attach();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ParentChange:
            attach();
            break;
        case QEvent::Show:
            if (watched == target)
                attach();
            refresh();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            if (watched == target || below(static_cast<QWidget*>(watched)))
                refresh();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Between the target and its host: where a move moves the shadow on the host.
    bool below(const QWidget* w) const
    {
        return attachedTo && w != attachedTo && attachedTo->isAncestorOf(w);
    }

    void attach()
    {
        QWidget* host = shadowHostOf(target, place);
        if (host == attachedTo)
            return;
        for (const QPointer<QWidget>& w : std::as_const(above))
            if (w)
                w->removeEventFilter(this);
        above.clear();
        if (attachedTo)
            std::erase_if(ShadowHost::of(attachedTo)->casters,
                          [this](const ShadowHost::Caster& c) { return c.widget == target; });
        attachedTo = host;
        last = {};
        if (!host)
            return;
        // Painted past wrappers, it watches every widget above it up to the window: a move
        // below the host moves the shadow, a new parent anywhere may give it another host.
        for (QWidget* w = place.through ? target->parentWidget() : nullptr; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            above << w;
            if (w->isWindow())
                break;
        }
        ShadowHost::of(host)->casters.push_back({target, style, place});
    }

    void refresh()
    {
        QWidget* host = attachedTo;
        if (!host)
            return;
        Effects::ShadowStyle s;
        if (!style(s))
            return;
        const QRect now = Effects::shadowBounds(QRectF(inHost(target, host)), s.blur, s.offset)
                              .toAlignedRect();
        host->update(last.united(now));
        last = now;
    }

    QWidget* target;
    std::function<bool(Effects::ShadowStyle&)> style;
    ShadowPlace place;
    QPointer<QWidget> attachedTo;
    QList<QPointer<QWidget>> above;
    QRect last;
};

} // namespace

namespace Effects {

void blurAlpha(QImage& image, int radius)
{
    if (radius > 0 && image.format() == QImage::Format_Alpha8 && !image.isNull())
        BoxBlur(image, radius).run();
}

QRectF shadowBounds(const QRectF& rect, double blur, QPointF offset)
{
    const double reach = std::ceil(sigmaOf(blur) * 3) + 1;
    return rect.translated(offset).adjusted(-reach, -reach, reach, reach);
}

void shadow(QPainter& p, const QRectF& rect, double cornerRadius, const QColor& color, double blur,
            QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const double dpr = deviceRatio(p);
    const QString key = u"%1x%2|%3|%4|%5|%6"_s.arg(rect.width())
                            .arg(rect.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(dpr)
                            .arg(color.rgba(), 0, 16);
    static QHash<QString, QImage> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        QImage image = tinted(shadowMask(rect.size(), cornerRadius, blur, dpr), color);
        image.setDevicePixelRatio(dpr);
        it = cache.insert(key, image);
    }
    const double margin = std::ceil(sigmaOf(blur) * dpr * 3) / dpr;
    p.drawImage(rect.topLeft() + offset - QPointF(margin, margin), *it);
}

void brighten(QImage& image, double amount)
{
    if (amount == 0)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int delta = int(std::lround(amount * 255));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0)
                continue;
            // Premultiplied: the added light scales with coverage.
            const int d = delta * a / 255;
            auto channel = [&](int c) { return std::clamp(c + d, 0, a); };
            line[x] = qRgba(channel(qRed(px)), channel(qGreen(px)), channel(qBlue(px)), a);
        }
    }
}

void layered(QPainter& p, const QRectF& bounds, double scale, double brightness, double opacity,
             const std::function<void(QPainter&)>& draw)
{
    if (scale == 1 && brightness == 0) {
        const double before = p.opacity();
        p.setOpacity(before * opacity);
        draw(p);
        p.setOpacity(before);
        return;
    }
    const double dpr = deviceRatio(p);
    const QRect area = bounds.toAlignedRect();
    QImage layer(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHints(p.renderHints());
        q.translate(-area.topLeft());
        draw(q);
    }
    brighten(layer, brightness);
    p.save();
    p.setOpacity(p.opacity() * opacity);
    const QPointF centre = bounds.center();
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(area), layer);
    p.restore();
}

void castShadow(QWidget* target, std::function<bool(ShadowStyle&)> style,
                std::function<bool(const QWidget*)> through, std::function<bool(const QWidget*)> stop)
{
    new ShadowWatch(target, std::move(style), {std::move(through), std::move(stop)});
}

} // namespace Effects
