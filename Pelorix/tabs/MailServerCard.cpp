/*
 * Shows the mail server model in a card: title, host row, notice and a two-column grid of port
 * tiles. setModel() updates the same widgets in place, and the notice and the ports take turns
 * being visible. The host row paints its own text, and its reading() works out the certificate's
 * place again from the same fonts and baseline, so a change to the drawing has to be made in both.
 */
#include "tabs/MailServerCard.h"
#include "ui/Readable.h"

#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/StatTile.h"
#include "ui/ThemeFont.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

// The host at the left and the certificate's days at the right, on one baseline.
class MailServerCard::HostRow : public QWidget, public Readable {
public:
    // The certificate's days where they stand at the right; their colour in words.
    Reading reading() const override
    {
        // The level describes the certificate, so without one the host is returned alone and no
        // level is set.
        if (!cert)
            return {QAccessible::StaticText, host};
        // Both texts stand on the host font's baseline, so the certificate's box starts at the
        // difference of the ascents: with 18 for the host and 12 for the certificate, 6 below the
        // top.
        const double w = Draw::width(*cert, certFont()), base = TabParts::ascent(hostFont());
        Reading r{QAccessible::StaticText,
                  host,
                  {{*cert, QRectF(width() - w, base - TabParts::ascent(certFont()), w,
                                  TabParts::ascent(certFont()) + TabParts::descent(certFont()))}}};
        r.level = Palette::levelOf(Palette::levelRole(level));
        return r;
    }
    HostRow() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    void set(const QString& text, const std::optional<QString>& cert, Level level)
    {
        host = text;
        this->cert = cert;
        this->level = level;
        update();
    }
    QSize sizeHint() const override
    {
        // Rounded up so that a fractional line height is not cut: 21.3 + 14 gives 36. The text
        // starts at the top, which leaves the 14 below it.
        return {300, int(std::ceil(Draw::lineHeight(hostFont()) + 14))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double base = TabParts::ascent(hostFont());
        double right = width();
        // The certificate goes first because what it takes, plus a gap of 8, sets the room for the
        // host: in a row 300 wide, 60 for the certificate leaves 232. The host's room is held at
        // zero or more for a very narrow row.
        if (cert)
            right -= TabParts::textAt(p, 0, base, width(), *cert, certFont(),
                                      {Palette::levelRole(level)}, Qt::AlignRight) + 8;
        TabParts::textAt(p, 0, base, std::max(right, 0.0), host, hostFont(), {ColorRole::text});
    }

private:
    static QFont hostFont() { return ThemeFont::display(18); }
    static QFont certFont() { return ThemeFont::system(12.5, QFont::DemiBold); }
    QString host;
    std::optional<QString> cert;
    Level level = Level::ok;
};

MailServerCard::MailServerCard(QWidget* parent)
    : Card(false, 22, parent), title(new CardTitle(u"envelope"_s, u"Почтовый сервер"_s, {})),
      notice(new Label({}, ThemeFont::system(13), {ColorRole::muted})), host(new HostRow),
      ports(new QWidget), grid(new QGridLayout(ports))
{
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body()->addWidget(title);
    body()->addWidget(host);
    body()->addWidget(notice);
    body()->addWidget(ports);
    // The widget owns the effect. setModel() casts it back without a check, so an effect of
    // another type must not replace it.
    ports->setGraphicsEffect(new QGraphicsOpacityEffect(ports));
}

void MailServerCard::setModel(const MailModel::Server& model)
{
    title->setTrailing(model.trailing);
    notice->setText(model.notice.value_or(QString()));
    notice->setVisible(model.notice.has_value());
    // A host not yet read is named above its notice.
    host->setVisible(!model.host.isEmpty());
    ports->setVisible(!model.notice);
    host->set(model.host, model.cert, model.certLevel);
    // Tiles are reused between models: surplus ones are deleted from the end, which also takes
    // them out of the grid, and only the missing ones are created.
    while (tiles.size() > model.ports.size())
        delete tiles.takeLast();
    while (tiles.size() < model.ports.size()) {
        tiles.append(new StatTile);
        // The new tile's index is size - 1, filled row by row: the fifth tile has index 4 and goes
        // to row 2, column 0. The grid makes it a child of `ports`.
        grid->addWidget(tiles.last(), int(tiles.size() - 1) / 2, int(tiles.size() - 1) % 2);
    }
    for (qsizetype i = 0; i < model.ports.size(); ++i)
        tiles[i]->setModel(TabParts::tile(model.ports[i]));
    // The effect outlives the call, so a fresh model has to set the opacity back to 1.
    static_cast<QGraphicsOpacityEffect*>(ports->graphicsEffect())->setOpacity(model.dim ? 0.45 : 1);
}
