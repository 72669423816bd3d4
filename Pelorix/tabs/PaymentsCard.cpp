/*
 * Lists subscriptions as hand-painted payment rows under a title, inside an inner scroll. setSubs
 * turns the items into row models, derives a key for each and gives the grouped list two
 * callbacks, one that makes a row widget and one that fills it. A row takes its geometry from
 * places(), which works from the widget's size and the current model, and both painting and the
 * accessible reading use those rectangles, so the two describe the same layout.
 */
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

// One payment: badge, name and amount, kind and due text, the period's bar. Its row reads
// every text where it is drawn; the due colour's level in words.
class PaymentRowView : public ModelView<SubsModel::PaymentRow>, public Readable {
public:
    Reading reading() const override
    {
        // The fonts and alignments here repeat those in paintEvent; change them in both places, or
        // the reported text areas drift from the drawn ones. Day and month are painted as two
        // lines but read as one text over the whole badge.
        const SubsModel::PaymentRow& m = current;
        const Places at = places();
        Reading r{QAccessible::ListItem,
                  m.name,
                  {{m.name, Draw::placed(at.name, m.name, nameFont())},
                   {m.amount, Draw::placed(at.amount, m.amount, amountFont(), right)},
                   {m.kind, Draw::placed(at.kind, m.kind, smallFont())},
                   {m.due, Draw::placed(at.due, m.due, dueFont(), right)},
                   {m.day + u' ' + m.month, at.badge}}};
        // A highlight outranks the bar's level, and with neither the reading keeps its default
        // level.
        if (m.highlight)
            r.level = *m.highlight;
        else if (m.barLevel != Level::ok)
            r.level = m.barLevel;
        return r;
    }
    QSize sizeHint() const override { return {320, 68}; }
    QSize minimumSizeHint() const override { return {160, 68}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const SubsModel::PaymentRow& m = current;
        // One accent ties together the badge tint, the date and the due text, so a highlighted row
        // changes colour in these places at once.
        const QColor accent = m.highlight ? Palette::level(*m.highlight) : Palette::secondary();
        const Places at = places();

        QPainterPath shape;
        shape.addRoundedRect(at.badge, 12, 12);
        p.fillPath(shape, m.highlight ? Palette::withOpacity(accent, 0.13)
                                      : Palette::withOpacity(Palette::text(), 0.05));
        Draw::text(p, at.day, m.day, dayFont(), accent, Qt::AlignCenter);
        Draw::text(p, at.month, m.month, monthFont(), accent, Qt::AlignCenter);

        Draw::text(p, at.amount, m.amount, amountFont(), Palette::text(), right);
        Draw::text(p, at.name, m.name, nameFont(), Palette::text());
        Draw::text(p, at.due, m.due, dueFont(), accent, right);
        Draw::text(p, at.kind, m.kind, smallFont(), Palette::muted());

        QPainterPath bar;
        bar.addRoundedRect(at.track, 2, 2);
        p.fillPath(bar, Palette::tileFill());
        // The filled part is a share of the track: on a 232 px track a fraction of 0.5 gives 116
        // px. At zero nothing is drawn over the track.
        const double filled = at.track.width() * Bar::fraction(m.progress);
        if (filled > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(at.track.left(), at.track.top(), filled, 4), 2, 2);
            p.fillPath(fill, Palette::color(Bar::fill(m.barLevel)));
        }
    }

private:
    static constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    static QFont dayFont() { return ThemeFont::mono(20, QFont::Black); }
    static QFont monthFont() { return ThemeFont::system(11, QFont::DemiBold); }
    static QFont nameFont() { return ThemeFont::system(14, QFont::DemiBold); }
    static QFont amountFont() { return ThemeFont::mono(14, QFont::Bold); }
    static QFont smallFont() { return ThemeFont::system(11.5); }
    static QFont dueFont() { return ThemeFont::system(11.5, QFont::DemiBold); }

    // Where the parts go at the row's size.
    struct Places {
        QRectF badge, day, month, name, amount, kind, due, track;
    };
    Places places() const
    {
        const SubsModel::PaymentRow& m = current;
        Places at;
        at.badge = QRectF(14, (height() - 46) / 2.0, 46, 46);
        const double dayH = Draw::lineHeight(dayFont());
        const double monthH = Draw::lineHeight(monthFont());
        // Day and month are stacked without a gap and centred in the badge as one block.
        const double top = at.badge.top() + (at.badge.height() - dayH - monthH) / 2;
        at.day = {at.badge.left(), top, at.badge.width(), dayH};
        at.month = {at.badge.left(), top + dayH, at.badge.width(), monthH};

        const double left = at.badge.right() + 14;
        // This local is an x coordinate and hides the class's alignment constant of the same name
        // within this method.
        const double right = width() - 14;
        const double w = right - left;
        const double line1 = Draw::lineHeight(nameFont());
        const double line2 = Draw::lineHeight(smallFont());
        // Two text lines, two gaps of 5 and the 4 px track are centred vertically as one block; y
        // then walks down through it.
        const double block = line1 + 5 + line2 + 5 + 4;
        double y = (height() - block) / 2;
        // The amount takes its natural width but at most half the line. In a row 320 px wide the
        // line runs from 74 to 306, so w is 232 and the cap is 116. The name gets the rest less a
        // 6 px gap, held at zero so that a narrow row never yields a negative width. The due and
        // kind texts below share their line the same way.
        const double amountW = std::min(Draw::width(m.amount, amountFont()), w * 0.5);
        at.amount = {right - amountW, y, amountW, line1};
        at.name = {left, y, std::max(0.0, w - amountW - 6), line1};
        y += line1 + 5;
        const double dueW = std::min(Draw::width(m.due, dueFont()), w * 0.5);
        at.due = {right - dueW, y, dueW, line2};
        at.kind = {left, y, std::max(0.0, w - dueW - 8), line2};
        y += line2 + 5;
        at.track = {left, y, w, 4};
        return at;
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
    // Nothing above keeps two items from having the same id, so the ids pass through uniqueKeys
    // before they identify rows.
    const QStringList keys = uniqueKeys(names);
    // The fill callback refers to the local rows, so it may run only during this call. Its cast
    // relies on the first callback making nothing but PaymentRowView.
    list->setRows(
        keys, [](qsizetype) { return new PaymentRowView; },
        [&](QWidget* w, qsizetype i) { static_cast<PaymentRowView*>(w)->setModel(rows[i]); });
}
