/*
 * Turns log lines into prepared rows and paints them on a tile, with a muted time and a tinted
 * text in each row. build() does the formatting up front, so measuring, painting and reading aloud
 * work from the model alone. sizeHint(), paintEvent() and reading() step through the rows with the
 * same padding, spacing and line height. A change to one has to be made in the others, or rows are
 * clipped and the rectangles given to a reader drift from the drawn text.
 */
#include "ui/LogLines.h"

#include "ui/Draw.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QFont lineFont()
{
    return ThemeFont::monospaced(11.5);
}

QFont emptyFont()
{
    return ThemeFont::system(11.5);
}

constexpr double padding = 10, spacing = 4, gap = 8;

} // namespace

LogLines::Model LogLines::build(const QList<LogLine>& lines, qsizetype limit)
{
    Model m;
    m.empty = u"журнал пуст"_s;
    // A negative limit counts as zero, and a limit past the end is cut to the list: 3 lines with
    // limit 8 give 3 rows, with limit -1 none.
    const qsizetype shown = std::min(lines.size(), std::max<qsizetype>(limit, 0));
    for (qsizetype i = 0; i < shown; ++i) {
        const LogLine& line = lines[i];
        // A level other than 1 or 2 falls through to secondary. reading() later derives the spoken
        // level from this role, so the role carries meaning beyond colour.
        const ColorRole role = line.level == 1   ? ColorRole::warn
                               : line.level == 2 ? ColorRole::bad
                                                 : ColorRole::secondary;
        m.rows << Row{line.id(),
                      QLocale().toString(line.at.toLocalTime().time(), u"HH:mm"_s),
                      line.text,
                      {role}};
    }
    return m;
}

LogLines::LogLines(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LogLines::sizeHint() const
{
    const double line = Draw::lineHeight(current.rows.isEmpty() ? emptyFont() : lineFont());
    // An empty model still takes one line, for its message, which also keeps n - 1 from going
    // negative. Three rows need 20 of padding, three line heights and 8 of spacing.
    const qsizetype n = std::max<qsizetype>(current.rows.size(), 1);
    double w = Draw::width(current.empty, emptyFont());
    for (const Row& row : current.rows)
        w = std::max(w,
                     Draw::width(row.time, lineFont()) + gap + Draw::width(row.text, lineFont()));
    // The text counts for at most 480, so a 700 wide line asks for 500 with its padding, not 720.
    return {int(std::ceil(std::min(w, 480.0) + 2 * padding)),
            int(std::ceil(2 * padding + n * line + (n - 1) * spacing))};
}

QSize LogLines::minimumSizeHint() const
{
    // Rows do not wrap, so a narrower tile needs the same height.
    return {int(std::ceil(2 * padding + 80)), sizeHint().height()};
}

void LogLines::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRect& dirty : event->region())
        Surfaces::paintTile(p, rect(), 12, dirty);
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    if (current.rows.isEmpty()) {
        Draw::text(p, QRectF(inner.topLeft(), QSizeF(inner.width(), Draw::lineHeight(emptyFont()))),
                   current.empty, emptyFont(), Palette::muted());
        return;
    }
    const QFont font = lineFont();
    const double line = Draw::lineHeight(font);
    double y = inner.top();
    for (const Row& row : current.rows) {
        const double timeWidth = Draw::text(p, QRectF(inner.left(), y, inner.width(), line),
                                            row.time, font, Palette::muted());
        // The text starts after the time's measured width, so the column follows the font rather
        // than a fixed offset.
        const double x = inner.left() + timeWidth + gap;
        Draw::text(p, QRectF(x, y, inner.right() - x, line), row.text, font,
                   Palette::color(row.tint));
        y += line + spacing;
    }
}

Readable::Reading LogLines::reading() const
{
    if (current.rows.isEmpty())
        return {QAccessible::StaticText, current.empty};
    // Each line where it is drawn, its time and its text together.
    Texts lines;
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const QFont font = lineFont();
    const double line = Draw::lineHeight(font);
    double y = inner.top();
    for (const Row& row : current.rows) {
        // Only the width is used here; it stands in for the value Draw::text returns when
        // painting.
        const double timeWidth = Draw::placed(inner, row.time, font).width();
        const double x = inner.left() + timeWidth + gap;
        const QRectF text = Draw::placed(QRectF(x, y, inner.right() - x, line), row.text, font);
        // A warning or an error shows in its colour alone.
        lines.append({row.time + u' ' + row.text,
                      QRectF(inner.left(), y, text.right() - inner.left(), line),
                      {},
                      Palette::levelOf(row.tint.role)});
        y += line + spacing;
    }
    return {QAccessible::List, {}, lines};
}
