/*
 * Fills the two list cards for routers and devices, and draws the device rows by hand.
 * DeviceHeader and DeviceRow work out their texts and places in pieces(), afresh from the current
 * width; paintEvent paints that list and reading reports the same one, so what is drawn and what
 * is read out stay in step. Header and rows use the same column constants and measure from the
 * right edge, which puts the titles over their figures. A model comes in through a card's
 * setModel, which shares it out between title, notice or empty text, and rows.
 */
#include "tabs/DevicesCard.h"
#include "ui/Readable.h"

#include "tabs/KeyedRows.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/GroupedList.h"
#include "ui/Icons.h"
#include "ui/ThemeFont.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Columns are laid from the right edge. At a width of 400 the rate takes 296 to 386 and the signal
// 214 to 284, in the header and in an online row alike, so a change here moves both.
constexpr double side = 14, gap = 12, iconBox = 22, signalWidth = 70, rateWidth = 90,
                 seenWidth = 164, minHeight = 46;

QFont nameFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

QFont detailFont()
{
    return ThemeFont::system(11.5);
}

QFont figureFont()
{
    return ThemeFont::mono(12.5, QFont::Medium);
}

QFont headerFont()
{
    return ThemeFont::system(11.5, QFont::DemiBold);
}

// The titles of the columns: the device, its signal and its rate.
const QString deviceTitle = u"Устройство"_s, signalTitle = u"Сигнал"_s, rateTitle = u"Скорость"_s;

// "Устройство", "Сигнал", "Скорость" over the columns of the rows.
class DeviceHeader : public QWidget, public Readable {
public:
    Reading reading() const override
    {
        Reading r{QAccessible::Client};
        for (const Draw::Piece& piece : pieces())
            r.texts.append({piece.text, piece.placed()});
        return r;
    }
    DeviceHeader() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        // The titles start at y 0 and are one line high, so the 6 extra pixels all fall below
        // them.
        return {300, int(std::ceil(Draw::lineHeight(headerFont()) + 6))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Draw::Piece& piece : pieces())
            Draw::paint(p, piece);
    }

private:
    QList<Draw::Piece> pieces() const
    {
        const double h = Draw::lineHeight(headerFont()), w = width();
        const QColor c = Palette::muted();
        // The same steps as in an online DeviceRow: the rate against the margin, the signal one
        // gap to its left. The device title gets the rest, 14 to 214 at a width of 400.
        const double rate = w - side - rateWidth, signal = rate - gap - signalWidth;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        return {{deviceTitle, QRectF(side, 0, signal - side, h), headerFont(), c},
                {signalTitle, QRectF(signal, 0, signalWidth, h), headerFont(), c, right},
                {rateTitle, QRectF(rate, 0, rateWidth, h), headerFont(), c, right}};
    }
};

} // namespace

RouterFleetCard::RouterFleetCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"wifi.router"_s, u"Роутеры с агентом"_s, nullptr, parent)
{
}

void RouterFleetCard::setModel(const RoutersModel::Fleet& model)
{
    title()->setTrailing(model.trailing);
    list()->setEmptyText(model.empty);
    list()->setListRows(TabParts::listRows(model.rows));
}

DevicesCard::DevicesCard(const ViewEnv& env, QWidget* parent)
    : ListCard(env, u"network"_s, u"Подключённые устройства"_s, new DeviceHeader, parent)
{
    // Set once here; unlike the fleet card, setModel below brings no empty text of its own.
    list()->setEmptyText(u"Проверяю…"_s);
}

void DevicesCard::setModel(const RoutersModel::Devices& model)
{
    title()->setTrailing(model.trailing);
    setNotice(model.notice);
    // Two devices of one name and no address share an identity; each still has its row.
    TabParts::setRows<DeviceRow>(list(), model.rows);
}

DeviceRow::DeviceRow(QWidget* parent) : ModelView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DeviceRow::sizeHint() const
{
    // Two lines with 1 between them and 6 above and below, but at least 46: lines of 17 and 15
    // give 45, so the row is 46 high. No text of the model counts, so the height is the same
    // online and offline.
    const double text = Draw::lineHeight(nameFont()) + 1 + Draw::lineHeight(detailFont());
    return {400, int(std::ceil(std::max(minHeight, text + 12)))};
}

// In reading order: the name over its detail, then the figures at the right (or when it was last
// seen).
QList<Draw::Piece> DeviceRow::pieces() const
{
    const double w = width(), h = height();
    const bool on = current.online;
    const Qt::Alignment alignRight = Qt::AlignRight | Qt::AlignVCenter;
    // Figures are placed from the right and prepended, so the list still runs left to right:
    // signal, then rate. With name and detail in front they land at 2 and 3, the indexes by which
    // reading() picks their column titles.
    QList<Draw::Piece> figures;
    double right = w - side;
    if (on) {
        figures.prepend({current.rate, QRectF(right - rateWidth, 0, rateWidth, h), figureFont(),
                    Palette::secondary(), alignRight});
        right -= rateWidth + gap;
        figures.prepend({current.signal, QRectF(right - signalWidth, 0, signalWidth, h), figureFont(),
                    Palette::color(current.signalTone), alignRight});
        right -= signalWidth + gap;
    } else {
        // Offline one wider text stands in place of both figures, 222 to 386 at a width of 400.
        figures.prepend({current.seen, QRectF(right - seenWidth, 0, seenWidth, h), ThemeFont::system(12),
                    Palette::muted(), alignRight});
        right -= seenWidth + gap;
    }
    const double left = side + iconBox + gap;
    // Online the name gets the width less 246 (margin 14, figures with gaps 184, icon side 48):
    // 154 at a width of 400. A narrower row would make it negative, hence the floor at 0.
    const double room = std::max(right - left, 0.0);
    const double nameHeight = Draw::lineHeight(nameFont()), detailHeight = Draw::lineHeight(detailFont());
    const double top = (h - nameHeight - 1 - detailHeight) / 2;
    return QList<Draw::Piece>{{current.name, QRectF(left, top, room, nameHeight), nameFont(),
                               on ? Palette::text() : Palette::secondary()},
                              {current.detail, QRectF(left, top + nameHeight + 1, room, detailHeight),
                               detailFont(), Palette::muted()}} +
           figures;
}

void DeviceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    // The icon is no piece, so reading() does not report it. It is centred in its 22 wide box,
    // which keeps names aligned whatever size boxFor gives.
    const double icon = Icons::boxFor(15);
    Icons::paint(p, QRectF(side + (iconBox - icon) / 2, (h - icon) / 2, icon, icon), current.icon,
                 current.online ? Palette::text() : Palette::muted());
    for (const Draw::Piece& piece : pieces())
        Draw::paint(p, piece);
}

// The name, its detail, then the figures after their columns' titles, each where it is drawn;
// a signal in a level's colour tells that level in words.
Readable::Reading DeviceRow::reading() const
{
    Reading r{QAccessible::ListItem, current.name};
    const QList<Draw::Piece> shown = pieces();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Online the figures are the signal and the rate; offline the one text says when it
        // was last seen.
        const QString column = !current.online ? QString()
                               : i == 2        ? signalTitle
                               : i == 3        ? rateTitle
                                               : QString();
        r.texts.append({shown[i].text, shown[i].placed(), column});
    }
    // Offline no signal is drawn, so its tone is not told either.
    if (current.online)
        r.level = Palette::levelOf(current.signalTone);
    return r;
}
