/*
 * Builds the card of one VPN node and refills it in place. The widgets are made once in the
 * constructor, apart from the protocol chips, whose number follows the model; setModel ignores an
 * equal model and otherwise pushes the new values into them and hides the parts that have none.
 * The ping row is painted by hand and works out its geometry both for painting and for the reading
 * it reports, so the two calculations must change together. The stored model also serves the
 * context menu, which takes its login, key and host from it on opening.
 */
#include "tabs/VPNNodeCard.h"
#include "ui/Readable.h"

#include "tabs/CardActions.h"
#include "tabs/TabParts.h"
#include "ui/Chip.h"
#include "ui/Label.h"
#include "ui/Meter.h"
#include "ui/Sparkline.h"
#include "ui/StatusPill.h"
#include "ui/ThemeFont.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Each font of the ping row has its own function because sizeHint, reading and paintEvent must
// measure and draw with the same one.
QFont pingFont()
{
    return ThemeFont::mono(34, QFont::Black);
}
QFont unitFont()
{
    return ThemeFont::display(14);
}
QFont countFont()
{
    return ThemeFont::mono(20, QFont::Bold);
}
QFont nounFont()
{
    return ThemeFont::system(11);
}

} // namespace

// The probe time with "мс" on its baseline and, at the right, the client count over its noun,
// the noun on the same baseline.
class VPNPingRow : public QWidget, public Readable {
public:
    // The ping with its unit at the left, the clients at the right, where they are drawn; the
    // ping's colour in words.
    Reading reading() const override
    {
        const QFontMetricsF big(pingFont()), nounMetrics(nounFont()), countMetrics(countFont());
        // The deeper of the two descents is kept free below the shared baseline, so neither text
        // is cut at the bottom: height 50 with descents 9 and 3 puts it at 41. paintEvent uses the
        // same formula.
        const double baseline = height() - std::max(big.descent(), nounMetrics.descent());
        // The 4 is the gap between number and unit, and has to match the one in paintEvent.
        const double pingWidth = big.horizontalAdvance(ping) + 4 +
                                 QFontMetricsF(unitFont()).horizontalAdvance(u"мс"_s);
        const QRectF pingAt(0, baseline - big.ascent(), pingWidth, big.ascent() + big.descent());
        QRectF clientsAt;
        if (count) {
            // The count is raised until its descent ends where the noun's ascent begins. With the
            // baseline at 41, a noun ascent of 11 and a count descent of 5, it sits at 25.
            const double countBaseline = baseline - nounMetrics.ascent() - countMetrics.descent();
            const double w = std::max(nounMetrics.horizontalAdvance(noun),
                                      countMetrics.horizontalAdvance(*count));
            // One rectangle covers both lines, from the top of the count to the bottom of the
            // noun. Continuing those numbers with a count ascent of 19 and a noun descent of 3, it
            // starts at 6 and is 38 high, ending at 44.
            clientsAt = QRectF(width() - w, countBaseline - countMetrics.ascent(), w,
                               baseline + nounMetrics.descent() - countBaseline + countMetrics.ascent());
        }
        // Without a count the second part stays in the list with an empty text and an empty
        // rectangle.
        Reading r{QAccessible::Client,
                  {},
                  {{ping + u" мс"_s, pingAt}, {count ? *count + u' ' + noun : QString(), clientsAt}}};
        r.level = level;
        return r;
    }
    VPNPingRow() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    // A repaint is enough here: the size hint depends on the fonts alone, so new texts don't
    // change the layout.
    void setModel(const QString& p, Level l, const std::optional<QString>& c, const QString& n)
    {
        ping = p;
        level = l;
        count = c;
        noun = n;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF big(pingFont());
        const QFontMetricsF small(nounFont());
        // This is what the client block needs above the baseline: the whole count line plus the
        // noun's ascent. A count height of 24 and a noun ascent of 11 give 35, which beats a ping
        // ascent of 33; with a descent of 9 below, the row is 44 high.
        const double clients = QFontMetricsF(countFont()).height() + small.ascent();
        const double h = std::max(big.ascent(), clients) + std::max(big.descent(), small.descent());
        // Rounded up, since cutting off the fraction could clip the last pixel row.
        return {200, int(std::ceil(h))};
    }
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF big(pingFont());
        const double baseline =
            height() - std::max(big.descent(), QFontMetricsF(nounFont()).descent());
        p.setFont(pingFont());
        p.setPen(Palette::level(level));
        p.drawText(QPointF(0, baseline), ping);
        const double x = big.horizontalAdvance(ping) + 4;
        p.setFont(unitFont());
        p.setPen(Palette::secondary());
        p.drawText(QPointF(x, baseline), u"мс"_s);
        // The noun is left out along with the count, even if the model carries one.
        if (!count)
            return;
        const QFontMetricsF nounMetrics(nounFont()), countMetrics(countFont());
        p.setFont(nounFont());
        p.setPen(Palette::muted());
        // The noun and the count are each moved left by their own width, so both end at the right
        // edge whichever is wider.
        p.drawText(QPointF(width() - nounMetrics.horizontalAdvance(noun), baseline), noun);
        p.setFont(countFont());
        p.setPen(Palette::text());
        const double countBaseline = baseline - nounMetrics.ascent() - countMetrics.descent();
        p.drawText(QPointF(width() - countMetrics.horizontalAdvance(*count), countBaseline),
                   *count);
    }

private:
    QString ping;
    Level level = Level::ok;
    std::optional<QString> count;
    QString noun;
};

VPNNodeCard::VPNNodeCard(QWidget* parent) : Card(false, 22, parent)
{
    body()->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name = new Label({}, ThemeFont::display(16));
    name->setHeading(true);
    place = new Label({}, ThemeFont::system(12), {ColorRole::muted});
    names->addWidget(name);
    names->addWidget(place);
    header->addLayout(names, 1);
    pill = new StatusPill;
    header->addWidget(pill, 0, Qt::AlignTop);
    body()->addLayout(header);

    ping = new VPNPingRow;
    body()->addWidget(ping);

    history = new Sparkline;
    body()->addWidget(history);

    // Groups everything that comes from the fleet, so hiding this one widget removes the meters
    // and both notes below them.
    node = new QWidget;
    auto* nodeColumn = new QVBoxLayout(node);
    nodeColumn->setContentsMargins(0, 0, 0, 0);
    nodeColumn->setSpacing(12);
    meterBox = new QWidget;
    auto* meterColumn = new QVBoxLayout(meterBox);
    meterColumn->setContentsMargins(0, 0, 0, 0);
    meterColumn->setSpacing(0);
    // Three meters for the three figures the model builds; setModel pairs them by index, so the
    // order there decides what each one shows.
    for (int i = 0; i < 3; ++i) {
        meters << new Meter;
        meterColumn->addWidget(meters.last());
    }
    // The effect sits on the meters' box only, which leaves the notes on missing services and data
    // age at full strength. It starts disabled and is switched on by a dimmed model.
    dimming = new QGraphicsOpacityEffect(meterBox);
    dimming->setOpacity(0.7);
    dimming->setEnabled(false);
    meterBox->setGraphicsEffect(dimming);
    nodeColumn->addWidget(meterBox);
    missing = new Label({}, ThemeFont::system(12, QFont::DemiBold), {ColorRole::bad});
    missing->setWrap(true);
    nodeColumn->addWidget(missing);
    stale = new Label({}, ThemeFont::system(11.5), {ColorRole::muted});
    nodeColumn->addWidget(stale);
    body()->addWidget(node);

    protocolRow = new QHBoxLayout;
    protocolRow->setSpacing(6);
    // The chips keep their width in a narrow card; the traffic gives way.
    traffic = new Label({}, ThemeFont::system(11.5), {ColorRole::muted});
    traffic->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    protocolRow->addWidget(traffic, 1);
    body()->addLayout(protocolRow);

    current.id = u"-"_s; // so the first model is applied
}

void VPNNodeCard::setModel(const VPNNodeCardModel& m)
{
    // The tab hands each card a model at every refresh, so an unchanged node stops here and its
    // widgets are not touched.
    if (m == current)
        return;
    current = m;
    name->setText(m.name);
    place->setText(m.place);
    // The callback carries only a position; showMenu reads the stored model when it opens, so it
    // cannot act on an outdated login.
    CardActions::reachMenuByKeys(this, m.menu, m.name,
                                 [this](const QPoint& at) { showMenu(at, true); });
    pill->setModel(StatusPill::build(m.pill, m.level, true));
    ping->setModel(m.ping, m.pingLevel, m.connections, m.connectionsNoun);
    history->setModel({m.history.label, m.history.values, m.history.minSpan, m.history.unit});

    // Without meters the notes on missing services and data age vanish too, which suits the model:
    // it fills them only when it has a fleet node.
    node->setVisible(!m.meters.isEmpty());
    // Bounded by both lists. With no models the loop does nothing, and the hidden meters keep
    // their last values.
    for (qsizetype i = 0; i < meters.size() && i < m.meters.size(); ++i) {
        meters[i]->setModel(TabParts::meter(m.meters[i]));
    }
    dimming->setEnabled(m.dim);
    missing->setVisible(m.missing.has_value());
    missing->setText(m.missing.value_or(QString()));
    stale->setVisible(m.staleAge.has_value());
    stale->setText(m.staleAge.value_or(QString()));

    // Chips in the feed's order, before the stretch.
    while (chips.size() > m.protocols.size())
        delete chips.takeLast();
    // Each new chip goes in at its own index, right before the traffic label: with two chips
    // present the third is inserted at position 2.
    while (chips.size() < m.protocols.size()) {
        chips << new Chip;
        protocolRow->insertWidget(int(chips.size() - 1), chips.last());
    }
    for (qsizetype i = 0; i < chips.size(); ++i)
        chips[i]->set(m.protocols[i]);
    traffic->setVisible(m.traffic.has_value());
    traffic->setText(m.traffic.value_or(QString()));
}

void VPNNodeCard::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

// Both ways in, the context menu event and the key callback from setModel, end here and use the
// model in force at that moment.
void VPNNodeCard::showMenu(const QPoint& at, bool fromKeyboard)
{
    CardActions::showSSHMenu(this, at, fromKeyboard, current.menu, current.sshTarget,
                             current.sshKey, current.host);
}

