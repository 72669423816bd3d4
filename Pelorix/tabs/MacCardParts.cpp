/*
 * Paints the parts of the Mac card by hand: the figures, the memory bar, its legend, and the
 * header and rows of the application list. Each model or parts setter compares the new data with
 * what it holds and returns if nothing it shows has changed; otherwise it asks for a repaint, and
 * for a new layout where the size may differ. The bar blends between two lists of parts, while a
 * row narrows its repaint to the areas that changed. The reading methods repeat the geometry of
 * the paint events, so a change of position must be made in both.
 */
#include "tabs/MacCardParts.h"

#include "common/Text.h"
#include "ui/Draw.h"
#include "ui/Palette.h"
#include "ui/ThemeFont.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QFont bigFont(double scale = 1)
{
    return ThemeFont::mono(56 * scale, QFont::Black);
}
QFont ofFont()
{
    return ThemeFont::display(20);
}
QFont statLabelFont()
{
    return ThemeFont::system(12.5);
}
QFont statValueFont()
{
    return ThemeFont::system(12.5, QFont::DemiBold);
}

constexpr double figureGap = 6, statGap = 4, statRowGap = 2, minSpace = 8;

// Height of a font's line box, and where its baseline sits in it.
double ascent(const QFont& f)
{
    return QFontMetricsF(f).ascent();
}
double descent(const QFont& f)
{
    return QFontMetricsF(f).descent();
}

int ceilInt(double v)
{
    return int(std::ceil(v));
}

// The radius is half the shorter side, so the ends are half circles on a wide bar and the corners
// still fit when it is narrower than tall.
QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    const double radius = std::min(r.height(), r.width()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// The bar and the legend both take their colours here, which keeps a square the colour of its
// segment. The cache leaves the switch for the final return, which also answers for a value
// outside the enum.
QColor memoryColor(MacCardModel::Segment segment)
{
    switch (segment) {
    case MacCardModel::Segment::apps:
        return Palette::text();
    case MacCardModel::Segment::system:
        return Palette::memorySystem();
    case MacCardModel::Segment::compressed:
        return Palette::memoryCompressed();
    case MacCardModel::Segment::cache:
        break;
    }
    return Palette::memoryCache();
}

// Figures ------------------------------------------------------------------------------------

MacFigures::MacFigures(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MacFigures::setModel(const QString& u, const QString& t, const QList<MacCardModel::Stat>& s)
{
    if (u == used && t == total && s == stats)
        return;
    // The old minimum has to be measured before the fields change, since minimumSizeHint reads
    // them. A sample that leaves it and the number of stats as they were just repaints, without a
    // new layout.
    const QSize least = minimumSizeHint();
    const bool resize = s.size() != stats.size();
    used = u;
    total = t;
    stats = s;
    if (resize || minimumSizeHint() != least)
        updateGeometry();
    update();
}

double MacFigures::statsWidth() const
{
    // The widest row decides, label with its colon and value measured together, because each row
    // is set against the right edge on its own rather than in two columns.
    double w = 0;
    for (const auto& s : stats)
        w = std::max(w, Draw::width(s.label + u':', statLabelFont()) + statGap +
                            Draw::width(s.value, statValueFont()));
    return w;
}

double MacFigures::statsHeight() const
{
    const double line = Draw::lineHeight(statValueFont());
    // Gaps stand between rows, so three rows take three lines and two gaps. The empty list is a
    // case of its own, as the formula would give it a height of −2.
    return stats.isEmpty() ? 0 : stats.size() * line + (stats.size() - 1) * statRowGap;
}

QSize MacFigures::sizeHint() const
{
    const double w = Draw::width(used, bigFont()) + figureGap + Draw::width(total, ofFont()) +
                     minSpace + statsWidth();
    // The height comes from the large figure at full size, or from the stats if they are taller,
    // so it doesn't change when a narrow card shrinks the figure.
    const double h = std::max(ascent(bigFont()) + descent(bigFont()), statsHeight());
    return {ceilInt(w), ceilInt(h)};
}

// The large figure at its least size beside the rest, which never gives way.
QSize MacFigures::minimumSizeHint() const
{
    // The 0.4 is the lower limit of the scale in paintEvent; change both together, or the figure
    // will run into the stats at the least width.
    return {ceilInt(0.4 * Draw::width(used, bigFont()) + figureGap + Draw::width(total, ofFont()) +
                    minSpace + statsWidth()),
            sizeHint().height()};
}

void MacFigures::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double h = height(), w = width();
    const double sw = statsWidth();

    // The large figure gives way first: down to 0.4 of its size.
    const double ofWidth = Draw::width(total, ofFont());
    // What the large figure may take once the rest has its full width. In 400 with stats of 180
    // and a total of 70 it is 400 − 180 − 8 − 70 − 6 = 136: a figure 200 wide is scaled to 0.68,
    // one 400 wide would need 0.34 and stops at 0.4. An empty figure has no width to divide by and
    // keeps scale 1.
    const double room = w - sw - minSpace - ofWidth - figureGap;
    const double natural = Draw::width(used, bigFont());
    const double scale = natural > 0 ? std::clamp(room / natural, 0.4, 1.0) : 1.0;
    const QFont big = bigFont(scale);
    // Taken from the full-size font, not the scaled one, so the baseline stays put while the
    // figure shrinks, and the total shares it.
    const double baseline = h - descent(bigFont());

    p.setPen(Palette::text());
    Draw::line(p, QPointF(0, baseline), used, big);
    // Measured again in the scaled font, so the total follows the figure as drawn.
    const double usedWidth = Draw::width(used, big);
    p.setPen(Palette::secondary());
    Draw::line(p, QPointF(usedWidth + figureGap, baseline), total, ofFont());

    // Stats, right-aligned, the last row on the bottom edge.
    const double line = Draw::lineHeight(statValueFont());
    double top = h - statsHeight();
    for (const auto& s : stats) {
        const double vw = Draw::width(s.value, statValueFont());
        const QString label = s.label + u':';
        const double lw = Draw::width(label, statLabelFont());
        Draw::text(p, QRectF(w - vw, top, vw, line), s.value, statValueFont(), Palette::text());
        Draw::text(p, QRectF(w - vw - statGap - lw, top, lw, line), label, statLabelFont(),
                   Palette::secondary());
        top += line + statRowGap;
    }
}

// Bar ----------------------------------------------------------------------------------------

MemoryBar::MemoryBar(QWidget* parent) : QWidget(parent), progress(this, 1)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback reads travel at the time it is called, which is why setParts stores the new
    // distance before it starts a move.
    progress.setPixels([this] { return travel; });
}

void MemoryBar::setParts(const QList<MacCardModel::Part>& parts, quint64 usedBytes)
{
    // While first is set even equal parts go through, so the initial call settles from, to and the
    // progress.
    if (parts == to && usedBytes == used && !first)
        return;
    // Where the parts are drawn now.
    QList<MacCardModel::Part> now = to;
    // A sample may arrive in the middle of a move. A share going from 0.40 to 0.50 is drawn at
    // 0.45 when the progress is 0.5, and the next move starts from there instead of jumping to
    // 0.50 first.
    const double t = progress.value();
    for (qsizetype i = 0; i < now.size() && i < from.size(); ++i)
        now[i].share = from[i].share + (to[i].share - from[i].share) * t;
    // A move of less than a pixel looks the same at once, without the frames.
    double moves = 0;
    for (qsizetype i = 0; i < now.size() && i < parts.size(); ++i)
        moves = std::max(moves, std::abs(parts[i].share - now[i].share));
    // The largest change of a share in device pixels: 0.004 in a bar 500 wide at a ratio of 2 is
    // 4. Before the bar has a width this is 0, so the parts are set without a move.
    travel = moves * width() * devicePixelRatioF();
    // Parts are blended by index, so both lists must have the same length. The shares can also
    // shift while the used bytes stay equal; that is shown at once.
    const bool animate = !first && usedBytes != used && parts.size() == to.size() && travel >= 1;
    if (animate) {
        from = now;
        to = parts;
        // The progress goes back to 0 without animation first, because from now holds the shares
        // as drawn. Left at 1, the bar would show its target immediately and have nothing to run
        // through.
        progress.animateTo(0, std::nullopt);
        progress.animateTo(1, themeAnimation());
    } else {
        // With both lists equal the blend gives the same shares at whatever progress, so an
        // earlier move leaves no trace.
        from = to = parts;
        progress.animateTo(1, std::nullopt);
    }
    used = usedBytes;
    first = false;
    update();
}

void MemoryBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    const QPainterPath shape = capsule(track);
    p.fillPath(shape, Palette::tileFill());
    // The segments are plain rectangles; the clip gives the bar its round ends. The fill of the
    // track stays visible in the gaps and past the last segment.
    p.setClipPath(shape);
    const double t = progress.value();
    QList<MacCardModel::Part> shown = to;
    for (qsizetype i = 0; i < shown.size() && i < from.size(); ++i)
        shown[i].share = from[i].share + (to[i].share - from[i].share) * t;
    const QList<double> widths = MacCardModel::widths(shown, track.width());
    double x = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // A segment too narrow to draw still moves x by its gap. In a bar 400 wide, shares of 0.5
        // and 0.25 are drawn as 198 from 0 and 98 from 200, so each starts where its share begins
        // as long as those before it are not cut to 0.
        if (widths[i] > 0)
            p.fillRect(QRectF(x, 0, widths[i], track.height()), memoryColor(shown[i].segment));
        x += widths[i] + 2;
    }
}

// Legend -------------------------------------------------------------------------------------

namespace {

QFont legendFont()
{
    return ThemeFont::system(12);
}
constexpr double swatch = 9, swatchGap = 7, entryGap = 16;

} // namespace

MemoryLegend::MemoryLegend(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MemoryLegend::setParts(const QList<MacCardModel::Part>& p)
{
    // Only names and colours are drawn; shares change every sample.
    bool same = p.size() == parts.size();
    for (qsizetype i = 0; same && i < p.size(); ++i)
        same = p[i].segment == parts[i].segment && p[i].legend == parts[i].legend;
    // The stored parts keep their old shares when only those differ, so the shares held here must
    // not be used for anything shown.
    if (same)
        return;
    parts = p;
    updateGeometry();
    update();
}

QSize MemoryLegend::sizeHint() const
{
    double w = 0;
    // The gap comes before each entry but the first: names 50 and 60 wide need 66 + 16 + 76 = 158.
    for (qsizetype i = 0; i < parts.size(); ++i)
        w += (i ? entryGap : 0) + swatch + swatchGap + Draw::width(parts[i].legend, legendFont());
    return {ceilInt(w), ceilInt(std::max(swatch, Draw::lineHeight(legendFont())))};
}

QSize MemoryLegend::minimumSizeHint() const
{
    // A minimum width of 0 lets the card be narrower than the legend; paintEvent then limits each
    // name to the width that is left.
    return {0, sizeHint().height()};
}

void MemoryLegend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    double x = 0;
    for (const auto& part : parts) {
        QPainterPath square;
        square.addRoundedRect(QRectF(x, (h - swatch) / 2, swatch, swatch), 3, 3);
        p.fillPath(square, memoryColor(part.segment));
        x += swatch + swatchGap;
        const double tw = Draw::width(part.legend, legendFont());
        // Past the right edge the remaining width would be negative, so it is held at 0. x still
        // advances by the full name, which keeps the entries in their places.
        Draw::text(p, QRectF(x, 0, std::min(tw, std::max(width() - x, 0.0)), h), part.legend,
                   legendFont(), Palette::secondary());
        x += tw + entryGap;
    }
}

// Application list -----------------------------------------------------------------------------

namespace {

// In a row 300 wide these put the CPU column at 224 to 288, the memory column at 144 to 214 and
// the name at 12 to 134. The header and the rows both measure from the right edge with them, which
// lines the captions up with the figures.
constexpr double rowPadding = 12, columnGap = 10, memoryColumn = 70, cpuColumn = 64;
// The two figure columns and some room for a cut name: a narrower row would draw the columns
// over the name.
constexpr int leastRowWidth = int(2 * rowPadding + 2 * columnGap + memoryColumn + cpuColumn) + 24;
constexpr double barRadius = 11; // the share bar's corners, where it is long enough

QFont headerFont()
{
    return ThemeFont::system(11.5, QFont::DemiBold);
}

QFont appNameFont()
{
    return ThemeFont::system(13.5, QFont::DemiBold);
}

QFont appCountFont()
{
    return ThemeFont::system(11.5);
}

QFont memoryFont()
{
    return ThemeFont::mono(13.5, QFont::DemiBold);
}

QFont cpuFont()
{
    return ThemeFont::mono(12.5, QFont::Medium);
}

} // namespace

AppListHeader::AppListHeader(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppListHeader::sizeHint() const
{
    return {300, ceilInt(Draw::lineHeight(headerFont()) + 4)};
}

QSize AppListHeader::minimumSizeHint() const
{
    return {leastRowWidth, sizeHint().height()};
}

void AppListHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double line = Draw::lineHeight(headerFont());
    // The same column arithmetic as AppRow::places and this class's reading; all three have to
    // agree.
    const double right = width() - rowPadding;
    const QRectF cpu(right - cpuColumn, 0, cpuColumn, line);
    const QRectF memory(cpu.left() - columnGap - memoryColumn, 0, memoryColumn, line);
    const QColor c = Palette::muted();
    Draw::text(p, cpu, u"ЦП"_s, headerFont(), c, Qt::AlignRight | Qt::AlignVCenter);
    Draw::text(p, memory, u"ОЗУ"_s, headerFont(), c, Qt::AlignRight | Qt::AlignVCenter);
    Draw::text(p,
               QRectF(rowPadding, 0, std::max(memory.left() - columnGap - rowPadding, 0.0), line),
               title(), headerFont(), c);
}

AppRow::AppRow(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppRow::minimumSizeHint() const
{
    return {leastRowWidth, 34};
}

// Chooses the smallest repaint that covers the change: nothing, one figure's column, the strip at
// the bar's end, or the whole row. Qt joins the areas passed to update into one paint event, so
// several may be asked for in turn.
void AppRow::setModel(const MacCardModel::App& a, bool f)
{
    if (a == shown && f == first)
        return;
    const MacCardModel::App was = std::exchange(shown, a);
    const bool wasFirst = std::exchange(first, f);
    // A share that moves the background by less than half a pixel stays where it is drawn, so
    // a new figure repaints its own column and nothing else.
    const double pixels = width() * devicePixelRatioF();
    // At 400 wide and a ratio of 2, going from 0.5 to 0.5004 is 0.32 of a pixel and is left alone.
    // drawnShare keeps the old value, so small steps add up: 0.5008 is then 0.64 away and does
    // move the bar. A hidden row takes the new share at once.
    const bool still = pixels > 0 && isVisible() && std::abs(a.share - drawnShare) * pixels < 0.5;
    // The name and count share one line, so a change of either can move or cut the other. The
    // first row's gradient is stretched over its bar, so a new length recolours all of it.
    if (f != wasFirst || a.name != was.name || a.count != was.count || (!still && first)) {
        drawnShare = a.share;
        update();
        return;
    }
    if (!still) {
        // The bar's rounded end moves: the strip it moves through, the texts over it with it.
        const std::optional<QRect> strip = endStrip(drawnShare, a.share);
        // The strip needs both the old and the new share, so this assignment must come after
        // endStrip.
        drawnShare = a.share;
        if (!strip) {
            update();
            return;
        }
        update(*strip);
    }
    // Reached with the background still or moved by a strip. The strip may miss the figure
    // columns, so changed figures ask for their own repaint.
    const Places at = places();
    // A pixel either side for the glyphs' antialiased edges.
    if (a.cpu != was.cpu)
        update(at.cpu.toAlignedRect().adjusted(-1, 0, 1, 0));
    if (a.memory != was.memory)
        update(at.memory.toAlignedRect().adjusted(-1, 0, 1, 0));
}

// The columns are laid from the right edge and the name takes what is left, down to 0 in a row too
// narrow for it. Painting, repaint areas and reading all start from these rectangles.
AppRow::Places AppRow::places() const
{
    const double w = width(), h = height();
    const double right = w - rowPadding;
    Places at;
    at.cpu = {right - cpuColumn, 0, cpuColumn, h};
    at.memory = {at.cpu.left() - columnGap - memoryColumn, 0, memoryColumn, h};
    at.name = {rowPadding, 0, std::max(at.memory.left() - columnGap - rowPadding, 0.0), h};
    return at;
}

// Where a bar of `from` and one of `to` differ, a pixel more either side: from the start of
// the nearer rounded end to the farther end. None while either is too short for full-sized
// corners, whose shape then follows its length; the first row's gradient follows it too.
std::optional<QRect> AppRow::endStrip(double from, double to) const
{
    const double w = width(), h = height();
    const double radius = std::min(barRadius, h / 2);
    const double a = std::clamp(std::min(from, to), 0.0, 1.0) * w,
                 b = std::clamp(std::max(from, to), 0.0, 1.0) * w;
    // With a width of 400, a height of 34 and shares of 0.5 and 0.6, the ends are at 200 and 240
    // and the strip runs from 189 to 240 before the extra pixel. A bar shorter than 22, two full
    // radii, has smaller corners, so the whole row is painted instead.
    if (a < 2 * radius)
        return std::nullopt;
    return QRectF(a - radius, 0, b - a + radius, h).toAlignedRect().adjusted(-1, 0, 1, 0);
}

void AppRow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // Only the parts the repaint covers: a new figure repaints its column alone, a moved share
    // the strip of the bar's end.
    const QRegion& dirty = event->region();
    // Rounded outwards to whole pixels, so an area that shares just part of a pixel with the
    // repaint still counts as touched.
    const auto touched = [&](const QRectF& r) { return dirty.intersects(r.toAlignedRect()); };

    // The memory share behind the row.
    const double share = std::clamp(drawnShare, 0.0, 1.0);
    if (const QRectF back(0, 0, w * share, h); share > 0 && touched(back)) {
        // A bar 8 wide gets a radius of 4. From 22 on, in a row at least 22 high, the radius stays
        // 11, which endStrip relies on.
        const double r = std::min({barRadius, back.width() / 2, h / 2});
        if (first) {
            QLinearGradient g(back.topLeft(), back.topRight());
            g.setColorAt(0, Palette::withOpacity(Palette::accent(), 0.3));
            g.setColorAt(1, Palette::withOpacity(Palette::accent(), 0.1));
            Draw::fillRounded(p, back, r, g, dirty);
        } else {
            Draw::fillRounded(p, back, r, Palette::withOpacity(Palette::text(), 0.06), dirty);
        }
    }

    const Places at = places();
    if (touched(at.cpu))
        Draw::text(p, at.cpu, shown.cpu, cpuFont(), Palette::secondary(),
                   Qt::AlignRight | Qt::AlignVCenter);
    if (touched(at.memory))
        Draw::text(p, at.memory, shown.memory, memoryFont(), Palette::text(),
                   Qt::AlignRight | Qt::AlignVCenter);

    // Name and count on one baseline; the name gives way first.
    if (!touched(at.name))
        return;
    const QFont nameFont = appNameFont(), countFont = appCountFont();
    // A reference into the row's cache, good until nameLine is next called with other texts, room,
    // height or fonts.
    const NameLine& line = nameLine(at.name.width(), nameFont, countFont);
    p.setPen(Palette::text());
    Draw::line(p, QPointF(rowPadding, line.baseline), line.name, nameFont);
    if (!line.count.isEmpty()) {
        p.setPen(Palette::muted());
        Draw::line(p, QPointF(line.countX, line.baseline), line.count, countFont);
    }
}

// Cut and measured once for the texts, the room and the fonts, not on every repaint of a
// figure beside them.
const AppRow::NameLine& AppRow::nameLine(double room, const QFont& nameFont,
                                         const QFont& countFont) const
{
    // A hit requires everything the result depends on to be equal. The fonts are part of it, so a
    // changed font is measured anew, and so is the height, which sets the baseline.
    NameLine& l = cutName;
    if (l.forName == shown.name && l.forCount == shown.count && l.room == room &&
        l.height == height() && l.nameFont == nameFont && l.countFont == countFont)
        return l;
    // Assigning the whole struct also resets the fields not listed, so the count of an earlier
    // application doesn't survive when the new one has none.
    l = {shown.name, shown.count, room, double(height()), nameFont, countFont};
    const double countWidth = shown.count.isEmpty() ? 0 : Draw::width(shown.count, countFont);
    // The count keeps its width until the name would get less than half the room. With a room of
    // 122 and a count of 70 the name would have 46, so it gets 61; if it fills that, the count
    // starts at 79 and is cut to the remaining 55.
    const double nameRoom = std::max(room - (countWidth > 0 ? countWidth + 6 : 0), room * 0.5);
    const QFontMetricsF nameMetrics(nameFont);
    l.name = nameMetrics.elidedText(Text::oneLine(shown.name), Qt::ElideRight, nameRoom);
    // Centres the line box of the name: in 34 with an ascent of 13 and a descent of 3 the baseline
    // is 22, and the text spans 9 to 25.
    l.baseline = (height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
    if (countWidth > 0) {
        l.countX = rowPadding + nameMetrics.horizontalAdvance(l.name) + 6;
        l.count = QFontMetricsF(countFont).elidedText(shown.count, Qt::ElideRight,
                                                      std::max(rowPadding + room - l.countX, 0.0));
    }
    return l;
}

// Each stat where its label and figure stand.
Readable::Reading MacFigures::reading() const
{
    Texts lines;
    const double w = width(), line = Draw::lineHeight(statValueFont());
    double top = height() - statsHeight();
    for (const auto& s : stats) {
        // One rectangle covers label, gap and value, ending at the right edge as the painted pair
        // does.
        const double lw = Draw::width(s.label + u':', statLabelFont()) + statGap +
                          Draw::width(s.value, statValueFont());
        lines.append({s.label + u": "_s + s.value, QRectF(w - lw, top, lw, line)});
        top += line + statRowGap;
    }
    return {QAccessible::Grouping, used + u' ' + total, lines};
}

// Feeds reading alone; the painted bar takes its shares from setParts, so no repaint is asked for.
void MemoryBar::setUsed(const QString& figure, double share)
{
    usedFigure = figure;
    usedShare = share;
}

Readable::Reading MemoryBar::reading() const
{
    return {QAccessible::ProgressBar, usedFigure, {}, usedShare};
}

// Each name where it is drawn after its square.
Readable::Reading MemoryLegend::reading() const
{
    Texts legends;
    double x = 0;
    for (const auto& part : parts) {
        // Steps past the square before measuring, as paintEvent does, so the rectangle holds the
        // name without its swatch.
        x += swatch + swatchGap;
        const double tw = Draw::width(part.legend, legendFont());
        legends.append({part.legend, QRectF(x, 0, std::min(tw, std::max(width() - x, 0.0)), height())});
        x += tw + entryGap;
    }
    return {QAccessible::Client, {}, legends};
}

QString AppListHeader::title()
{
    return u"Память по приложениям"_s;
}

Readable::Reading AppListHeader::reading() const
{
    const double line = Draw::lineHeight(headerFont());
    const double right = width() - rowPadding;
    const QRectF cpu(right - cpuColumn, 0, cpuColumn, line);
    const QRectF memory(cpu.left() - columnGap - memoryColumn, 0, memoryColumn, line);
    const QRectF title(rowPadding, 0, std::max(memory.left() - columnGap - rowPadding, 0.0), line);
    const Qt::Alignment right_ = Qt::AlignRight | Qt::AlignVCenter;
    // The captions are listed from left to right, though paintEvent draws them in the opposite
    // order.
    return {QAccessible::Client,
            {},
            {{AppListHeader::title(), Draw::placed(title, AppListHeader::title(), headerFont())},
             {u"ОЗУ"_s, Draw::placed(memory, u"ОЗУ"_s, headerFont(), right_)},
             {u"ЦП"_s, Draw::placed(cpu, u"ЦП"_s, headerFont(), right_)}}};
}

Readable::Reading AppRow::reading() const
{
    const Places at = places();
    // Uses the same cached line as painting, so the boxes match the cut texts on screen.
    const NameLine& line = nameLine(at.name.width(), appNameFont(), appCountFont());
    // Name and count on their baseline, as wide as drawn.
    const auto onBaseline = [&line](double x, const QString& text, const QFont& font) {
        return QRectF(x, line.baseline - ascent(font), Draw::width(text, font),
                      ascent(font) + descent(font));
    };
    const QRectF nameBox = onBaseline(rowPadding, line.name, appNameFont());
    const QRectF countBox = onBaseline(line.countX, line.count, appCountFont());
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The full name and count are read out even where the drawn ones are cut; just the boxes
    // follow the cut texts. The two figures carry their column captions, since a bare number
    // wouldn't say which it is.
    return {QAccessible::ListItem,
            shown.name,
            {{shown.name, nameBox},
             {shown.count, countBox},
             {shown.memory, Draw::placed(at.memory, shown.memory, memoryFont(), right), u"ОЗУ"_s},
             {shown.cpu, Draw::placed(at.cpu, shown.cpu, cpuFont(), right), u"ЦП"_s}}};
}
