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

// "Устройство", "Сигнал", "Скорость" over the columns of the rows.
class DeviceHeader : public QWidget, public Readable {
public:
    Reading reading() const override
    {
        return {QAccessible::Client, {}, {u"Устройство"_s, u"Сигнал"_s, u"Скорость"_s}};
    }
    DeviceHeader() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        return {300, int(std::ceil(Draw::lineHeight(headerFont()) + 6))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = Draw::lineHeight(headerFont()), w = width();
        const QColor c = Palette::muted();
        const double rate = w - side - rateWidth, signal = rate - gap - signalWidth;
        Draw::text(p, QRectF(side, 0, signal - side, h), u"Устройство"_s, headerFont(), c);
        Draw::text(p, QRectF(signal, 0, signalWidth, h), u"Сигнал"_s, headerFont(), c,
                   Qt::AlignRight | Qt::AlignVCenter);
        Draw::text(p, QRectF(rate, 0, rateWidth, h), u"Скорость"_s, headerFont(), c,
                   Qt::AlignRight | Qt::AlignVCenter);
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
    const double text = Draw::lineHeight(nameFont()) + 1 + Draw::lineHeight(detailFont());
    return {400, int(std::ceil(std::max(minHeight, text + 12)))};
}

void DeviceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const bool on = current.online;
    const double icon = Icons::boxFor(15);
    Icons::paint(p, QRectF(side + (iconBox - icon) / 2, (h - icon) / 2, icon, icon), current.icon,
                 on ? Palette::text() : Palette::muted());

    double right = w - side;
    if (on) {
        Draw::text(p, QRectF(right - rateWidth, 0, rateWidth, h), current.rate, figureFont(),
                   Palette::secondary(), Qt::AlignRight | Qt::AlignVCenter);
        right -= rateWidth + gap;
        Draw::text(p, QRectF(right - signalWidth, 0, signalWidth, h), current.signal, figureFont(),
                   Palette::color(current.signalTone), Qt::AlignRight | Qt::AlignVCenter);
        right -= signalWidth + gap;
    } else {
        Draw::text(p, QRectF(right - seenWidth, 0, seenWidth, h), current.seen,
                   ThemeFont::system(12), Palette::muted(), Qt::AlignRight | Qt::AlignVCenter);
        right -= seenWidth + gap;
    }

    const double left = side + iconBox + gap;
    const double room = std::max(right - left, 0.0);
    const double nameHeight = Draw::lineHeight(nameFont()), detailHeight = Draw::lineHeight(detailFont());
    const double top = (h - nameHeight - 1 - detailHeight) / 2;
    Draw::text(p, QRectF(left, top, room, nameHeight), current.name, nameFont(),
               on ? Palette::text() : Palette::secondary());
    Draw::text(p, QRectF(left, top + nameHeight + 1, room, detailHeight), current.detail,
               detailFont(), Palette::muted());
}

Readable::Reading DeviceRow::reading() const
{
    if (current.online)
        return {QAccessible::ListItem, current.name, {current.detail, current.signal, current.rate}};
    return {QAccessible::ListItem, current.name, {current.detail, current.seen}};
}
