/*
 * Paints the table of sites and turns clicks, keys and screen reader actions on a row into opening
 * the site or showing its menu. SitesTable::setModel hands the rows to a GroupedList, and
 * SiteRow::changed feeds the tooltip and the chart. Header, rows and chart take their places from
 * SitesTable::columns at the width of their widget, so they line up only while header and rows are
 * equally wide. The texts of a row come from pieces(), which serves both painting and reading.
 */
#include "tabs/SitesTable.h"
#include "ui/Readable.h"

#include "common/Text.h"
#include "tabs/KeyedRows.h"
#include "tabs/TabParts.h"
#include "ui/CardTitle.h"
#include "ui/ContextMenu.h"
#include "ui/Draw.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/Label.h"
#include "ui/Opening.h"
#include "ui/PointingHand.h"
#include "ui/Sparkline.h"
#include "ui/StatusDot.h"
#include "ui/ThemeFont.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// widths holds columns 1 to 5, so column i has widths[i - 1]; column 0, the site, has no fixed
// width and takes what is left.
constexpr double side = 14, gap = 12, minHeight = 46, dotGap = 10, dot = 8;
constexpr double widths[] = {60, 70, 170, 76, 120};

QFont headerFont()
{
    return ThemeFont::system(11.5, QFont::DemiBold);
}

QFont hostFont()
{
    return ThemeFont::system(13.5, QFont::DemiBold);
}

QFont figureFont(QFont::Weight weight)
{
    return ThemeFont::mono(13, weight);
}

// The titles of the columns, lined up with the rows below.
class HeaderRow : public QWidget, public Readable {
public:
    // Each title over its column.
    Reading reading() const override
    {
        const auto cols = SitesTable::columns(width());
        const double h = Draw::lineHeight(headerFont());
        Reading r{QAccessible::Client};
        const auto& titles = SitesTable::titles();
        // Column 3 is painted but not read out here: its title goes to each row's chart in
        // SiteRow::changed.
        for (int i : {0, 1, 2, 4, 5})
            r.texts.append({titles[i], Draw::placed(QRectF(cols[i].first, 0, cols[i].second, h),
                                                    titles[i], headerFont(), align[i] | Qt::AlignVCenter)});
        return r;
    }
    HeaderRow()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        return {400, int(std::ceil(Draw::lineHeight(headerFont()) + 6))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto cols = SitesTable::columns(width());
        const double h = Draw::lineHeight(headerFont());
        for (int i = 0; i < 6; ++i)
            Draw::text(p, QRectF(cols[i].first, 0, cols[i].second, h), SitesTable::titles()[i],
                       headerFont(), Palette::muted(), align[i] | Qt::AlignVCenter);
    }

private:
    static constexpr Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                                              Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
};

} // namespace

void SiteRow::copyAddress(const QString& host)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(u"https://"_s + host);
}

const std::array<QString, 6>& SitesTable::titles()
{
    static const std::array<QString, 6> titles{
        u"Сайт"_s, u"Код"_s, u"Ответ"_s, u"Время ответа за сутки"_s, u"Аптайм"_s, u"SSL"_s};
    return titles;
}

// Lays the fixed columns from the right edge inwards, then gives the site what remains. For a
// width of 700 they start at 566, 478, 296, 214 and 142; right ends at 130, so the site spans 14
// to 130, a gap of 12 before the code. Below 584 nothing is left, and the site's width is held at
// 0 instead of going negative.
std::array<std::pair<double, double>, 6> SitesTable::columns(double width)
{
    std::array<std::pair<double, double>, 6> cols;
    double right = width - side;
    for (int i = 5; i >= 1; --i) {
        cols[i] = {right - widths[i - 1], widths[i - 1]};
        right -= widths[i - 1] + gap;
    }
    cols[0] = {side, std::max(right + gap - side - gap, 0.0)};
    return cols;
}

SitesTable::SitesTable(const ViewEnv& env, QWidget* parent)
    : Card(true, 22, parent), rows(new GroupedList), note(new Label)
{
    body()->addWidget(new CardTitle(u"list.bullet.rectangle"_s, u"Сайты"_s, u"uptime и SSL"_s));
    body()->addWidget(new HeaderRow);
    body()->addWidget(new InnerScroll(env, rows), 1);
    note->setFont(ThemeFont::system(12));
    note->setTint({ColorRole::warn});
    note->setWrap(true);
    // The padding sits in a wrapper, and setModel shows or hides that wrapper, so an absent note
    // leaves no gap of 10.
    noteBox = TabParts::padded(note, {0, 10, 0, 0});
    noteBox->hide();
    body()->addWidget(noteBox);
}

void SitesTable::setModel(const SitesModel::Model& model)
{
    rows->setEmptyText(model.empty);
    TabParts::setRows<SiteRow>(rows, model.rows);
    note->setText(model.note.value_or(QString()));
    noteBox->setVisible(model.note.has_value());
}

SiteRow::SiteRow(QWidget* parent) : ModelView(parent), spark(new MiniSpark(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pointingHand(this);
    spark->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SiteRow::changed(const Model&)
{
    setToolTip(u"Открыть https://"_s + Text::oneLine(current.host));
    spark->setModel({current.spark, 60, SitesTable::titles()[3], u" мс"_s});
}

// Leaves 80 for the host text: 28 for the sides, 18 for the dot and its gap, 80, then 496 of
// columns and 60 of gaps make 682. Being the minimum too, it keeps a layout from squeezing the
// site column away.
QSize SiteRow::sizeHint() const
{
    double fixed = 2 * side + dot + dotGap + 80;
    for (double w : widths)
        fixed += w + gap;
    return {int(fixed), int(minHeight)};
}

QSize SiteRow::minimumSizeHint() const
{
    return sizeHint();
}

// The chart is a child outside any layout, so it is placed by hand here, 20 high and centred: at a
// height of 46 it starts at 13.
void SiteRow::resizeEvent(QResizeEvent*)
{
    const auto cols = SitesTable::columns(width());
    spark->setGeometry(QRectF(cols[3].first, (height() - 20) / 2.0, cols[3].second, 20).toRect());
}

void SiteRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = SitesTable::columns(width());
    const double h = height();
    StatusDot::paint(p, QPointF(cols[0].first + dot / 2, h / 2), current.dot);

    for (const Draw::Piece& piece : pieces())
        Draw::paint(p, piece);
}

// The host after the dot, then the figures in their columns.
QList<Draw::Piece> SiteRow::pieces() const
{
    // reading() pairs these pieces with its own arrays by position, so order and number must match
    // there. Column 3 is absent because the chart child draws it.
    const auto cols = SitesTable::columns(width());
    const double h = height();
    const QFont medium = figureFont(QFont::Medium), semibold = figureFont(QFont::DemiBold);
    const auto cell = [&](int i, const QString& text, const QFont& font, ColorRole role) {
        return Draw::Piece{text, QRectF(cols[i].first, 0, cols[i].second, h), font,
                           Palette::color(role), Qt::AlignRight | Qt::AlignVCenter};
    };
    return {{current.host, QRectF(cols[0].first + dot + dotGap, 0, cols[0].second - dot - dotGap, h),
             hostFont(), Palette::text()},
            cell(1, current.code, medium, current.codeTone),
            cell(2, current.response, medium, current.responseTone),
            cell(4, current.uptime, semibold, current.uptimeTone),
            cell(5, current.cert, semibold, current.certTone)};
}

void SiteRow::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric keypad arrives with KeypadModifier; without masking it the test for no
    // modifiers would fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        openSite(current.host);
        return;
    }
    if (key == Qt::Key_F10 && mods == Qt::ShiftModifier) {
        showMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SiteRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the row, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openSite(current.host);
}

void SiteRow::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu opens under the host.
    showMenu(event->reason() == QContextMenuEvent::Keyboard ? std::nullopt
                                                            : std::optional(event->globalPos()));
}

void SiteRow::showMenu(std::optional<QPoint> at)
{
    auto* menu = new QMenu(this);
    // A copy, so the actions keep to the site the menu was opened for even if the row's model
    // changes meanwhile.
    const QString host = current.host;
    menu->addAction(u"Открыть в браузере"_s, [host] { openSite(host); });
    menu->addAction(u"Скопировать адрес"_s, [host] { copyAddress(host); });
    // Without a point the menu opens at x 14 + 8 + 10 = 32, where the host text begins, on the
    // row's lower edge.
    ContextMenu::exec(menu, at.value_or(mapToGlobal(QPoint(int(side + dot + dotGap), height()))),
                      !at.has_value());
}

// A link named by its host: the cells where they stand, each after its column's title and with
// the level its colour shows, the response chart (a child) after them; the dot's level in words.
Readable::Reading SiteRow::reading() const
{
    Reading r{QAccessible::Link, current.host};
    const QList<Draw::Piece> cells = pieces();
    // Both arrays run parallel to pieces(): piece 3 is the uptime, its level comes from uptimeTone
    // and its title from column 4. The host has -1, so no title.
    const ColorRole tones[] = {ColorRole::text, current.codeTone, current.responseTone,
                               current.uptimeTone, current.certTone};
    const int column[] = {-1, 1, 2, 4, 5};
    for (qsizetype i = 0; i < cells.size(); ++i)
        r.texts.append({cells[i].text, cells[i].placed(),
                        column[i] < 0 ? QString() : SitesTable::titles()[column[i]],
                        Palette::levelOf(tones[i])});
    r.level = current.dot;
    return r;
}

QStringList SiteRow::actions() const
{
    return {QAccessibleActionInterface::pressAction(),
            QAccessibleActionInterface::showMenuAction()};
}

// Takes the names that actions() offers and does what a click or Shift+F10 does; other names are
// ignored.
void SiteRow::act(const QString& action)
{
    if (action == QAccessibleActionInterface::pressAction())
        openSite(current.host);
    else if (action == QAccessibleActionInterface::showMenuAction())
        showMenu();
}
