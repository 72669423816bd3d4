/*
 * Fills the lists of sessions and mailboxes, and lays out and draws a single mailbox row. In a row
 * the chip and the bar are child widgets placed by resizeEvent(), while the dot and the texts are
 * painted. Both halves rely on the same spacing constants and on headHeight(), so a change of the
 * vertical order has to be made in sizeHint(), resizeEvent() and pieces() together. pieces() gives
 * the text positions to both painting and reading().
 */
#include "tabs/MailboxesCard.h"

#include "tabs/KeyedRows.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/Draw.h"
#include "ui/GroupedList.h"
#include "ui/StatusDot.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double side = 14, top = 12, gap = 8, barHeight = 5;

QFont addressFont()
{
    return ThemeFont::system(13.5, QFont::DemiBold);
}

QFont detailFont()
{
    return ThemeFont::system(11.5);
}

double headHeight()
{
    // The 20 is a floor: a line height of 17 gives 20, one of 22 stays 22.
    return std::max(Draw::lineHeight(addressFont()), 20.0);
}

} // namespace

MailSessionsCard::MailSessionsCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"link"_s, u"Активные подключения"_s, nullptr, parent)
{
}

void MailSessionsCard::setModel(const MailModel::Sessions& model)
{
    title()->setTrailing(model.trailing);
    setNotice(model.notice);
    list()->setListRows(TabParts::listRows(model.rows));
}

MailboxesCard::MailboxesCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"tray.2"_s, u"Ящики"_s, nullptr, parent)
{
}

void MailboxesCard::setModel(const MailModel::Mailboxes& model)
{
    title()->setTrailing(model.trailing);
    setNotice(model.notice);
    TabParts::setRows<MailboxRow>(list(), model.rows);
}

MailboxRow::MailboxRow(QWidget* parent) : ModelView(parent), chip(new Chip({}, {}, this)), bar(new Bar(barHeight, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chip->hide();
}

void MailboxRow::changed(const Model&)
{
    chip->set(current.chip.value_or(QString()));
    chip->setVisible(current.chip.has_value());
    bar->set(current.ratio, current.barLevel);
    // A new model brings no resize event of its own, yet the chip's width may have changed with
    // its text, so the children are placed again here. The handler does not use its argument,
    // which is why null will do.
    resizeEvent(nullptr);
}

QSize MailboxRow::sizeHint() const
{
    // The terms follow the row from top to bottom: with a head of 20 and a detail line of 14 it is
    // 24 + 20 + 8 + 5 + 8 + 14 = 79.
    const double h = 2 * top + headHeight() + gap + barHeight + gap + Draw::lineHeight(detailFont());
    return {400, int(std::ceil(h))};
}

void MailboxRow::resizeEvent(QResizeEvent*)
{
    const QSize chipSize = chip->sizeHint();
    // The chip ends `side` from the right edge and is centred in the head: 16 high in a head of
    // 20, it starts at 12 + 2 = 14.
    chip->setGeometry(int(width() - side - chipSize.width()),
                      int(top + (headHeight() - chipSize.height()) / 2), chipSize.width(),
                      chipSize.height());
    bar->setGeometry(int(side), int(top + headHeight() + gap), int(width() - 2 * side), int(barHeight));
}

// The address beside the dot, then the sizes and the login under the bar.
QList<Draw::Piece> MailboxRow::pieces() const
{
    const double w = width(), head = headHeight();
    // The margin, 8 for the dot and a gap of 8 put the address at 30.
    const double left = side + 8 + 8;
    // The address ends 8 before the chip, if there is one. In a row 400 wide with a chip of 90
    // that is 288, which leaves the address 258.
    const double right = w - side - (current.chip ? chip->sizeHint().width() + 8 : 0);
    const double line = top + head + gap + barHeight + gap;
    const double lineHeight = Draw::lineHeight(detailFont());
    // The login gets its full width and the sizes the rest, less a gap of 8: at 400 wide, a login
    // of 100 leaves them 264.
    const double loginWidth = Draw::width(current.login, detailFont());
    return {{current.address, QRectF(left, top, std::max(right - left, 0.0), head), addressFont(),
             Palette::text()},
            {current.sizes, QRectF(side, line, std::max(w - 2 * side - loginWidth - 8, 0.0), lineHeight),
             detailFont(), Palette::muted()},
            {current.login, QRectF(w - side - loginWidth, line, loginWidth, lineHeight), detailFont(),
             Palette::muted(), Qt::AlignRight | Qt::AlignVCenter}};
}

void MailboxRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    StatusDot::paint(p, QPointF(side + 4, top + headHeight() / 2), current.dot);
    for (const Draw::Piece& piece : pieces())
        Draw::paint(p, piece);
}

// Its texts where they are drawn; the dot's level in words.
Readable::Reading MailboxRow::reading() const
{
    const QList<Draw::Piece> at = pieces();
    Reading r{QAccessible::ListItem, current.address};
    for (const Draw::Piece& piece : at)
        r.texts.append({piece.text, piece.placed()});
    // This is the dot's level, not the bar's, so an inactive mailbox reads as bad even with little
    // of its quota used.
    r.level = current.dot;
    return r;
}
