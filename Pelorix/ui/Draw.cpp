#include "ui/Draw.h"

#include "common/Text.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// Shaping a text is most of what measuring it costs, and views measure the same few texts on
// every paint and layout; the widths are kept per thread, as fonts are.
double measured(const QString& text, const QFont& font, const QFontMetricsF& fm)
{
    thread_local QHash<QFont, QHash<QString, double>> widths;
    thread_local qsizetype count = 0;
    if (count > 8192) {
        widths.clear();
        count = 0;
    }
    QHash<QString, double>& ofFont = widths[font];
    auto it = ofFont.constFind(text);
    if (it != ofFont.constEnd())
        return *it;
    ++count;
    return *ofFont.insert(text, fm.horizontalAdvance(text));
}

// Shaping is most of what drawing a line of text costs. A text shaped once is kept as its glyph
// runs, placed on a baseline at 0, per font, text, direction and the device's resolution, which
// decides the font's pixel size.
struct ShapeKey {
    QFont font;
    int dpiX, dpiY;
    Qt::LayoutDirection direction;
    bool operator==(const ShapeKey&) const = default;
};

size_t qHash(const ShapeKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.dpiX, k.dpiY, int(k.direction));
}

const QList<QGlyphRun>& shaped(const QString& text, const QFont& font, const QPainter& p)
{
    const QPaintDevice* device = p.device();
    const ShapeKey key{font, device ? device->logicalDpiX() : 0, device ? device->logicalDpiY() : 0,
                       p.layoutDirection()};
    thread_local QHash<ShapeKey, QHash<QString, QList<QGlyphRun>>> cache;
    thread_local qsizetype count = 0;
    if (count > 4096) {
        cache.clear();
        count = 0;
    }
    QHash<QString, QList<QGlyphRun>>& ofFont = cache[key];
    if (auto it = ofFont.constFind(text); it != ofFont.constEnd())
        return *it;
    ++count;
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setTextDirection(key.direction);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine first = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> at = run.positions();
        for (QPointF& point : at)
            point.ry() -= first.ascent();
        run.setPositions(at);
    }
    return *ofFont.insert(text, std::move(runs));
}

// What a layout would lay out otherwise than one line of QPainter::drawText: breaks, tabs.
bool plainLine(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// The texts each widget cut at its last paint. A paint forgets the cuts of the area it
// repaints before the widget draws them anew; hovering a cut shows its whole text.
class CutTips : public QObject {
public:
    static CutTips& shared()
    {
        static CutTips* tips = [] {
            auto* t = new CutTips(qApp);
            qApp->installEventFilter(t);
            return t;
        }();
        return *tips;
    }

    QHash<const QWidget*, QList<Draw::Cut>> cuts;

    void note(const QWidget* widget, const Draw::Cut& cut)
    {
        auto it = cuts.find(widget);
        if (it == cuts.end()) {
            it = cuts.insert(widget, {});
            connect(widget, &QObject::destroyed, this, [this, widget] { cuts.remove(widget); });
        }
        if (!it->contains(cut))
            it->append(cut);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Paint && type != QEvent::ToolTip) || !watched->isWidgetType())
            return false;
        auto it = cuts.find(static_cast<const QWidget*>(watched));
        if (it == cuts.end())
            return false;
        if (type == QEvent::Paint) {
            const QRegion repainted = static_cast<QPaintEvent*>(event)->region();
            it->removeIf([&](const Draw::Cut& c) {
                return repainted.intersects(c.box.toAlignedRect());
            });
            return false;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        for (const Draw::Cut& c : std::as_const(*it))
            if (c.box.contains(help->pos())) {
                auto* owner = static_cast<QWidget*>(watched);
                if (!ToolTips::show(owner, c.text, help->globalPos()))
                    QToolTip::showText(help->globalPos(), plainToolTip(c.text), owner,
                                       c.box.toAlignedRect());
                return true;
            }
        return false;
    }

private:
    using QObject::QObject;
};

// Words of `text` between blanks, a word of signs alone ("₽", "+") kept with the word before
// it so that no line starts with one.
QList<QString> breakableWords(const QString& text)
{
    QList<QString> words;
    for (QStringView word : Text::words(text)) {
        const bool signs = std::none_of(word.begin(), word.end(),
                                        [](QChar c) { return c.isLetterOrNumber(); });
        if (signs && !words.isEmpty())
            words.last() += u' ' + word.toString();
        else
            words.append(word.toString());
    }
    return words;
}

// The words filled greedily into lines no wider than `limit` (a word wider stays alone).
QList<QString> filled(const QList<QString>& words, const QFont& font, double limit)
{
    QList<QString> lines;
    for (const QString& word : words) {
        if (!lines.isEmpty()) {
            const QString longer = lines.last() + u' ' + word;
            if (Draw::width(longer, font) <= limit) {
                lines.last() = longer;
                continue;
            }
        }
        lines.append(word);
    }
    return lines;
}

} // namespace

namespace Draw {

Fit fit(const QString& raw, const QFont& font, double room, double floor)
{
    const QString text = Text::oneLine(raw);
    // Draw::text cuts what is wider than its box by more than half a pixel.
    const double limit = room + 0.5;
    Fit out{font, {text}};
    const double natural = width(text, font);
    if (natural <= limit || natural <= 0 || room <= 0)
        return out;
    const bool points = font.pointSizeF() > 0;
    const double size = points ? font.pointSizeF() : font.pixelSize();
    const auto sized = [&](double scale) {
        QFont f = font;
        if (points)
            f.setPointSizeF(size * scale);
        else
            f.setPixelSize(std::max(1, int(size * scale)));
        return f;
    };
    // Glyph widths do not scale exactly with the size: shrink until it really fits.
    floor = std::clamp(floor, 0.1, 1.0);
    double scale = std::max(room / natural, floor);
    for (;;) {
        out.font = sized(scale);
        const double w = width(text, out.font);
        if (w <= limit || scale <= floor)
            break;
        scale = std::max(floor, scale * std::min(0.99, room / w));
    }
    if (width(text, out.font) <= limit)
        return out;
    const QList<QString> words = breakableWords(text);
    QList<QString> lines = filled(words, out.font, limit);
    // As even as the same number of lines allows: narrow the limit while the count holds.
    for (;;) {
        double widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, width(line, out.font));
        const QList<QString> narrower = filled(words, out.font, widest - 0.5);
        if (narrower.size() != lines.size() || narrower == lines)
            break;
        lines = narrower;
    }
    out.lines = lines;
    return out;
}

QList<Cut> cuts(const QWidget* widget)
{
    return CutTips::shared().cuts.value(widget);
}

void noteCut(QPainter& p, const QRectF& box, const QString& text)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Widget || text.isEmpty())
        return;
    const auto* widget = static_cast<const QWidget*>(device);
    CutTips::shared().note(widget, {p.combinedTransform().mapRect(box), text});
}

void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush)
{
    // Rows in device pixels: a band this high stays under 96 spans for the rounded shapes of
    // the views, corners included.
    constexpr int bandRows = 16;
    const QRect rows = p.transform().mapRect(path.boundingRect()).toAlignedRect();
    if (rows.height() <= bandRows || !p.transform().isAffine() ||
        p.transform().type() > QTransform::TxScale) {
        p.fillPath(path, brush);
        return;
    }
    const QTransform back = p.transform().inverted();
    for (int y = rows.top(); y <= rows.bottom(); y += bandRows) {
        p.save();
        p.setClipRect(back.mapRect(QRectF(rows.left(), y, rows.width(), bandRows)),
                      Qt::IntersectClip);
        p.fillPath(path, brush);
        p.restore();
    }
}

void line(QPainter& p, QPointF origin, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return;
    if (!plainLine(text)) {
        p.setFont(font);
        p.drawText(origin, text);
        return;
    }
    // drawText starts its line at the pen position cut to a 64th of a pixel, before any
    // scaling of the painter.
    const QPointF at(double(int(origin.x() * 64)) / 64, origin.y());
    for (const QGlyphRun& run : shaped(text, font, p))
        p.drawGlyphRun(at, run);
}

double width(const QString& text, const QFont& font)
{
    return measured(Text::oneLine(text), font, QFontMetricsF(font));
}

double lineHeight(const QFont& font)
{
    thread_local QHash<QFont, double> heights;
    if (auto it = heights.constFind(font); it != heights.constEnd())
        return *it;
    if (heights.size() > 256)
        heights.clear();
    return *heights.insert(font, QFontMetricsF(font).height());
}

double text(QPainter& p, const QRectF& box, const QString& raw, const QFont& font,
            const QColor& color, Qt::Alignment alignment)
{
    if (box.width() <= 0 || raw.isEmpty())
        return 0;
    // Outside text draws as what it is, on its one line (see Text::oneLine).
    const QString text = Text::oneLine(raw);
    const QFontMetricsF fm(font);
    // Eliding leaves a text that fits as it is.
    QString shown = text;
    double w = measured(text, font, fm);
    if (w > box.width() + 0.5) {
        shown = fm.elidedText(text, Qt::ElideRight, box.width() + 0.5);
        w = fm.horizontalAdvance(shown);
        noteCut(p, box, text);
    }
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    double y;
    if (alignment & Qt::AlignTop)
        y = box.top() + fm.ascent();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - fm.descent();
    else
        y = box.center().y() - fm.height() / 2 + fm.ascent();
    p.setFont(font);
    p.setPen(color);
    line(p, QPointF(x, y), shown, font);
    return w;
}

} // namespace Draw
