/*
 * Turns symbol names into tinted pixmaps and paints them. A name is looked up in a fixed table,
 * which leads either to an SVG bundled in the resources or to one found in the system's Adwaita
 * folders. That SVG is rendered, recoloured and kept in a cache that lasts as long as the process.
 * Failure travels as an empty value: an unknown name gives an empty path, then a null pixmap, and
 * in the end nothing is drawn.
 */
#include "ui/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Both views point at string literals, which live as long as the program, so an entry owns no
// memory and the table can be constexpr.
struct Entry {
    QStringView symbol;
    // An Adwaita symbolic icon ("folder" for folder-symbolic.svg), or empty for our own
    // resources/icons/<symbol>.svg.
    QStringView adwaita;
};

// The order here is the order names() reports. Lookup stops at the first match, so a second row
// with the same symbol would never be reached. Two symbols may share one drawing, as "mic" and
// "mic.fill" do.
constexpr Entry table[] = {
    // Tabs.
    {u"laptopcomputer", u""},
    {u"shield", u""},
    {u"server.rack", u""},
    {u"wifi.router", u""},
    {u"externaldrive", u""},
    {u"paperplane", u""},
    {u"globe", u""},
    {u"envelope", u""},
    {u"creditcard", u""},
    {u"person.3", u""},
    // Header, pills, issue rows.
    {u"mic", u"audio-input-microphone"},
    {u"mic.fill", u"audio-input-microphone"},
    {u"mic.slash", u"microphone-disabled"},
    {u"arrow.clockwise", u"view-refresh"},
    {u"checkmark", u"object-select"},
    {u"checkmark.circle", u""},
    {u"checkmark.circle.fill", u"emblem-default"},
    {u"chevron.down", u"go-down"},
    {u"chevron.right", u"go-next"},
    {u"doc.on.doc", u"edit-copy"},
    {u"arrow.up.right", u""},
    {u"exclamationmark", u""},
    {u"exclamationmark.triangle", u"dialog-warning"},
    // Card titles and tiles.
    {u"cpu", u""},
    {u"gauge.with.dots.needle.50percent", u""},
    {u"icloud", u""},
    {u"clock.arrow.circlepath", u""},
    {u"externaldrive.connected.to.line.below", u""},
    {u"internaldrive", u"drive-harddisk"},
    {u"sparkles", u""},
    {u"building.columns", u""},
    {u"square.stack.3d.up", u""},
    {u"dot.radiowaves.left.and.right", u""},
    {u"timer", u"alarm"},
    {u"person.2", u""},
    {u"arrow.up.arrow.down", u""},
    {u"link", u""},
    {u"tray.2", u""},
    {u"house", u"user-home"},
    {u"network", u"network-wired"},
    {u"arrow.down", u""},
    {u"arrow.up", u""},
    {u"folder", u"folder"},
    {u"hammer", u""},
    {u"shippingbox", u"package-x-generic"},
    {u"trash", u"user-trash"},
    {u"terminal", u"utilities-terminal"},
    {u"clock", u"document-open-recent"},
    {u"list.bullet.rectangle", u"view-list-bullet"},
    {u"lock", u"changes-prevent"},
    {u"point.3.connected.trianglepath.dotted", u""},
    {u"arrow.right", u""},
    {u"cup.and.saucer", u""},
    {u"calendar", u"x-office-calendar"},
    {u"bell", u"preferences-system-notifications"},
    {u"chart.line.uptrend.xyaxis", u""},
    {u"bolt", u""},
    {u"person.crop.circle", u""},
    {u"laptopcomputer.and.iphone", u""},
    // Kinds of network devices.
    {u"iphone", u"phone-apple-iphone"},
    {u"ipad", u"computer-apple-ipad"},
    {u"tv", u"tv"},
    {u"homepod", u""},
    {u"gamecontroller", u"input-gaming"},
    {u"sensor", u""},
    {u"desktopcomputer", u"computer"},
    {u"questionmark.circle", u""},
};

// Adwaita keeps its symbolic icons in context folders, under scalable/ up to version 44 and
// symbolic/ from 45 on.
const QHash<QString, QString>& adwaitaFiles()
{
    // The disk is scanned once, on first use; icons installed later are not seen until a restart.
    // A folder that does not exist lists nothing, so the hash may be empty.
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> found;
        for (const QString& base :
             {u"/usr/share/icons/Adwaita/symbolic"_s, u"/usr/share/icons/Adwaita/scalable"_s}) {
            const QDir root(base);
            for (const QString& context : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir dir(root.filePath(context));
                // The key is the file name without its 13-character ending: "go-down-symbolic.svg"
                // is stored as "go-down". A name met again replaces the earlier path, so scalable/
                // wins over symbolic/ when both hold it.
                for (const QString& name : dir.entryList({u"*-symbolic.svg"_s}, QDir::Files))
                    found.insert(name.chopped(int(std::char_traits<char>::length("-symbolic.svg"))),
                                 dir.filePath(name));
            }
        }
        return found;
    }();
    return files;
}

// The pointer leads into the static table, so it stays valid; null means the symbol is not listed.
const Entry* entry(const QString& symbol)
{
    const auto* it = std::find_if(std::begin(table), std::end(table),
                                  [&](const Entry& e) { return e.symbol == symbol; });
    return it == std::end(table) ? nullptr : it;
}

} // namespace

namespace Icons {

QStringList names()
{
    QStringList all;
    for (const Entry& e : table)
        all << e.symbol.toString();
    return all;
}

QString file(const QString& symbol)
{
    const Entry* e = entry(symbol);
    if (!e)
        return {};
    if (e->adwaita.isEmpty()) {
        const QString own = u":/icons/"_s + symbol + u".svg"_s;
        return QFileInfo::exists(own) ? own : QString();
    }
    // A name absent from the hash yields an empty string, the same answer as for an unknown
    // symbol.
    return adwaitaFiles().value(e->adwaita.toString());
}

QPixmap pixmap(const QString& symbol, double size, const QColor& color, double devicePixelRatio)
{
    // Rounded up to whole device pixels: 14 at a ratio of 1.25 is 17.5, so 18.
    const int side = int(std::ceil(size * devicePixelRatio));
    const QString key = u"%1|%2|%3"_s.arg(symbol).arg(side).arg(color.rgba(), 0, 16);
    static QHash<QString, QPixmap> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QPixmap result;
    QSvgRenderer renderer(file(symbol));
    // An empty or unreadable path leaves the renderer invalid, and the result stays null.
    if (renderer.isValid() && side > 0) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // Keep the drawing's coverage, replace its colours by one.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
        // Painting must end before the image is moved away, since the painter still refers to it.
        p.end();
        result = QPixmap::fromImage(std::move(image));
        result.setDevicePixelRatio(devicePixelRatio);
    }
    // Null results are stored too, so a missing icon is not looked for on each repaint.
    cache.insert(key, result);
    return result;
}

void paint(QPainter& p, const QRectF& rect, const QString& symbol, const QColor& color)
{
    const double side = std::min(rect.width(), rect.height());
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap icon = pixmap(symbol, side, color, dpr);
    if (icon.isNull())
        return;
    const QPointF corner(rect.center().x() - side / 2, rect.center().y() - side / 2);
    // The source rectangle is in the pixmap's own pixels, so the whole icon is scaled into the
    // square.
    p.drawPixmap(QRectF(corner, QSizeF(side, side)), icon, QRectF(icon.rect()));
}

double boxFor(double fontSize)
{
    // Rounded to a whole number: font size 11 gives 12.1, so 12.
    return std::round(fontSize * 1.1);
}

} // namespace Icons
