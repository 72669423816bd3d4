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
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The entry of a cache kept per font. Views use a few dozen fonts, each a copy of one ThemeFont
// keeps, so a copy is found by its shared data first; hashing a font hashes its family and
// every attribute at each call.
template <class V> V& slotOf(std::vector<std::pair<QFont, V>>& entries, const QFont& key)
{
    for (auto& [k, v] : entries)
        if (k.isCopyOf(key))
            return v;
    for (auto& [k, v] : entries)
        if (k == key)
            return v;
    if (entries.size() >= 64)
        entries.clear();
    return entries.emplace_back(key, V{}).second;
}

// A figure changes with every sample, and shaping each new one costs tens of times more than
// placing its glyphs. Where a font's digits are all as wide, kern with nothing beside them and
// keep their forms, a text with a 0 for each digit has the same glyph places and width; only
// the digits' glyphs differ. What a font does is read once from a probe of every pair of
// digits and every digit beside each sign figures put next to them.
constexpr char16_t besideDigits[] = u" ,.:;%+-/()\u2212\u00d7\u00a0\u2009\u202f";

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

struct Digits {
    bool interchangeable = false;
    QString signs;          // the signs of besideDigits the font has, checked beside digits
    quint32 glyphs[10] = {}; // each digit's glyph in the font's own run
};

// The runs of one line of `text` as QPainter::drawText lays it out, on a baseline at 0.
QList<QGlyphRun> layOut(const QString& text, const QFont& font, const QPaintDevice* device,
                        Qt::LayoutDirection direction)
{
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setTextDirection(direction);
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
    return runs;
}

// One run, one glyph a character, left to right: the glyph of character i is glyph i.
bool oneToOne(const QList<QGlyphRun>& runs, qsizetype length)
{
    return runs.size() == 1 && !runs.first().isRightToLeft() &&
           runs.first().glyphIndexes().size() == length;
}

Digits probe(const QFont& font)
{
    Digits d;
    const QFontMetricsF fm(font);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        if (!fm.inFont(QChar(c)))
            return d;
    for (const char16_t* s = besideDigits; *s; ++s)
        if (fm.inFont(QChar(*s)))
            d.signs += QChar(*s);
    // Every ordered pair of digits side by side, then each sign after a 9 and before and
    // after every digit: "9,0,1,…,9".
    QString text;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            text.append(QChar(u'0' + a)).append(QChar(u'0' + b));
    for (const QChar sign : std::as_const(d.signs)) {
        text += u'9';
        for (int a = 0; a < 10; ++a)
            text.append(sign).append(QChar(u'0' + a));
    }
    const QList<QGlyphRun> runs = layOut(text, font, nullptr, Qt::LeftToRight);
    if (!oneToOne(runs, text.size()))
        return d;
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    const QList<QPointF> at = runs.first().positions();
    // Each character's advance and glyph must not depend on which digit stands beside it: all
    // digits advance alike, and each sign alike before every digit.
    QHash<QChar, std::pair<quint32, double>> seen;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const bool digit = isDigit(text[i]);
        const double advance = at[i + 1].x() - at[i].x();
        const QChar kind = digit ? QChar(u'0') : text[i];
        if (!seen.contains(kind))
            seen.insert(kind, {glyphs[i], advance});
        const auto [glyph, first] = seen.value(kind);
        if (at[i].y() != at[0].y() || first != advance || (!digit && glyph != glyphs[i]))
            return d;
        if (digit) {
            quint32& own = d.glyphs[text[i].unicode() - u'0'];
            if (own && own != glyphs[i])
                return d;
            own = glyphs[i];
        }
    }
    // And a digit that ends a text is as wide as every other.
    const double advance = fm.horizontalAdvance(QChar(u'0'));
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (fm.horizontalAdvance(QChar(c)) != advance)
            return d;
    d.interchangeable = true;
    return d;
}

// `text` with a 0 for each digit, where that shapes as `text` does; otherwise empty.
QString pattern(const QString& text, const Digits& digits)
{
    if (!digits.interchangeable || std::none_of(text.begin(), text.end(), isDigit))
        return {};
    QString zeros = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            zeros[i] = u'0';
            continue;
        }
        const bool beside = (i > 0 && isDigit(text[i - 1])) ||
                            (i + 1 < text.size() && isDigit(text[i + 1]));
        if (beside && !digits.signs.contains(text[i]))
            return {};
    }
    return zeros;
}

// The entries kept for a font at a device resolution (0 for the screen's metrics).
struct FontCache {
    int dpiX, dpiY;
    QHash<QString, double> widths;
    QHash<QString, QList<QGlyphRun>> runs[3]; // by direction: left to right, right to left, auto
    // Figures, found from their forms' entries, kept apart.
    QHash<QString, double> figureWidths;
    QHash<QString, QList<QGlyphRun>> figureRuns[3];
};

// Views measure and draw the same few texts on every paint and layout; what a text came to is
// kept per font, each kind dropped for every font at once when too many were kept. New figures
// come with every sample, so they have a small room of their own: enough for what a sample
// measures and draws again, and once it is full, what is kept no longer grows, and neither the
// forms nor the fixed texts are pushed out.
struct Kept {
    std::vector<std::pair<QFont, std::vector<FontCache>>> fonts;
    qsizetype widths = 0, runs = 0, figureWidths = 0, figureRuns = 0;

    template <class Drop> void makeRoom(qsizetype& count, qsizetype most, Drop drop)
    {
        if (++count <= most)
            return;
        for (auto& [font, devices] : fonts)
            for (FontCache& c : devices)
                drop(c);
        count = 1;
    }
    void makeRoomForWidth()
    {
        makeRoom(widths, 8192, [](FontCache& c) { c.widths.clear(); });
    }
    void makeRoomForRuns()
    {
        makeRoom(runs, 4096, [](FontCache& c) { std::ranges::for_each(c.runs, clear); });
    }
    void makeRoomForFigureWidth()
    {
        makeRoom(figureWidths, 512, [](FontCache& c) { c.figureWidths.clear(); });
    }
    void makeRoomForFigureRuns()
    {
        makeRoom(figureRuns, 512, [](FontCache& c) { std::ranges::for_each(c.figureRuns, clear); });
    }
    static void clear(QHash<QString, QList<QGlyphRun>>& ofDirection) { ofDirection.clear(); }
};

Kept& kept()
{
    thread_local Kept k;
    return k;
}

FontCache& cacheOf(const QFont& font, const QPaintDevice* device)
{
    std::vector<FontCache>& devices = slotOf(kept().fonts, font);
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    for (FontCache& c : devices)
        if (c.dpiX == dpiX && c.dpiY == dpiY)
            return c;
    return devices.emplace_back(FontCache{dpiX, dpiY, {}, {}, {}, {}});
}

// What digits do is the face's, at every size: an unhinted face scales its advances, kerning
// none included, and keeps its glyphs. A hinted one may round each glyph its own way at a size.
const Digits& digitsOf(const QFont& font)
{
    thread_local std::vector<std::pair<QFont, std::optional<Digits>>> faces;
    QFont face = font;
    if (font.hintingPreference() == QFont::PreferNoHinting)
        face.setPixelSize(64);
    std::optional<Digits>& digits = slotOf(faces, face);
    if (!digits)
        digits = probe(face);
    return *digits;
}

double measured(const QString& text, const QFont& font, const QFontMetricsF& fm)
{
    FontCache& c = cacheOf(font, nullptr);
    if (auto it = c.widths.constFind(text); it != c.widths.constEnd())
        return *it;
    if (auto it = c.figureWidths.constFind(text); it != c.figureWidths.constEnd())
        return *it;
    const QString zeros = pattern(text, digitsOf(font));
    if (zeros.isEmpty()) {
        kept().makeRoomForWidth();
        return *c.widths.insert(text, fm.horizontalAdvance(text));
    }
    auto form = c.widths.constFind(zeros);
    if (form == c.widths.constEnd()) {
        kept().makeRoomForWidth();
        form = c.widths.insert(zeros, fm.horizontalAdvance(zeros));
    }
    const double w = *form;
    kept().makeRoomForFigureWidth();
    c.figureWidths.insert(text, w);
    return w;
}

// A text shaped once is kept as its glyph runs, placed on a baseline at 0, per font, text,
// direction and the device's resolution, which decides the font's pixel size.
const QList<QGlyphRun>& shaped(const QString& text, const QFont& font, const QPainter& p)
{
    const QPaintDevice* device = p.device();
    const Qt::LayoutDirection direction = p.layoutDirection();
    FontCache& c = cacheOf(font, device);
    const int d = std::clamp(int(direction), 0, 2);
    QHash<QString, QList<QGlyphRun>>& ofText = c.runs[d];
    if (auto it = ofText.constFind(text); it != ofText.constEnd())
        return *it;
    QHash<QString, QList<QGlyphRun>>& figures = c.figureRuns[d];
    if (auto it = figures.constFind(text); it != figures.constEnd())
        return *it;
    const Digits& digits = digitsOf(font);
    const QString zeros = direction != Qt::RightToLeft ? pattern(text, digits) : QString();
    if (!zeros.isEmpty()) {
        auto model = ofText.constFind(zeros);
        if (model == ofText.constEnd()) {
            kept().makeRoomForRuns();
            model = ofText.insert(zeros, layOut(zeros, font, device, direction));
        }
        if (oneToOne(*model, text.size())) {
            QGlyphRun run = model->first();
            QList<quint32> glyphs = run.glyphIndexes();
            for (qsizetype i = 0; i < text.size(); ++i)
                if (isDigit(text[i]))
                    glyphs[i] = digits.glyphs[text[i].unicode() - u'0'];
            run.setGlyphIndexes(glyphs);
            kept().makeRoomForFigureRuns();
            return *figures.insert(text, {run});
        }
    }
    kept().makeRoomForRuns();
    return *ofText.insert(text, layOut(text, font, device, direction));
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
    // Each band rasterises the whole path again: under a clip, only the rows it lets through
    // count, and a clip a few rows high is one fill.
    QRect rows = p.transform().mapRect(path.boundingRect()).toAlignedRect();
    if (p.hasClipping())
        rows &= p.transform().mapRect(p.clipBoundingRect()).toAlignedRect();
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

namespace {

// One rounded end of a filled rounded rectangle: every pixel its shape covers in part lies in its
// two ends, and each end's pixels follow from its own edge, the radius and the brush alone.
struct EndKey {
    bool right;
    double edge;   // the shape's outer edge, from the end's left side
    double top;    // the shape's top, from the end's top
    QSize size;    // the end's, in logical pixels
    double radius, dpr;
    QRgb colour;
    bool operator==(const EndKey&) const = default;
};

size_t qHash(const EndKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.right, k.edge, k.top, k.size.width(), k.size.height(), k.radius,
                      k.colour);
}

// The end as fillPath draws it in a colour, made once: a moving bar repaints its end on every
// sample, and an image of it costs a small part of filling the shape again.
const QImage& endImage(const QRectF& rect, double radius, const QColor& colour, const QRect& end,
                       bool right, double dpr)
{
    const EndKey key{right,
                     (right ? rect.right() : rect.left()) - end.left(),
                     rect.top() - end.top(),
                     end.size(),
                     radius,
                     dpr,
                     colour.rgba()};
    thread_local QHash<EndKey, QImage> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() > 256)
        cache.clear();
    QImage image(end.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // A shape just long enough that its other end lies outside this one.
    const double length = 2 * radius + 4;
    const QRectF shape = right ? QRectF(rect.right() - length, rect.top(), length, rect.height())
                               : QRectF(rect.left(), rect.top(), length, rect.height());
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing);
    q.translate(-end.topLeft());
    q.fillPath(path, colour);
    q.end();
    // A copy, without the paint engine the image keeps once painted on, which takes several
    // times the end's own pixels: a moving bar makes a new end at every sample.
    return *cache.insert(key, image.copy());
}

} // namespace

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QBrush& brush,
                 const QRegion& dirty)
{
    const auto shape = [&] {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    };
    const QPaintDevice* device = p.device();
    const double dpr = device ? device->devicePixelRatioF() : 1.0;
    const QTransform& t = p.transform();
    // Whole logical pixels are whole device pixels only under a whole translation and scale,
    // and the rows between the ends are whole when the top and bottom are.
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                       t.dy() == std::floor(t.dy()) && dpr == std::floor(dpr) &&
                       rect.top() == std::floor(rect.top()) &&
                       rect.bottom() == std::floor(rect.bottom());
    const int inX = int(std::ceil(rect.left() + radius));
    const int outX = int(std::floor(rect.right() - radius));
    if (!whole || rect.isEmpty() || outX <= inX) {
        fillPath(p, shape(), brush);
        return;
    }
    const QRect bounds = rect.toAlignedRect();
    const QRect left(QPoint(bounds.left(), bounds.top()), QPoint(inX - 1, bounds.bottom()));
    const QRect right(QPoint(outX, bounds.top()), QPoint(bounds.right(), bounds.bottom()));
    const QRect middle(QPoint(inX, bounds.top()), QPoint(outX - 1, bounds.bottom()));
    if (brush.style() == Qt::SolidPattern) {
        for (const auto& [end, isRight] : {std::pair{left, false}, std::pair{right, true}})
            if (dirty.intersects(end))
                p.drawImage(end.topLeft(),
                            endImage(rect, radius, brush.color(), end, isRight, dpr));
    } else if (const QRegion ends = dirty & (QRegion(left) + right); !ends.isEmpty()) {
        // A gradient's colours follow the place, so its ends are filled from the shape itself.
        p.save();
        p.setClipRegion(ends, Qt::IntersectClip);
        fillPath(p, shape(), brush);
        p.restore();
    }
    for (const QRect& part : dirty & middle)
        p.fillRect(part, brush);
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
    thread_local std::vector<std::pair<QFont, std::optional<double>>> heights;
    std::optional<double>& height = slotOf(heights, font);
    if (!height)
        height = QFontMetricsF(font).height();
    return *height;
}

namespace {

// A text as it goes into its box: what is shown of it (cut to the box) and where its line
// stands.
struct Setting {
    QString text;   // as measured, on its one line
    QString shown;  // cut to the box where it does not fit
    QPointF origin; // the baseline's start
    double width = 0;
};

Setting set(const QRectF& box, const QString& raw, const QFont& font, Qt::Alignment alignment)
{
    Setting s;
    s.text = Text::oneLine(raw);
    const QFontMetricsF fm(font);
    // Eliding leaves a text that fits as it is.
    s.shown = s.text;
    s.width = measured(s.text, font, fm);
    if (s.width > box.width() + 0.5) {
        s.shown = fm.elidedText(s.text, Qt::ElideRight, box.width() + 0.5);
        s.width = fm.horizontalAdvance(s.shown);
    }
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - s.width;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - s.width / 2;
    double y;
    if (alignment & Qt::AlignTop)
        y = box.top() + fm.ascent();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - fm.descent();
    else
        y = box.center().y() - fm.height() / 2 + fm.ascent();
    s.origin = {x, y};
    return s;
}

} // namespace

double text(QPainter& p, const QRectF& box, const QString& raw, const QFont& font,
            const QColor& color, Qt::Alignment alignment)
{
    if (box.width() <= 0 || raw.isEmpty())
        return 0;
    // Outside text draws as what it is, on its one line (see Text::oneLine).
    const Setting s = set(box, raw, font, alignment);
    if (s.shown != s.text)
        noteCut(p, box, s.text);
    p.setFont(font);
    p.setPen(color);
    line(p, s.origin, s.shown, font);
    return s.width;
}

double paint(QPainter& p, const Piece& piece)
{
    return text(p, piece.box, piece.text, piece.font, piece.color, piece.alignment);
}

QRectF placed(const QRectF& box, const QString& raw, const QFont& font, Qt::Alignment alignment)
{
    if (box.width() <= 0 || raw.isEmpty())
        return {};
    const Setting s = set(box, raw, font, alignment);
    const QFontMetricsF fm(font);
    return {s.origin.x(), s.origin.y() - fm.ascent(), s.width, fm.ascent() + fm.descent()};
}

} // namespace Draw
