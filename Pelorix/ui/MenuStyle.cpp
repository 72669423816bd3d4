/*
 * Paints Qt's menus and menu bar titles over Fusion and sizes their rows to match. pixelMetric and
 * sizeFromContents tell Qt how much room a menu needs; drawPrimitive then lays the popover surface
 * and drawControl paints the rows on it. Sizing and painting share the padding helpers and gap
 * constants, so a change to one side must reach the other or texts lose their room. Scroller and
 * tear-off rows, and whatever is not a menu element, are left to Fusion's painting.
 */
#include "ui/MenuStyle.h"

#include "ui/Icons.h"
#include "ui/MenuAccessible.h"
#include "ui/Palette.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"

#include <QAccessible>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A row without a check column holds its text as the picker's field does.
constexpr double plainPadding = 12;
// Both gaps are reserved in sizeFromContents and spent in drawControl; arrowFont sets the
// chevron's box through Icons::boxFor in both places.
constexpr double shortcutGap = 24, arrowGap = 10, arrowFont = 10;
constexpr int separatorHeight = 9;
// The bar's open title: a chosen row inset from the bar's edges, the title inside it.
constexpr double barInset = 2;
constexpr int barTitlePadding = 6;

// The rectangle is inset for the stroke, and the radius is half a pixel under the one polish cuts
// the window to, so the drawn corner follows just inside the cut.
QPainterPath outline(const QRectF& rect)
{
    return Shapes::rounded(Shapes::insetForStroke(rect), Surfaces::popoverRadius - 0.5);
}

// The flag speaks for the whole menu, not for this item: one checkable item moves the texts of all
// rows past the check column, so they stay in line.
double textLeft(const QStyleOptionMenuItem& item, const QRectF& row)
{
    return item.menuHasCheckableItems ? PopoverList::textLeft(row) : row.left() + plainPadding;
}

double rightPadding(const QStyleOptionMenuItem& item)
{
    return item.menuHasCheckableItems ? PopoverList::padding : plainPadding;
}

// An item that acts reads in the text colour, as the system's menus show one; a disabled one
// muted. The chosen (ticked) one is marked by its check, not by its colour.
QColor itemColor(bool enabled)
{
    return enabled ? Palette::text() : Palette::muted();
}

// Both flags take the "&" out of the drawn text; the style hint decides only whether the letter
// after it is underlined.
int mnemonics(const QStyle& style, const QStyleOption& option, const QWidget* widget)
{
    return style.styleHint(QStyle::SH_UnderlineShortcut, &option, widget) ? Qt::TextShowMnemonic
                                                                          : Qt::TextHideMnemonic;
}

} // namespace

// The menus are read as they are drawn: switches as switches. Qt asks the factory installed last
// first, so this one answers before its own.
MenuStyle::MenuStyle() : QProxyStyle(u"Fusion"_s)
{
    QAccessible::installFactory(&MenuAccessible::factory);
}

// Round corners need a window that can show through them; where nothing blends the menu is
// cut to its outline instead.
void MenuStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->setAttribute(Qt::WA_TranslucentBackground);
        // The path is made from the size handed in, not from the menu's size during polish, when
        // its items may not be laid out yet.
        Surfaces::cutToOutline(menu, [](QSizeF size) {
            return Shapes::rounded(QRectF(QPointF(), size), Surfaces::popoverRadius);
        });
    }
}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        return 0; // the hairline is the panel's
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        // With a panel width of 0 this margin is all that stands between the panel's edge and the
        // rows.
        return PopoverList::margin;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// A row's width is its paddings, its text and the extras it will paint. Without a check column, a
// text 100 wide with a shortcut takes 12 + 100 + 12 + 24 = 148, before the menu's own shortcut
// column.
QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    // Handled before the item cast, as Fusion's size is kept here and only widened, by 6 on each
    // side.
    if (type == CT_MenuBarItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget) +
               QSize(2 * barTitlePadding, 0);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), separatorHeight};
    // The menu adds the widest shortcut itself.
    double w = textLeft(*item, QRectF()) + size.width() + rightPadding(*item);
    if (item->text.contains(u'\t'))
        w += shortcutGap;
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        w += arrowGap + Icons::boxFor(arrowFont);
    // Rounded up, since dropping a fraction would leave the text less room than it measured.
    return {int(std::ceil(w)), PopoverList::rowHeight};
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                              const QWidget* widget) const
{
    switch (element) {
    case PE_PanelMenu:
        Surfaces::paintPopover(*p, outline(option->rect));
        return;
    case PE_FrameMenu:
        // The panel has its own hairline; Fusion's frame would add a second border.
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                            const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item) {
        QProxyStyle::drawControl(element, option, p, widget);
        return;
    }
    const bool enabled = item->state & State_Enabled;
    const QRectF row = item->rect;
    switch (element) {
    case CE_MenuEmptyArea:
        return; // the panel shows
    case CE_MenuItem: {
        // These leave the switch before p->save(), so Fusion gets the painter just as it came.
        // Each path after the save must restore before it returns.
        if (item->menuItemType == QStyleOptionMenuItem::Scroller ||
            item->menuItemType == QStyleOptionMenuItem::TearOff)
            break;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            // The half pixel keeps the line sharp: a separator 9 high at top 0 has its centre at
            // 4.5, floor gives 4, and a line at 4.5 one pixel wide covers exactly 4 to 5.
            const double y = std::floor(row.center().y()) + 0.5;
            p->setPen(QPen(Palette::hairline(), 1));
            p->drawLine(QPointF(row.left() + PopoverList::padding, y),
                        QPointF(row.right() + 1 - PopoverList::padding, y));
            p->restore();
            return;
        }
        // A disabled row can be the selected one, but it gets no highlight because it cannot be
        // triggered.
        const bool lit = enabled && (item->state & State_Selected);
        const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
        if (lit)
            PopoverList::paintHighlight(*p, row);
        if (checked)
            PopoverList::paintCheck(*p, row, enabled);
        const qsizetype tab = item->text.indexOf(u'\t');
        const double left = textLeft(*item, row);
        // The end of the room for texts. The chevron, when there is one, moves it left first, so
        // the shortcut and the title are laid out in what remains.
        double right = row.right() + 1 - rightPadding(*item);
        const int flags =
            Qt::AlignVCenter | Qt::TextSingleLine | mnemonics(*proxy(), *item, widget);
        p->setFont(item->font);
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            const double side = Icons::boxFor(arrowFont);
            Icons::paint(*p, QRectF(right - side, row.center().y() - side / 2, side, side),
                         u"chevron.right"_s, itemColor(enabled));
            right -= side + arrowGap;
        }
        // Qt puts the shortcut after a tab in the item's text. It shares the title's rectangle,
        // aligned to the other end; the gap reserved in sizeFromContents keeps the two apart.
        if (tab >= 0) {
            p->setPen(enabled ? Palette::secondary() : Palette::muted());
            p->drawText(QRectF(left, row.top(), std::max(right - left, 0.0), row.height()),
                        flags | Qt::AlignRight, item->text.mid(tab + 1));
        }
        p->setPen(itemColor(enabled));
        // Without a tab, indexOf gave -1, and left(-1) returns the whole string, so a plain row
        // needs no case of its own.
        p->drawText(QRectF(left, row.top(), std::max(right - left, 0.0), row.height()),
                    flags | Qt::AlignLeft, item->text.left(tab));
        p->restore();
        return;
    }
    case CE_MenuBarItem: {
        p->save();
        p->fillRect(option->rect, option->palette.window());
        // Either state lights a title: selected, or sunken as while its menu is open.
        const bool lit = enabled && (item->state & (State_Selected | State_Sunken));
        if (lit) {
            p->setRenderHint(QPainter::Antialiasing);
            PopoverList::paintHighlight(*p, row.adjusted(barInset, barInset, -barInset, -barInset));
        }
        p->setFont(item->font);
        p->setPen(itemColor(enabled));
        p->drawText(row, Qt::AlignCenter | Qt::TextSingleLine | mnemonics(*proxy(), *item, widget),
                    item->text);
        p->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, widget);
}
