/*
 * Draws and measures text held either as one string, on a single line or wrapped, or as a list of
 * runs side by side, each with its own font and tint. A non-empty run list takes precedence over
 * the string in sizing, painting and reading. The setters store their value and ask for a new
 * layout or only a repaint, depending on whether the size can change. Size hints and painting go
 * through the same helpers, layOut for wrapped text and runsWidth for runs, so the space asked for
 * matches what is drawn.
 */
#include "ui/Label.h"

#include "common/Text.h"
#include "ui/Draw.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Lays out `layout` in `width`, at most `maxLines` lines when that is positive.
double layOut(QTextLayout& layout, double width, int maxLines)
{
    // Breaks inside a word only when the word alone is wider than the line, so a long host name
    // still stays within the width.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int count = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // With maxLines 2 the third line is never created, and the text after the second belongs
        // to no line; paintEvent recognises cut text by that.
        if (maxLines > 0 && ++count >= maxLines)
            break;
    }
    layout.endLayout();
    return y;
}

double runsWidth(const QList<Label::Run>& runs)
{
    // The first run's gap counts too, as it does in the painting loop, so right-aligned runs end
    // exactly at the edge.
    double w = 0;
    for (const Label::Run& r : runs)
        w += r.gapBefore + QFontMetricsF(r.font).horizontalAdvance(r.text);
    return w;
}

} // namespace

Label::Label(const QString& text, const QFont& font, Tint tint, QWidget* parent)
    : QWidget(parent), content(Text::oneLine(text)), colour(tint)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Label::setText(const QString& raw)
{
    // Names and log lines from outside draw as the one line they are: a line break, a
    // right-to-left override or a zero-width mark in them is a blank.
    const QString text = Text::oneLine(raw);
    // Compared after cleaning, so raw texts that clean to the same line cause no work.
    if (text == content)
        return;
    // Both hints are computed from content, so they must be taken before it is replaced. For
    // wrapped text they don't settle the matter: two texts can share a hint yet need different
    // heights at the actual width.
    const QSize hint = sizeHint(), least = minimumSizeHint();
    content = text;
    Readable::announce(this);
    // A figure of the same width (tabular digits) repaints without a layout pass up to the
    // window.
    if (wrap || sizeHint() != hint || minimumSizeHint() != least)
        updateGeometry();
    update();
}

void Label::setTint(Tint tint)
{
    if (tint == colour)
        return;
    colour = tint;
    update();
}

void Label::setRuns(const QList<Run>& list)
{
    // An empty list brings the plain string back into use, but the fixed width set here stays.
    runs = list;
    for (Run& run : runs)
        run.text = Text::oneLine(run.text);
    keepWidth = true;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void Label::setWrap(bool on, int lines)
{
    wrap = on;
    maxLines = lines;
    // The height-for-width flag lives in the size policy; without it a layout would not ask
    // heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, on ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    relayout();
}

void Label::setKeepWidth(bool keep)
{
    keepWidth = keep;
    setSizePolicy(keep ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  sizePolicy().verticalPolicy());
    relayout();
}

void Label::setAlignment(Qt::Alignment a)
{
    alignment = a;
    update();
}

void Label::setMinimumScale(double scale)
{
    // At 1 fittedFont leaves the font alone; the lower bound keeps it from shrinking to nothing.
    minimumScale = std::clamp(scale, 0.1, 1.0);
    relayout();
}

void Label::relayout()
{
    updateGeometry();
    update();
}

void Label::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

double Label::baseline() const
{
    if (!runs.isEmpty()) {
        double ascent = 0;
        for (const Run& r : runs)
            ascent = std::max(ascent, QFontMetricsF(r.font).ascent());
        return ascent;
    }
    return QFontMetricsF(font()).ascent();
}

QSize Label::sizeHint() const
{
    if (!runs.isEmpty()) {
        // Runs share one baseline, so ascent and descent are maximised apart: 10 + 4 beside 12 + 2
        // needs 16, though each font is only 14 high.
        double ascent = 0, descent = 0;
        for (const Run& r : runs) {
            const QFontMetricsF fm(r.font);
            ascent = std::max(ascent, fm.ascent());
            descent = std::max(descent, fm.descent());
        }
        return {int(std::ceil(runsWidth(runs))), int(std::ceil(ascent + descent))};
    }
    const QFontMetricsF fm(font());
    const double width = fm.horizontalAdvance(content);
    if (wrap) {
        // Wide enough to read, narrow enough not to push the card out.
        const double w = std::min(width, 420.0);
        return {int(std::ceil(w)), heightForWidth(int(std::ceil(w)))};
    }
    // Rounded up, since a width of 57 for a text of 57.2 would elide it.
    return {int(std::ceil(width)), int(std::ceil(fm.height()))};
}

QSize Label::minimumSizeHint() const
{
    if (keepWidth || !runs.isEmpty())
        return sizeHint();
    const QFontMetricsF fm(font());
    if (wrap)
        return {int(std::ceil(fm.horizontalAdvance(u'…') * 3)), int(std::ceil(fm.height()))};
    // A text narrower than the ellipsis asks only for its own width, and an empty one for none.
    return {int(std::ceil(std::min(fm.horizontalAdvance(u'…'), fm.horizontalAdvance(content)))),
            int(std::ceil(fm.height()))};
}

int Label::heightForWidth(int width) const
{
    if (!wrap)
        return sizeHint().height();
    QTextLayout layout(content, font());
    return int(std::ceil(layOut(layout, std::max(width, 1), maxLines)));
}

QFont Label::fittedFont(double width) const
{
    if (minimumScale >= 1)
        return font();
    return Draw::fit(content, font(), width, minimumScale).font;
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    if (!runs.isEmpty()) {
        const double base = baseline();
        // Runs are neither scaled nor elided; without bottom or right alignment they start at the
        // top left.
        const double top = alignment & Qt::AlignBottom ? r.height() - sizeHint().height() : 0;
        double x = alignment & Qt::AlignRight ? r.width() - runsWidth(runs) : 0;
        for (const Run& run : runs) {
            x += run.gapBefore;
            p.setFont(run.font);
            p.setPen(Palette::color(run.tint));
            p.drawText(QPointF(x, top + base), run.text);
            x += QFontMetricsF(run.font).horizontalAdvance(run.text);
        }
        return;
    }
    p.setPen(Palette::color(colour));
    if (wrap) {
        p.setFont(font());
        QTextLayout layout(content, font());
        layOut(layout, r.width(), maxLines);
        // Given less height than its lines take, it ends on the last line that fits, cut.
        int fitting = 0;
        while (fitting < layout.lineCount() &&
               layout.lineAt(fitting).rect().bottom() <= r.height() + 0.5)
            ++fitting;
        // At least one, because layOut takes zero as no limit.
        if (fitting < layout.lineCount())
            layOut(layout, r.width(), std::max(fitting, 1));
        const int count = layout.lineCount();
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            const bool last = i == count - 1;
            const int end = line.textStart() + line.textLength();
            if (last && end < content.size()) {
                // More text than lines: cut the last line.
                const QString rest = content.mid(line.textStart());
                // Elides everything from the line's start, not just the words wrapped into it, so
                // the cut line fills the width before its ellipsis.
                const QString cut =
                    QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, r.width());
                p.drawText(QPointF(0, line.y() + line.ascent()), cut);
                Draw::noteCut(p, r, content);
            } else {
                line.draw(&p, QPointF(0, 0));
            }
        }
        return;
    }
    // Shrinking comes first; only what is still too wide in the fitted font is elided.
    const QFont f = fittedFont(r.width());
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QString shown = fm.elidedText(content, Qt::ElideRight, r.width());
    if (shown != content)
        Draw::noteCut(p, r, content);
    const double w = fm.horizontalAdvance(shown);
    double x = 0;
    if (alignment & Qt::AlignRight)
        x = r.width() - w;
    else if (alignment & Qt::AlignHCenter)
        x = (r.width() - w) / 2;
    // Vertically centred on the line box, so labels of one font line up in a row.
    const double y = alignment & Qt::AlignTop      ? fm.ascent()
                     : alignment & Qt::AlignBottom ? r.height() - fm.descent()
                                                   : (r.height() - fm.height()) / 2 + fm.ascent();
    // The point is on the baseline: in a height of 24, with ascent 12 and descent 4, the centred y
    // is 4 + 12 = 16.
    p.drawText(QPointF(x, y), shown);
}

Readable::Reading Label::reading() const
{
    // An empty label holds a place only.
    const QAccessible::Role role = isHeading ? QAccessible::Heading : QAccessible::StaticText;
    // A text in a level's colour tells that level by its colour alone.
    const auto tinted = [](const Tint& t) { return Palette::levelOf(t.role); };
    if (runs.isEmpty()) {
        Reading r{content.isEmpty() ? QAccessible::NoRole : role, content};
        r.level = tinted(colour);
        return r;
    }
    QString joined;
    std::optional<Level> level;
    for (const Run& r : runs) {
        // A gap is read as one space, while runs without one join up, so "12" and "%" give "12%".
        joined += (r.gapBefore > 0 && !joined.isEmpty() ? QStringLiteral(" ") : QString()) + r.text;
        if (const std::optional<Level> l = tinted(r.tint))
            level = std::max(level.value_or(*l), *l);
    }
    Reading r{role, joined};
    r.level = level;
    return r;
}
