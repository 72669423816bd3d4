/*
 * Shows the folder totals as three tiles above a list of rows, each row mixing painted text with
 * two child widgets. pieces() gives the places of the texts for both paintEvent and reading, while
 * resizeEvent places the chip and the bar. Both work from the same constants and the same formula
 * for the name's room, so they have to be changed together.
 */
#include "tabs/FoldersCard.h"

#include "tabs/KeyedRows.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/Draw.h"
#include "ui/GroupedList.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double side = 14, vertical = 11, spacing = 7, barHeight = 4, gap = 8;

QFont nameFont()
{
    return ThemeFont::system(13.5, QFont::DemiBold);
}

QFont sizeFont()
{
    return ThemeFont::mono(13.5, QFont::Bold);
}

QFont detailFont()
{
    return ThemeFont::system(11.5);
}

double headHeight()
{
    // The floor of 20 leaves height for the chip, which is centred on this line.
    return std::max(Draw::lineHeight(nameFont()), 20.0);
}

// Goes to ListCard as the header while still empty; the card's constructor then adds the tiles
// through the header's layout.
QWidget* tileRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->setSpacing(10);
    return row;
}

} // namespace

FoldersCard::FoldersCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"folder"_s, u"Папки проектов и виртуалок"_s, tileRow(), parent)
{
    for (int i = 0; i < 3; ++i) {
        tiles.append(new StatTile);
        header()->layout()->addWidget(tiles.last());
    }
    list()->setEmptyText(u"Проверяю…"_s);
}

void FoldersCard::setModel(const DisksModel::Folders& model)
{
    title()->setTrailing(model.trailing);
    setNotice(model.notice);
    // Tiles pair with the model by position. A model without tiles, as for an empty folder list,
    // leaves them as they are.
    for (qsizetype i = 0; i < tiles.size() && i < model.tiles.size(); ++i)
        tiles[i]->setModel(TabParts::tile(model.tiles[i]));
    TabParts::setRows<FolderRow>(list(), model.rows);
}

FolderRow::FolderRow(QWidget* parent) : ModelView(parent), chip(new Chip({}, {}, this)), bar(new Bar(barHeight, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderRow::changed(const Model&)
{
    chip->set(current.chip);
    bar->set(current.value, Level::ok);
    // The chip's place depends on the name and size texts, so it must move even when the row keeps
    // its width. The event is never read, so null will do.
    resizeEvent(nullptr);
}

QSize FolderRow::sizeHint() const
{
    const double h = 2 * vertical + headHeight() + spacing + barHeight + spacing +
                     Draw::lineHeight(detailFont());
    return {300, int(std::ceil(h))};
}

void FolderRow::resizeEvent(QResizeEvent*)
{
    const double sizeWidth = Draw::width(current.size, sizeFont());
    // The room is what the size text, the chip, two gaps and the margins leave. At a width of 400,
    // with a size text of 60 and a chip of 50, it is 246: a name of 100 puts the chip at 122, and
    // a name of 300 is cut to 246 with the chip at 268.
    const double room = width() - 2 * side - sizeWidth - 2 * gap - chip->sizeHint().width();
    const double name = std::min(Draw::width(current.name, nameFont()), std::max(room, 0.0));
    const QSize c = chip->sizeHint();
    chip->setGeometry(int(side + name + gap), int(vertical + (headHeight() - c.height()) / 2), c.width(),
                      c.height());
    bar->setGeometry(int(side), int(vertical + headHeight() + spacing), int(width() - 2 * side),
                     int(barHeight));
}

// In reading order: the name, the size at the right, the detail under the bar.
QList<Draw::Piece> FolderRow::pieces() const
{
    const double w = width(), head = headHeight();
    const double sizeWidth = Draw::width(current.size, sizeFont());
    // The same room as in resizeEvent; if the two differed, a long name could run under the chip.
    const double room = w - 2 * side - sizeWidth - 2 * gap - chip->sizeHint().width();
    return {{current.name, QRectF(side, vertical, std::max(room, 0.0), head), nameFont(), Palette::text()},
            {current.size, QRectF(w - side - sizeWidth, vertical, sizeWidth, head), sizeFont(),
             Palette::text(), Qt::AlignRight | Qt::AlignVCenter},
            {current.detail,
             QRectF(side, vertical + head + spacing + barHeight + spacing, w - 2 * side,
                    Draw::lineHeight(detailFont())),
             detailFont(), Palette::muted()}};
}

void FolderRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Draw::Piece& piece : pieces())
        Draw::paint(p, piece);
}

Readable::Reading FolderRow::reading() const
{
    Reading r{QAccessible::ListItem, current.name};
    // Chip and bar are child widgets, so they are not among these texts.
    for (const Draw::Piece& piece : pieces())
        r.texts.append({piece.text, piece.placed()});
    return r;
}
