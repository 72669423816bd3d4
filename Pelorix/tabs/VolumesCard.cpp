/*
 * Shows local volumes as tiles and server disks as meters inside one scrolling column. setModel
 * matches widgets to model entries by key and puts them in model order, each kind in its own
 * layout under a fixed heading. A tile paints its texts itself and leaves the bar to a child
 * widget, so sizeHint, resizeEvent, paintEvent and reading all compute the same vertical layout
 * from the shared constants and fonts. A change to one of them has to be made in the others too.
 */
#include "tabs/VolumesCard.h"

#include "tabs/TabParts.h"
#include "tabs/KeyedRows.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/InnerScroll.h"
#include "ui/Meter.h"
#include "ui/ThemeFont.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double padding = 16, spacing = 8, below = 10, barHeight = 10;

QFont labelFont()
{
    return ThemeFont::system(14, QFont::Bold);
}

QFont figureFont()
{
    return ThemeFont::mono(26, QFont::Black);
}

QFont unitFont()
{
    return ThemeFont::system(12);
}

QFont detailFont()
{
    return ThemeFont::system(12);
}

// The figure has the largest font of the top row, so its line height stands for the whole row.
double headHeight()
{
    return Draw::lineHeight(figureFont());
}

} // namespace

// The two inner layouts start without a parent and are adopted by the column through addLayout.
// The closing stretch takes the spare height, which keeps the rows packed at the top when they are
// shorter than the scroll area.
VolumesCard::VolumesCard(const ViewEnv& env, QWidget* parent)
    : Card(true, 22, parent), volumes(new QVBoxLayout), servers(new QVBoxLayout)
{
    body()->addWidget(new CardTitle(u"internaldrive"_s, u"Тома Mac"_s, {}));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    volumes->setSpacing(0);
    servers->setSpacing(0);
    column->addLayout(volumes);
    column->addSpacing(14);
    column->addWidget(new CardTitle(u"server.rack"_s, u"Диски серверов"_s, {}));
    column->addLayout(servers);
    column->addStretch(1);
    body()->addWidget(new InnerScroll(env, content), 1);
}

// Keys and updates use the same list, so index i means the same entry in both. The static casts
// hold because each keyed set creates a single widget type; tiles and meters must not share one.
void VolumesCard::setModel(const DisksModel::Volumes& model)
{
    placeInOrder(volumes, volumeTiles.sync(
                              TabParts::keysOf(model.volumes), [](qsizetype) { return new VolumeTile; },
                              [&](QWidget* w, qsizetype i) {
                                  static_cast<VolumeTile*>(w)->setModel(model.volumes[i]);
                              }));
    placeInOrder(servers, meters.sync(
                              TabParts::keysOf(model.servers), [](qsizetype) { return new Meter; },
                              [&](QWidget* w, qsizetype i) {
                                  static_cast<Meter*>(w)->setModel(TabParts::meter(model.servers[i]));
                              }));
}

VolumeTile::VolumeTile(QWidget* parent) : ModelView(parent), bar(new Bar(barHeight, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The bar holds its own value and level and has to be handed them; the texts are read from current
// when painting.
void VolumeTile::changed(const Model&)
{
    bar->set(current.value, current.level);
}

QSize VolumeTile::sizeHint() const
{
    // With a 31-pixel head and a 15-pixel detail line this is 32 + 31 + 8 + 10 + 8 + 15 + 10 =
    // 114. The last 10 is the gap under the tile, part of the widget but left unpainted. Rounding
    // up keeps a fractional font height from cutting the bottom.
    const double h = 2 * padding + headHeight() + spacing + barHeight + spacing +
                     Draw::lineHeight(detailFont()) + below;
    return {300, int(std::ceil(h))};
}

void VolumeTile::resizeEvent(QResizeEvent*)
{
    bar->setGeometry(int(padding), int(padding + headHeight() + spacing), int(width() - 2 * padding),
                     int(barHeight));
}

void VolumeTile::paintEvent(QPaintEvent*)
{
    using TabParts::textAt;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, width(), height() - below);
    Surfaces::paintTile(p, tile, 16);
    const double inner = tile.width() - 2 * padding;
    // The label, the figure and its unit share the last baseline of the row.
    const double base = padding + TabParts::ascent(figureFont());
    // The row is laid out from the right, since each width returned limits the next text. With
    // inner 268, a unit of 70 and a figure of 40, the label gets 268 - 70 - 40 - 14 = 144: the 14
    // covers the 6 between figure and unit plus 8 before the figure.
    const double unit = textAt(p, padding, base, inner, u"ГБ свободно"_s, unitFont(),
                               {ColorRole::secondary}, Qt::AlignRight);
    const double figure = textAt(p, padding, base, inner - unit - 6, current.free, figureFont(),
                                 {Palette::levelRole(current.level)}, Qt::AlignRight);
    // The label gives way first in a narrow tile; its width stops at 0 instead of going negative.
    textAt(p, padding, base, std::max(inner - unit - figure - 14, 0.0), current.label, labelFont(),
           {ColorRole::text});
    Draw::text(p, QRectF(padding, padding + headHeight() + spacing + barHeight + spacing, inner,
                         Draw::lineHeight(detailFont())),
               current.detail, detailFont(), Palette::muted());
}

// The free space where its figure and unit stand at the right, the detail under the bar; a
// figure in a level's colour tells that level in words.
Readable::Reading VolumeTile::reading() const
{
    // Repeats the positions of paintEvent from measured text widths, because nothing is stored
    // while painting. Figure and unit are joined into one rectangle, as they are read as one
    // phrase.
    const double inner = width() - 2 * padding;
    const double base = padding + TabParts::ascent(figureFont());
    const auto onBaseline = [base](double right, const QString& text, const QFont& font) {
        const double w = Draw::width(text, font);
        return QRectF(right - w, base - TabParts::ascent(font), w,
                      TabParts::ascent(font) + TabParts::descent(font));
    };
    const QRectF unit = onBaseline(padding + inner, u"ГБ свободно"_s, unitFont());
    const QRectF figure = onBaseline(unit.left() - 6, current.free, figureFont());
    Reading r{QAccessible::Grouping,
              current.label,
              {{current.free + u" ГБ свободно"_s, figure | unit},
               {current.detail,
                Draw::placed(QRectF(padding, padding + headHeight() + spacing + barHeight + spacing,
                                    inner, Draw::lineHeight(detailFont())),
                             current.detail, detailFont())}}};
    r.level = Palette::levelOf(Palette::levelRole(current.level));
    return r;
}
