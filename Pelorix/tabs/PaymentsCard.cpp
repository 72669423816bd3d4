#include "PaymentsCard.h"
#include "ui/Readable.h"

#include "tabs/KeyedRows.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/ModelView.h"
#include "ui/Palette.h"
#include "ui/ThemeFont.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// One payment: badge, name and amount, kind and due text, the period's bar.
class PaymentRowView : public ModelView<SubsModel::PaymentRow>, public Readable {
public:
    Reading reading() const override
    {
        const SubsModel::PaymentRow& m = current;
        return {QAccessible::ListItem, m.name, {m.amount, m.kind, m.due, m.day + u' ' + m.month}};
    }
    QSize sizeHint() const override { return {320, 68}; }
    QSize minimumSizeHint() const override { return {160, 68}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const SubsModel::PaymentRow& m = current;
        const QColor accent = m.highlight ? Palette::level(*m.highlight) : Palette::secondary();

        const QRectF badge(14, (height() - 46) / 2.0, 46, 46);
        QPainterPath shape;
        shape.addRoundedRect(badge, 12, 12);
        p.fillPath(shape, m.highlight ? Palette::withOpacity(accent, 0.13)
                                      : Palette::withOpacity(Palette::text(), 0.05));
        const QFont dayFont = ThemeFont::mono(20, QFont::Black);
        const QFont monthFont = ThemeFont::system(11, QFont::DemiBold);
        const double dayH = Draw::lineHeight(dayFont);
        const double monthH = Draw::lineHeight(monthFont);
        const double top = badge.top() + (badge.height() - dayH - monthH) / 2;
        Draw::text(p, {badge.left(), top, badge.width(), dayH}, m.day, dayFont, accent,
                   Qt::AlignCenter);
        Draw::text(p, {badge.left(), top + dayH, badge.width(), monthH}, m.month, monthFont,
                   accent, Qt::AlignCenter);

        const double left = badge.right() + 14;
        const double right = width() - 14;
        const double w = right - left;
        const QFont nameFont = ThemeFont::system(14, QFont::DemiBold);
        const QFont amountFont = ThemeFont::mono(14, QFont::Bold);
        const QFont smallFont = ThemeFont::system(11.5);
        const QFont dueFont = ThemeFont::system(11.5, QFont::DemiBold);
        const double line1 = Draw::lineHeight(nameFont);
        const double line2 = Draw::lineHeight(smallFont);
        const double block = line1 + 5 + line2 + 5 + 4;
        double y = (height() - block) / 2;

        const double amountW = std::min(Draw::width(m.amount, amountFont), w * 0.5);
        Draw::text(p, {right - amountW, y, amountW, line1}, m.amount, amountFont, Palette::text(),
                   Qt::AlignRight | Qt::AlignVCenter);
        Draw::text(p, {left, y, std::max(0.0, w - amountW - 6), line1}, m.name, nameFont,
                   Palette::text());
        y += line1 + 5;

        const double dueW = std::min(Draw::width(m.due, dueFont), w * 0.5);
        Draw::text(p, {right - dueW, y, dueW, line2}, m.due, dueFont, accent,
                   Qt::AlignRight | Qt::AlignVCenter);
        Draw::text(p, {left, y, std::max(0.0, w - dueW - 8), line2}, m.kind, smallFont,
                   Palette::muted());
        y += line2 + 5;

        const QRectF track(left, y, w, 4);
        QPainterPath bar;
        bar.addRoundedRect(track, 2, 2);
        p.fillPath(bar, Palette::tileFill());
        const double filled = track.width() * Bar::fraction(m.progress);
        if (filled > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(track.left(), track.top(), filled, 4), 2, 2);
            p.fillPath(fill, Palette::color(Bar::fill(m.barLevel)));
        }
    }
};

} // namespace

PaymentsCard::PaymentsCard(ViewEnv env, QWidget* parent) : Card(true, 22, parent)
{
    body()->setSpacing(0);
    body()->addWidget(
        new CardTitle(u"calendar"_s, u"Подписки и сроки"_s, u"подсветка — 7 дней до оплаты"_s));
    list = new GroupedList(u"Нет подписок в config.json"_s);
    body()->addWidget(new InnerScroll(env, list), 1);
}

void PaymentsCard::setSubs(const QList<SubscriptionItem>& subs)
{
    QStringList names;
    QList<SubsModel::PaymentRow> rows;
    for (const SubscriptionItem& item : subs) {
        rows << SubsModel::paymentRow(item);
        names << rows.last().id;
    }
    const QStringList keys = uniqueKeys(names);
    list->setRows(
        keys, [](qsizetype) { return new PaymentRowView; },
        [&](QWidget* w, qsizetype i) { static_cast<PaymentRowView*>(w)->setModel(rows[i]); });
}
