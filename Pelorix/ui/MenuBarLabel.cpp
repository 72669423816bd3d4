#include "ui/MenuBarLabel.h"

#include "common/Text.h"
#include "store/Store.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/ThemeState.h"

#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

// The panels of desktops are mostly dark: the glyphs are light, with a faint dark rim that
// keeps them readable on a light panel too.
QColor glyphColour()
{
    return GraphiteColor::text();
}

void paintGlyph(QPainter& p, const QString& symbol, const QRectF& box, const QColor& colour)
{
    const QPixmap pm = Icons::pixmap(symbol, box.width(), colour, 1.0);
    p.drawPixmap(box, pm, QRectF(pm.rect()));
}

// A badge: a disc cut out of what lies under it (so it stands apart from the status symbol)
// with its glyph cut out of the disc again, so the panel shows through the glyph.
void paintBadge(QPainter& p, QPointF centre, double radius, const QColor& disc,
                const QString& symbol)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawEllipse(centre, radius + std::max(1.0, radius * 0.22), radius + std::max(1.0, radius * 0.22));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(disc);
    p.drawEllipse(centre, radius, radius);
    // Below 10 pixels across a glyph is only a smudge; the disc's colour and place speak alone.
    if (radius >= 5) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        const double g = radius * 1.4;
        paintGlyph(p, symbol, QRectF(centre.x() - g / 2, centre.y() - g / 2, g, g), Qt::black);
    }
    p.restore();
}

// The drawing's coverage, grown by about a pixel, in a translucent dark tone behind it.
QImage withRim(const QImage& drawing, int side)
{
    QImage rim(side, side, QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    {
        QPainter p(&rim);
        const double step = std::max(1.0, side / 22.0);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy)
                    p.drawImage(QPointF(dx * step, dy * step), drawing);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(rim.rect(), QColor(0, 0, 0, 150));
    }
    QImage out = rim;
    QPainter p(&out);
    p.drawImage(0, 0, drawing);
    return out;
}

} // namespace

QString MenuBarLabel::gigabytes(quint64 bytes)
{
    return Text::fixed(double(bytes) / gibibyte, 1);
}

MenuBarLabel::Model MenuBarLabel::build(StationMicControl::State mic,
                                        const std::optional<AILimit>& exhausted, bool hasIssues,
                                        const std::optional<MacSnapshot>& mac)
{
    Model m;
    m.micStreaming = mic == StationMicControl::State::streaming;
    m.micBroken = mic == StationMicControl::State::broken;
    if (exhausted)
        m.exhausted = exhausted->name + u" 100%"_s;
    m.statusSymbol = hasIssues ? u"exclamationmark.triangle"_s : u"gauge.with.dots.needle.50percent"_s;
    if (mac)
        m.memory = gigabytes(mac->memory.used()) + u" ГБ"_s;
    return m;
}

MenuBarLabel::Model MenuBarLabel::build(const Store& store)
{
    return build(store.mic().state, store.exhaustedLimit(), !store.issueTexts().isEmpty(),
                 store.mac());
}

QString MenuBarLabel::toolTip(const Model& model)
{
    QStringList parts;
    if (model.exhausted)
        parts << *model.exhausted;
    if (model.memory)
        parts << *model.memory;
    // The program's name heads the figures, as the tray's own title would in a panel's list.
    return parts.isEmpty() ? u"Pelorix"_s : u"Pelorix\n"_s + Text::dotJoined(parts);
}

QImage MenuBarLabel::draw(const Model& model, int side)
{
    QImage drawing(side, side, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    {
        QPainter p(&drawing);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The status symbol keeps its place and size whatever badges come and go.
        const double inset = side * 0.09;
        paintGlyph(p, model.statusSymbol, QRectF(inset, inset, side - 2 * inset, side - 2 * inset),
                   glyphColour());
        // The badges sit on the lower corners, the quota's at the left and the microphone's
        // at the right, so they never cover each other and the symbol's top stays clear.
        const double radius = side * 0.235;
        const double low = side - radius;
        if (model.exhausted)
            paintBadge(p, QPointF(radius, low), radius, Palette::bad(), u"bolt"_s);
        if (model.micBroken)
            paintBadge(p, QPointF(low, low), radius, Palette::bad(), u"mic.slash"_s);
        else if (model.micStreaming)
            paintBadge(p, QPointF(low, low), radius, glyphColour(), u"mic.fill"_s);
    }
    return withRim(drawing, side);
}

QIcon MenuBarLabel::icon(const Model& model)
{
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 44, 48, 64})
        icon.addPixmap(QPixmap::fromImage(draw(model, side)));
    return icon;
}

MenuBarLabel::MenuBarLabel(Store& store, QObject* parent)
    : QObject(parent), store(store), tray(new QSystemTrayIcon(this))
{
    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        constexpr Store::Fields shown =
            Store::Field::mic | Store::Field::ai | Store::Field::issues | Store::Field::mac;
        if (fields & shown)
            refresh();
    });
    // The badges' red follows the look.
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, [this] {
        tray->setIcon(icon(current));
    });
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click follows a click that already opened the panel.
        if (reason != QSystemTrayIcon::DoubleClick)
            emit activated();
    });
    refresh();
}

MenuBarLabel::~MenuBarLabel() = default;

void MenuBarLabel::show()
{
    tray->show();
}

void MenuBarLabel::refresh()
{
    const Model next = build(store);
    if (drawn && next == current)
        return;
    // The figures live in the tooltip alone; only the symbols redraw the icon.
    const auto symbols = [](const Model& m) {
        return std::tuple(m.statusSymbol, m.micStreaming, m.micBroken, m.exhausted.has_value());
    };
    if (!drawn || symbols(next) != symbols(current))
        tray->setIcon(icon(next));
    drawn = true;
    current = next;
    tray->setToolTip(toolTip(current));
}
