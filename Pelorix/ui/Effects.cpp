#include "ui/Effects.h"

#include "ui/Shapes.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The designs' shadow radius is about two standard deviations of the blur.
double sigmaOf(double blur)
{
    return blur / 2;
}

// One pass of a running-sum box blur over the alpha channel of an Alpha8 image, along rows or
// columns. Three passes approximate a gaussian.
void boxPass(QImage& image, int radius, bool rows)
{
    const int w = image.width(), h = image.height();
    const int lines = rows ? h : w, length = rows ? w : h;
    std::vector<int> line(static_cast<size_t>(std::max(length, 0)));
    const int window = 2 * radius + 1;
    for (int i = 0; i < lines; ++i) {
        auto at = [&](int j) -> uchar& {
            return rows ? image.scanLine(i)[j] : image.scanLine(j)[i];
        };
        for (int j = 0; j < length; ++j)
            line[size_t(j)] = at(j);
        int sum = 0;
        for (int j = -radius - 1; j < radius; ++j)
            sum += (j >= 0 && j < length) ? line[size_t(j)] : 0;
        for (int j = 0; j < length; ++j) {
            const int in = j + radius, out = j - radius - 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
            at(j) = uchar(sum / window);
        }
    }
}

QImage blurredMask(const QSizeF& size, double cornerRadius, double blur, double dpr)
{
    const double sigma = sigmaOf(blur) * dpr;
    const int margin = int(std::ceil(sigma * 3));
    const QSize px(int(std::ceil(size.width() * dpr)) + 2 * margin,
                   int(std::ceil(size.height() * dpr)) + 2 * margin);
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::rounded(QRectF(margin, margin, size.width() * dpr, size.height() * dpr),
                                   cornerRadius * dpr),
                   Qt::black);
    }
    // Box width for three passes: sqrt(12 sigma^2 / 3 + 1).
    const int radius = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    if (radius > 0)
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(mask, radius, true);
            boxPass(mask, radius, false);
        }
    return mask;
}

double deviceRatio(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

class ShadowHost : public QObject {
public:
    explicit ShadowHost(QWidget* parent) : QObject(parent) { parent->installEventFilter(this); }

    struct Caster {
        QPointer<QWidget> widget;
        std::function<bool(Effects::ShadowStyle&)> style;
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
        for (const Caster& c : casters) {
            Effects::ShadowStyle s;
            if (!c.widget->isVisible() || c.widget->parentWidget() != host || !c.style(s))
                continue;
            Effects::shadow(p, QRectF(c.widget->geometry()), s.cornerRadius, s.color, s.blur,
                            s.offset);
        }
        return true;
    }
};

// Repaints the parent where the shadow was and where it goes.
class ShadowWatch : public QObject {
public:
    ShadowWatch(QWidget* target, std::function<bool(Effects::ShadowStyle&)> style)
        : QObject(target), style(std::move(style))
    {
        target->installEventFilter(this);
        attach(target);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* target = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::ParentChange:
            attach(target);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            refresh(target);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void attach(QWidget* target)
    {
        QWidget* parent = target->parentWidget();
        if (!parent || parent == attachedTo)
            return;
        attachedTo = parent;
        ShadowHost::of(parent)->casters.push_back({target, style});
    }

    void refresh(QWidget* target)
    {
        QWidget* parent = target->parentWidget();
        if (!parent)
            return;
        Effects::ShadowStyle s;
        if (!style(s))
            return;
        const QRect now =
            Effects::shadowBounds(QRectF(target->geometry()), s.blur, s.offset).toAlignedRect();
        parent->update(last.united(now));
        last = now;
    }

    std::function<bool(Effects::ShadowStyle&)> style;
    QWidget* attachedTo = nullptr;
    QRect last;
};

} // namespace

namespace Effects {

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
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        const QImage mask = blurredMask(rect.size(), cornerRadius, blur, dpr);
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter q(&tinted);
            q.drawImage(0, 0, mask);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            q.fillRect(tinted.rect(), color);
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(tinted));
        pixmap.setDevicePixelRatio(dpr);
        it = cache.insert(key, pixmap);
    }
    const double margin = std::ceil(sigmaOf(blur) * dpr * 3) / dpr;
    p.drawPixmap(rect.topLeft() + offset - QPointF(margin, margin), *it);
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

void castShadow(QWidget* target, std::function<bool(ShadowStyle&)> style)
{
    new ShadowWatch(target, std::move(style));
}

} // namespace Effects
