#include "ui/IssueStatusButton.h"

#include "common/Text.h"
#include "store/Store.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/ContextMenu.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/IssueCopyMenu.h"
#include "ui/Readable.h"
#include "ui/ReadablePopup.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"
#include "ui/ThinScrollView.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double pillHeight = 36;
constexpr double gap = 8;
constexpr double trailingPadding = 14;
constexpr double badgeSide = 18;
constexpr double cornerRadius = 12;
// The popover window: its arrow, corner and distance from the pill.
constexpr int arrowHeight = 8;
constexpr double arrowWidth = 18;
constexpr double windowRadius = Surfaces::popoverRadius;
constexpr int below = 2;
constexpr int screenMargin = 8;

QFont badgeFont()
{
    return ThemeFont::mono(11, QFont::Bold);
}

QFont textFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

double badgeWidth(const IssueStatusButton::Model& m)
{
    return std::max(badgeSide, Draw::width(m.badge, badgeFont()) + 2 * m.badgePadding);
}

QString problemNoun(qsizetype n)
{
    return Text::plural(n, u"проблема"_s, u"проблемы"_s, u"проблем"_s);
}

} // namespace

IssueStatusButton::Model IssueStatusButton::build(const QList<Issue>& issues)
{
    Model m;
    m.total = issues.size();
    if (issues.isEmpty()) {
        m.text = u"Всё в порядке"_s;
        m.textTint = {ColorRole::secondary};
        m.leadingPadding = 14;
        m.accessibleName = u"Проблем нет"_s;
        return m;
    }
    Level worst = Level::ok;
    for (const Issue& i : issues)
        worst = std::max(worst, i.level);
    m.badge = QString::number(m.total);
    m.badgePadding = m.total >= 10 ? 4 : 0;
    m.badgeRole = Palette::levelRole(worst);
    m.text = worst == Level::bad
                 ? problemNoun(m.total)
                 : Text::plural(m.total, u"предупреждение"_s, u"предупреждения"_s, u"предупреждений"_s);
    m.textTint = {ColorRole::text};
    m.leadingPadding = 9;
    m.accessibleName = QString::number(m.total) + u' ' + problemNoun(m.total);
    return m;
}

// The popover's window: a popup under the pill with its arrow pointing at it. A click outside
// closes it; a click on the pill closes it without opening it again.
class IssueStatusButton::Window : public QWidget {
public:
    Window(IssueStatusButton* pill, Store& store, UserDefaults& defaults)
        : QWidget(pill, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), pill(pill)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        // Found from the application, as the dialog its title names.
        ReadablePopup::mark(this, QAccessible::Dialog, u"Проблемы"_s);
        Surfaces::cutToOutline(this, [this](QSizeF size) { return outline(size, 0); });
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, arrowHeight, 0, 0);
        // Its height is place()'s, for each step of the content: a least height the layout set
        // for the step before would hold a shrinking window a step behind.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        content = new ActiveIssuesPopover(store, [pill] { pill->setPresented(false); }, {}, ViewEnv{}, defaults);
        column->addWidget(content);
        connect(content, &ActiveIssuesPopover::resized, this, [this] { place(); });
    }

    ActiveIssuesPopover* popover() const { return content; }

protected:
    // Esc closes the popover and gives the focus back to the pill, where the keyboard was.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            QPointer<IssueStatusButton> back = pill;
            close();
            if (back)
                back->setFocus(Qt::PopupFocusReason);
            return;
        }
        // Opened by a click, the popover holds no focus yet: the arrows start in its list.
        if (!focusWidget() || focusWidget() == this) {
            QCoreApplication::sendEvent(content, event);
            if (event->isAccepted())
                return;
        }
        QWidget::keyPressEvent(event);
    }

public:

    // Under the pill, centred on it, kept on its screen; the list gets the room left below.
    void place()
    {
        if (placing)
            return;
        placing = true;
        const QRect anchor(pill->mapToGlobal(QPoint(0, 0)), pill->size());
        const QScreen* screen = pill->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
        const int top = anchor.bottom() + 1 + below;
        const int w = ActiveIssuesPopover::width;
        const QWidget* list = content->scrollView();
        const int rest = content->heightForWidth(w) - (list && !list->isHidden() ? list->height() : 0);
        content->setListRoom(std::max(120, area.bottom() - screenMargin - top - arrowHeight - rest));
        const int h = arrowHeight + content->heightForWidth(w);
        int x = anchor.center().x() - w / 2;
        x = std::clamp(x, area.left() + screenMargin, std::max(area.left() + screenMargin, area.right() - screenMargin - w));
        arrowX = anchor.center().x() - x;
        const QRect was = geometry();
        setGeometry(x, top, w, h);
        // Without a compositor the window system shows what a shrinking window leaves uncovered
        // as it was until the window below repaints it, a frame later: it repaints it now.
        if (QWidget* below = pill->window(); isVisible() && below->isVisible()) {
            const QRegion uncovered = QRegion(was) - QRegion(geometry());
            if (!uncovered.isEmpty())
                below->repaint(uncovered.translated(-below->mapToGlobal(QPoint(0, 0))));
        }
        update();
        placing = false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintPopover(p, outline(size(), 0.5));
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        pill->closed();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint at = event->globalPosition().toPoint();
        if (!rect().contains(mapFromGlobal(at)) && pill->rect().contains(pill->mapFromGlobal(at)))
            setAttribute(Qt::WA_NoMouseReplay);
        QWidget::mousePressEvent(event);
    }

private:
    // The rounded body with its arrow pointing up at the pill; `inset` from the window's edges
    // (a stroke's middle).
    QPainterPath outline(QSizeF size, double inset) const
    {
        const QRectF body =
            QRectF(QPointF(), size).adjusted(inset, arrowHeight + inset, -inset, -inset);
        const double ax = std::clamp(double(arrowX), windowRadius + arrowWidth / 2,
                                     size.width() - windowRadius - arrowWidth / 2);
        QPainterPath arrow;
        arrow.moveTo(ax - arrowWidth / 2, body.top() + 1);
        arrow.quadTo(ax - 2, inset + 0.3, ax, inset);
        arrow.quadTo(ax + 2, inset + 0.3, ax + arrowWidth / 2, body.top() + 1);
        arrow.closeSubpath();
        return Shapes::rounded(body, windowRadius).united(arrow);
    }

    IssueStatusButton* pill;
    ActiveIssuesPopover* content;
    int arrowX = 0;
    bool placing = false;
};

IssueStatusButton::IssueStatusButton(Store& s, UserDefaults& d, QWidget* parent)
    : PlainButton(parent), store(s), defaults(d), presented(this)
{
    // The radius also rounds the focus ring, which follows the pill's outline: a capsule in
    // the classic look.
    auto followLook = [this] { setGraphiteHover(ThemeState::shared().isGraphite() ? cornerRadius : pillHeight / 2); };
    followLook();
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, followLook);
    // Tab reaches it; a click does not leave a focus mark on it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(u"Показать текущие проблемы"_s);
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        if (fields & Store::Field::issues)
            refresh();
    });
    refresh();
}

// An open popover goes first, before the members its closing would touch.
IssueStatusButton::~IssueStatusButton()
{
    delete popup.data();
}

ActiveIssuesPopover* IssueStatusButton::popover() const
{
    return popup ? static_cast<Window*>(popup.data())->popover() : nullptr;
}

void IssueStatusButton::setPresented(bool on)
{
    if (on == isPresented())
        return;
    if (on) {
        if (popup)
            popup->deleteLater(); // one closing, not yet gone
        auto* window = new Window(this, store, defaults);
        popup = window;
        window->place();
        window->show();
        presented.animateTo(1, hoverAnimation());
    } else {
        popup->close();
    }
    update();
}

void IssueStatusButton::closed()
{
    presented.animateTo(0, hoverAnimation());
    update();
}

void IssueStatusButton::refresh()
{
    const Model next = build(store.issues());
    if (next == current && !accessibleName().isEmpty())
        return;
    const bool resized = next.badge != current.badge || next.text != current.text;
    current = next;
    Readable::setName(this, current.accessibleName);
    if (resized)
        updateGeometry();
    update();
}

QSize IssueStatusButton::sizeHint() const
{
    double w = current.leadingPadding;
    w += current.badge.isEmpty() ? Icons::boxFor(12) : badgeWidth(current);
    w += gap + Draw::width(current.text, textFont()) + gap + Icons::boxFor(9) + trailingPadding;
    return {int(std::ceil(w)), int(pillHeight)};
}

void IssueStatusButton::paintLabel(QPainter& p, const QRectF& r)
{
    const bool graphite = ThemeState::shared().isGraphite();
    const double open = presented.value();
    if (open > 0)
        p.fillPath(PillShape::path(r, graphite), Palette::withOpacity(Qt::white, 0.06 * open));
    p.strokePath(PillShape::path(r, graphite, 0.5), QPen(Palette::hairline(), 1));

    double x = r.left() + current.leadingPadding;
    const double cy = r.center().y();
    if (current.badge.isEmpty()) {
        const double side = Icons::boxFor(12);
        Icons::paint(p, QRectF(x, cy - side / 2, side, side), u"checkmark.circle.fill"_s, Palette::secondary());
        x += side;
    } else {
        const double w = badgeWidth(current);
        const QRectF badge(x, cy - badgeSide / 2, w, badgeSide);
        p.fillPath(Shapes::capsule(badge), Palette::color(current.badgeRole));
        Draw::text(p, badge, current.badge, badgeFont(), Qt::white, Qt::AlignCenter);
        x += w;
    }
    x += gap;
    const double textWidth = Draw::width(current.text, textFont());
    Draw::text(p, QRectF(x, r.top(), textWidth + 1, r.height()), current.text, textFont(),
               Palette::color(current.textTint));
    x += textWidth + gap;

    const double side = Icons::boxFor(9);
    p.save();
    p.translate(x + side / 2, cy);
    p.rotate(180 * open);
    Icons::paint(p, QRectF(-side / 2, -side / 2, side, side), u"chevron.down"_s, Palette::secondary());
    p.restore();
}

void IssueStatusButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        event->accept();
        if (event->isAutoRepeat())
            return;
        const bool open = !isPresented();
        setPresented(open);
        if (open)
            if (ActiveIssuesPopover* content = popover())
                content->focusFirst();
        return;
    }
    if ((key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        event->accept();
        // On X11 a context menu request follows the Menu key; whichever comes first opens it.
        menuPending = true;
        QTimer::singleShot(0, this, [this] {
            if (menuPending)
                openCopyMenu(true);
        });
        return;
    }
    PlainButton::keyPressEvent(event);
}

void IssueStatusButton::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!menuOpen)
        openCopyMenu(event->reason() == QContextMenuEvent::Keyboard);
}

void IssueStatusButton::openCopyMenu(bool fromKeyboard)
{
    menuPending = false;
    const QList<IssueCopyMenu::Item> items = IssueCopyMenu::items(store.issues());
    if (items.isEmpty() || menuOpen)
        return;
    // On the heap: the pill may go (its window closing) while the menu is open.
    const QPointer<QMenu> menu = new QMenu(this);
    const QPointer<IssueStatusButton> alive(this);
    IssueCopyMenu::fill(menu, items);
    menuOpen = true;
    // Under the pill as its popover opens, not over it at the pointer.
    ContextMenu::exec(menu,
                      Surfaces::besideAnchor(QRect(mapToGlobal(QPoint()), size()), menu->sizeHint(),
                                             below, screen(), window()->frameGeometry())
                          .topLeft(),
                      fromKeyboard);
    if (!alive)
        return;
    menuOpen = false;
}
