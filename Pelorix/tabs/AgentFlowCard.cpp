/*
 * Shows each hand-off chain as a painted row of chips, or a single sentence when there are no
 * chains. The card keeps a pool of row widgets matched to chains by position, and each row stores
 * its chips and repaints only when they change. chipWidth is the one measure behind the size hint,
 * the painting and the accessible reading, so all three must step along the row in the same way.
 */
#include "tabs/AgentFlowCard.h"

#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Label.h"
#include "ui/ThemeFont.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Inside a chip, pad stands at both ends and inner between the dot, name and status; spacing
// stands on each side of an arrow.
constexpr double chipHeight = 30, pad = 11, inner = 7, dot = 7, spacing = 8, arrowSize = 11;

QFont nameFont()
{
    return ThemeFont::system(12.5, QFont::Bold);
}

QFont statusFont()
{
    return ThemeFont::system(11);
}

} // namespace

AgentFlowCard::AgentFlowCard(QWidget* parent)
    : Card(false, 22, parent),
      independent(new Label(u"Агенты работают независимо — передач нет."_s, ThemeFont::system(12.5),
                            {ColorRole::muted})),
      lines(new QVBoxLayout)
{
    body()->addWidget(new CardTitle(u"point.3.connected.trianglepath.dotted"_s, u"Поток данных"_s, {}));
    // The rows start 6 closer than the title's own space below and the stack's 10 would put them.
    body()->addSpacing(10 - 6);
    lines->setSpacing(10);
    lines->addWidget(independent);
    body()->addLayout(lines);
}

void AgentFlowCard::setChains(const QList<QList<AgentsModel::Chip>>& chains)
{
    // The sentence sits first in the same layout as the rows and is visible only while no row is.
    independent->setVisible(chains.isEmpty());
    // Surplus rows go from the end. Deleting a widget also takes it out of its layout, so no
    // separate removal is needed.
    while (shown.size() > chains.size())
        delete shown.takeLast();
    while (shown.size() < chains.size()) {
        shown.append(new ChainLine);
        lines->addWidget(shown.last());
    }
    // The cast holds because only the loop above adds to shown, and it adds nothing but ChainLine
    // objects. Rows have no identity: after a chain disappears, the later ones move up a row.
    for (qsizetype i = 0; i < chains.size(); ++i)
        static_cast<ChainLine*>(shown[i])->setChips(chains[i]);
}

ChainLine::ChainLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChainLine::setChips(const QList<AgentsModel::Chip>& next)
{
    // Unchanged chips leave early, sparing a new layout pass and a repaint on each store update.
    if (next == chips)
        return;
    chips = next;
    // The size hint depends on the chips, so the layout has to be told before the new width can
    // take effect.
    updateGeometry();
    update();
}

// The fixed parts come to 2 * 11 + 7 + 7 + 7 = 43; a name 40 wide and a status 50 wide make a chip
// of 133.
double ChainLine::chipWidth(const AgentsModel::Chip& chip)
{
    return 2 * pad + dot + inner + Draw::width(chip.name, nameFont()) + inner +
           Draw::width(chip.status, statusFont());
}

QSize ChainLine::sizeHint() const
{
    double w = 0;
    for (const auto& chip : chips)
        w += chipWidth(chip) + (chip.arrow ? Icons::boxFor(arrowSize) + 2 * spacing : 0);
    // Rounded up, so the last chip does not lose a fraction of a pixel.
    return {int(std::ceil(w)), int(chipHeight)};
}

void ChainLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    const double arrow = Icons::boxFor(arrowSize);
    for (const auto& chip : chips) {
        if (chip.arrow) {
            x += spacing;
            Icons::paint(p, QRectF(x, (chipHeight - arrow) / 2, arrow, arrow), u"arrow.right"_s,
                         Palette::color(*chip.arrow));
            x += arrow + spacing;
        }
        const double w = chipWidth(chip);
        Surfaces::paintTile(p, QRectF(x, 0, w, chipHeight), 10);
        double cx = x + pad;
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::color(chip.dot));
        p.drawEllipse(QRectF(cx, (chipHeight - dot) / 2, dot, dot));
        cx += dot + inner;
        // Draw::text returns the advance that places the status after the name. The text boxes are
        // as wide as the whole chip, so it is chipWidth that makes the texts fit the tile.
        cx += Draw::text(p, QRectF(cx, 0, w, chipHeight), chip.name, nameFont(), Palette::text()) + inner;
        Draw::text(p, QRectF(cx, 0, w, chipHeight), chip.status, statusFont(), Palette::color(chip.statusTone));
        x += w;
    }
}

// Each chip as its name and status where the chip stands, in the chain's order; a status in a
// level's colour tells that level in words.
Readable::Reading ChainLine::reading() const
{
    Texts links;
    std::optional<Level> worst;
    double x = 0;
    const double arrow = Icons::boxFor(arrowSize);
    for (const auto& chip : chips) {
        // Skips the same distance as the arrow step in paintEvent, so each rectangle covers its
        // painted chip.
        if (chip.arrow)
            x += 2 * spacing + arrow;
        const double w = chipWidth(chip);
        links.append({chip.name + u' ' + chip.status, QRectF(x, 0, w, chipHeight)});
        // Statuses whose colour carries no level are passed over; if none has one, worst stays
        // empty. std::max compares the enum's order, so Level must rise with severity.
        if (const std::optional<Level> l = Palette::levelOf(chip.statusTone))
            worst = std::max(worst.value_or(*l), *l);
        x += w;
    }
    Reading r{QAccessible::Client, {}, links};
    r.level = worst;
    return r;
}
