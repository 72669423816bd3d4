#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Icons by their symbol names ("server.rack", "chevron.down", ...), as the records and views
// name them. Each name resolves to one SVG: an Adwaita symbolic icon where one fits, else one
// of our own (resources/icons). Icons are drawn in one colour, whatever the file holds.
//
//     Icons::paint(p, QRectF(x, y, 14, 14), u"server.rack"_s, Palette::secondary());
//
// `boxFor(fontSize)` is the square an icon takes beside text of that size.
namespace Icons {

// Every name of the table.
QStringList names();
// The SVG file of a name; empty when the name is not in the table or its file is missing.
QString file(const QString& symbol);

// The icon tinted in `color`, `size` pixels square at the device pixel ratio; null for a name
// that resolves to nothing. Cached.
QPixmap pixmap(const QString& symbol, double size, const QColor& color, double devicePixelRatio);
// Draws the icon centred in `rect`, as large as its smaller side.
void paint(QPainter& p, const QRectF& rect, const QString& symbol, const QColor& color);
// The square side of an icon set beside text of `fontSize`.
double boxFor(double fontSize);

} // namespace Icons
