/*
 * Lays out a row of tab buttons, shows as many titles as the width allows and slides the buttons
 * when the selection changes. Clicks and keys only emit `chosen`; the selection moves when the
 * owner answers with set(). From there, or from a resize, place() picks a variant, builds one
 * model per button, hands it over and records start and end rectangles, between which step() moves
 * the buttons. Measuring and painting share the same fonts, gaps and paddings, so a change in
 * idealWidth needs its match in paintLabel. The buttons, the models and both rectangle lists share
 * the order of allDashboardTabs().
 */
#include "ui/TabBar.h"

#include "ui/Draw.h"
#include "ui/Effects.h"
#include "ui/Icons.h"
#include "ui/Shapes.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include "ui/Readable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool graphite()
{
    return ThemeState::shared().isGraphite();
}

constexpr double iconFont = 12.5;
constexpr double gap = 7;        // icon, title and dot
constexpr double dotSize = 6;
constexpr double buttonHeight = 32;
constexpr double spacing = 4;    // between buttons
constexpr double padding = 4;    // around the row
constexpr double barWidth = 18;  // the accent bar under the selected tab
constexpr double barHeight = 2;

double sidePadding(bool label)
{
    return label ? 13 : 11;
}

// Smaller than stripRadius() by 4 in both looks (11 and 15, 14 and 18), which is `padding`: the
// corners of button and strip stay concentric.
double buttonRadius()
{
    return graphite() ? 11 : 14;
}

double stripRadius()
{
    return graphite() ? 15 : 18;
}

// The selected title is bold and therefore of another width, so a change of selection changes the
// layout too.
QFont titleFont(bool selected)
{
    return ThemeFont::system(13, selected ? QFont::Bold : QFont::DemiBold);
}

} // namespace

// The strip: a page tab list whose children are its ten tabs.
class TabBar::Accessible : public QAccessibleWidget {
public:
    explicit Accessible(TabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
};

// A tab: a page tab named by its title, selectable and selected while it is the selection,
// described by the level its dot shows; its one action chooses it.
class TabBar::TabAccessible : public QAccessibleWidget {
public:
    explicit TabAccessible(TabButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tab()->model().title;
        // The dot is set only for levels other than ok, so an ok tab has an empty description.
        if (t == QAccessible::Description)
            return tab()->model().dot ? Readable::levelWord(tab()->model().level) : QString();
        return QAccessibleWidget::text(t);
    }
    // The base state knows only the focus policy, which is NoFocus on unselected tabs, so the
    // flags of a tab are set here.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->model().selected;
        s.focusable = true; // the arrows reach every tab
        s.checkable = s.checked = false;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            tab()->click();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == pressAction() ? QStringList{u"<Control>"_s + shortcut(tab()->model().tab)}
                                     : QStringList{};
    }

private:
    TabButton* tab() const { return static_cast<TabButton*>(widget()); }
};

// Qt asks this for objects of other classes as well; null lets it go on to its other factories. Qt
// owns the interface returned.
QAccessibleInterface* TabBar::accessibleFor(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<TabBar*>(object))
        return new Accessible(bar);
    if (auto* tab = qobject_cast<TabButton*>(object))
        return new TabAccessible(tab);
    return nullptr;
}

TabButton::Model TabButton::build(DashboardTab tab, bool selected, Level level, bool label)
{
    Model m;
    m.tab = tab;
    m.title = title(tab);
    m.icon = ::icon(tab);
    m.selected = selected;
    m.level = level;
    m.label = label;
    // Without a dot the tab is also narrower, since idealWidth adds the dot's room only when there
    // is one.
    if (level != Level::ok)
        m.dot = Palette::levelRole(level);
    // Ctrl takes the place of the Command key here.
    m.tooltip = m.title + u" — Ctrl+"_s + ::shortcut(tab);
    return m;
}

double TabButton::idealWidth(const Model& m, const Metrics& metrics)
{
    double w = 2 * sidePadding(m.label) + metrics.iconWidth;
    if (m.label)
        w += gap + metrics.titleWidth(m.tab, m.selected);
    if (m.dot)
        w += gap + dotSize;
    // Whole points, so the buttons placed side by side add up to the width measured.
    return std::ceil(w);
}

TabButton::Metrics TabButton::fontMetrics()
{
    return {[](DashboardTab tab, bool selected) { return Draw::width(title(tab), titleFont(selected)); },
            Icons::boxFor(iconFont)};
}

TabButton::TabButton(QWidget* parent) : PlainButton(parent), selection(this)
{
    // Only the selected tab is in the Tab chain (the strip sets it).
    setFocusPolicy(Qt::NoFocus);
    setFocusRadius(buttonRadius());
    // The raised chip of the selected tab casts its shadow on the strip.
    Effects::castShadow(this, [this](Effects::ShadowStyle& s) {
        if (!graphite() || selection.value() <= 0)
            return false;
        s = {Palette::withOpacity(Qt::black, 0.35 * selection.value()), 8, {0, 4}, buttonRadius()};
        return true;
    });
    // The shadow falls outside the button, on the strip, so the strip must repaint that area at
    // each step. Blur 8 and offset {0, 4} have to match the style above, or edges of the old
    // shadow stay behind.
    selection.setOnStep([this] {
        if (QWidget* strip = parentWidget())
            strip->update(Effects::shadowBounds(QRectF(geometry()), 8, {0, 4}).toAlignedRect());
    });
}

void TabButton::setModel(const Model& model)
{
    // place() hands a model to every button on each resize; an equal one costs nothing here.
    if (model == current)
        return;
    // What changes the ideal width: the title coming or going, the dot, the bold font of the
    // selection, or another title. A change from one non-ok level to another only repaints.
    const bool resized = model.label != current.label || model.dot.has_value() != current.dot.has_value() ||
                         model.selected != current.selected || model.tab != current.tab;
    const bool chosen = model.selected != current.selected;
    // Stored before updateGeometry(), because sizeHint() measures `current`.
    current = model;
    // Only a changed selection starts the fade; a new level or a dropped title leaves a running
    // one alone.
    if (chosen)
        selection.animateTo(model.selected ? 1 : 0, themeAnimation());
    // Tab enters the strip at the selected button alone; the arrows do the rest.
    setFocusPolicy(model.selected ? Qt::TabFocus : Qt::NoFocus);
    setFocusRadius(buttonRadius());
    setToolTip(model.tooltip);
    // Each name given is an event a reader asks about, even the same name.
    if (const QString name = Readable::spoken(model.title); accessibleName() != name)
        setAccessibleName(name);
    if (resized)
        updateGeometry();
    update();
    if (QWidget* strip = parentWidget())
        strip->update();
}

QSize TabButton::sizeHint() const
{
    // The width is already a whole number, so the cast cuts nothing off.
    return {int(idealWidth(current, fontMetrics())), int(buttonHeight)};
}

// Everything here is blended by `selection`, from 0 (plain tab) to 1 (selected), so the same code
// paints both resting states and each step between them.
void TabButton::paintLabel(QPainter& p, const QRectF& r)
{
    const double radius = buttonRadius();
    const QPainterPath shape = Shapes::rounded(r, radius);
    // The chip of the selection fades in on the new tab while it fades out on the old one.
    const double chip = selection.value();
    if (chip > 0) {
        p.save();
        p.setOpacity(chip);
        Surfaces::paintSelectedRow(p, r, radius, Palette::cardFill());
        const QRectF bar(r.center().x() - barWidth / 2, r.bottom() - 1 - barHeight, barWidth, barHeight);
        p.fillPath(Shapes::capsule(bar), graphite() ? GraphiteColor::wine() : Palette::accent());
        p.restore();
    }
    // The hover tint gives way as the chip appears: opacity 0.05 on a plain tab, 0.025 halfway,
    // none on the selected one.
    if (hovered() && chip < 1)
        p.fillPath(shape, Palette::withOpacity(Palette::text(), 0.05 * (1 - chip)));

    const QColor ink = Palette::mix(Palette::secondary(), Palette::text(), hovered() ? 1 : chip);
    double x = r.left() + sidePadding(current.label);
    const double side = Icons::boxFor(iconFont);
    Icons::paint(p, QRectF(x, r.center().y() - side / 2, side, side), current.icon, ink);
    x += side;
    if (current.label) {
        // The bold title of the selection over the semibold one, each at its share.
        x += gap;
        // The width the title takes, blended like its two drawings. With 40 semibold and 44 bold,
        // halfway gives 42, so the dot after it slides instead of jumping.
        double w = 0;
        for (const bool bold : {false, true}) {
            const double share = bold ? chip : 1 - chip;
            const QFont font = titleFont(bold);
            const double own = Draw::width(current.title, font);
            w += own * share;
            // A drawing with no share adds nothing to the width either, so skipping it is exact.
            if (share <= 0)
                continue;
            p.save();
            p.setOpacity(share);
            Draw::text(p, QRectF(x, r.top(), own + 1, r.height()), current.title, font, ink);
            p.restore();
        }
        x += w;
    }
    if (current.dot) {
        x += gap;
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::color(*current.dot));
        p.drawEllipse(QRectF(x, r.center().y() - dotSize / 2, dotSize, dotSize));
    }
}

// The models for one variant, in the order of the buttons. A tab missing from `levels` counts as
// ok.
QList<TabButton::Model> TabBar::row(DashboardTab selection, const QHash<DashboardTab, Level>& levels,
                                    Variant variant)
{
    QList<TabButton::Model> out;
    for (DashboardTab tab : allDashboardTabs()) {
        const bool selected = tab == selection;
        const bool label = variant == Variant::allTitles || (variant == Variant::selectedTitle && selected);
        out << TabButton::build(tab, selected, levels.value(tab, Level::ok), label);
    }
    return out;
}

// The padding at both ends, the buttons, and one spacing fewer than there are buttons: three of 40
// make 8 + 120 + 8 = 136.
double TabBar::rowWidth(const QList<TabButton::Model>& buttons, const TabButton::Metrics& metrics)
{
    double w = 2 * padding;
    for (const TabButton::Model& m : buttons)
        w += TabButton::idealWidth(m, metrics);
    if (!buttons.isEmpty())
        w += spacing * double(buttons.size() - 1);
    return w;
}

// Tries the widest variant first and takes the first that fits, an exact fit included. With rows
// of 900 and 500, a width of 600 gives selectedTitle. iconsOnly is the last resort and is returned
// even when it is too wide.
TabBar::Variant TabBar::fit(double width, DashboardTab selection, const QHash<DashboardTab, Level>& levels,
                            const TabButton::Metrics& metrics)
{
    for (Variant v : {Variant::allTitles, Variant::selectedTitle})
        if (rowWidth(row(selection, levels, v), metrics) <= width)
            return v;
    return Variant::iconsOnly;
}

TabBar::TabBar(QWidget* parent) : QWidget(parent), travel(this, 1)
{
    // A static local, so the factory is installed once however many strips are made.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&TabBar::accessibleFor), true);
    // The buttons repaint themselves as they move; the strip under them stays.
    travel.setArea([](double, double) { return QRect(); });
    travel.setOnStep([this] { step(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (DashboardTab tab : allDashboardTabs()) {
        auto* b = new TabButton(this);
        connect(b, &QAbstractButton::clicked, this, [this, tab] { emit chosen(tab); });
        // The focus sits on a button, not on the strip, so the strip sees the arrow keys only by
        // filtering the buttons' events.
        b->installEventFilter(this);
        buttons << b;
    }
    place();
}

TabButton* TabBar::button(DashboardTab tab) const
{
    // The tab's enum value serves as the index, which holds as long as allDashboardTabs() lists
    // the tabs in enum order from 0.
    return buttons.value(qsizetype(tab));
}

// Emits nothing, so an owner may call it from its handler of `chosen` without a loop.
void TabBar::set(DashboardTab selection, const QHash<DashboardTab, Level>& l)
{
    if (selection == selected && l == levels)
        return;
    const bool chosen = selection != selected;
    const DashboardTab old = selected;
    selected = selection;
    levels = l;
    // Before followFocus: a reader told of the change may ask the tabs' state at once, and that
    // comes from the models set here.
    place(chosen);
    if (chosen)
        followFocus(old);
}

// The focus, when the strip holds it, goes with the selection; a screen reader hears the two
// tabs' selected state change.
void TabBar::followFocus(DashboardTab old)
{
    const bool focused = std::any_of(buttons.begin(), buttons.end(),
                                     [](const TabButton* b) { return b->hasFocus(); });
    if (focused)
        button(selected)->setFocus(Qt::TabFocusReason);
    for (DashboardTab tab : {old, selected}) {
        QAccessible::State change;
        // Names the flag that changed, not its new value, so the event is the same for the tab
        // that lost the selection and the one that gained it.
        change.selected = true;
        QAccessibleStateChangeEvent event(button(tab), change);
        QAccessible::updateAccessibility(&event);
    }
}

// ←/→ (↑/↓) the tab before or after the selection, Home/End the first or the last, from a tab
// that holds the focus. Everything else goes on to the button.
bool TabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !buttons.contains(watched))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl, Alt or Shift pass on to the button; number pad arrows carry
    // KeypadModifier and still count.
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return false;
    const QList<DashboardTab> all = allDashboardTabs();
    const qsizetype at = all.indexOf(selected);
    // In a right-to-left layout the next tab lies to the left, so ← and → swap; ↑ and ↓ keep to
    // the order of the list.
    const bool reverse = layoutDirection() == Qt::RightToLeft;
    qsizetype to = at;
    switch (key->key()) {
    case Qt::Key_Left:
        to = reverse ? at + 1 : at - 1;
        break;
    case Qt::Key_Right:
        to = reverse ? at - 1 : at + 1;
        break;
    case Qt::Key_Up:
        to = at - 1;
        break;
    case Qt::Key_Down:
        to = at + 1;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = all.size() - 1;
        break;
    default:
        return false;
    }
    // No wrapping: ← on the first tab gives -1, held at 0, and nothing is emitted.
    to = std::clamp<qsizetype>(to, 0, all.size() - 1);
    if (to != at)
        emit chosen(all[to]);
    // Taken even when the selection stays, or the base button would move the focus on the arrow.
    return true;
}

// A new selection moves the buttons to their new widths with the look's animation; a new
// width of the strip puts them there at once.
void TabBar::place(bool animated)
{
    const TabButton::Metrics metrics = TabButton::fontMetrics();
    shownVariant = fit(width(), selected, levels, metrics);
    const QList<TabButton::Model> models = row(selected, levels, shownVariant);
    from.clear();
    to.clear();
    double x = padding;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        TabButton* b = buttons[i];
        // Model and width come from the same entry, so a button is given just the room its new
        // content needs.
        b->setModel(models[i]);
        const double w = TabButton::idealWidth(models[i], metrics);
        // Where the button is now, perhaps in mid-travel, so a second change continues from there
        // without a jump.
        from << QRectF(b->geometry());
        to << QRectF(x, padding, w, buttonHeight);
        // A first button of 60 starts at 4, the next one at 4 + 60 + 4 = 68.
        x += w + spacing;
    }
    // Back to the start without animation, after `from` and `to` are filled, since a step reads
    // both. Without this, travel would already stand at 1 and have no way to go.
    travel.animateTo(0, std::nullopt);
    // A strip that is not visible takes its final places at once.
    travel.animateTo(1, animated && isVisible() ? themeAnimation() : std::nullopt);
    update();
}

void TabBar::step()
{
    const double t = travel.value();
    // The check against `to` keeps a step from reading rectangles that place() has not filled in
    // yet.
    for (qsizetype i = 0; i < buttons.size() && i < to.size(); ++i) {
        const QRectF& a = from[i];
        const QRectF& b = to[i];
        // A straight line between the two rectangles: from 100 to 140, a quarter of the way is
        // 110. Only x and width change; top and height are fixed.
        const double x = a.left() + (b.left() - a.left()) * t;
        const double w = a.width() + (b.width() - a.width()) * t;
        buttons[i]->setGeometry(int(std::lround(x)), int(padding), int(std::lround(w)),
                                int(buttonHeight));
    }
}

QSize TabBar::sizeHint() const
{
    // Asks for room for all the titles, whichever variant is shown now. Going by the shown one
    // would keep a strip that once shrank from asking for its titles back.
    const double w = rowWidth(row(selected, levels, Variant::allTitles), TabButton::fontMetrics());
    return {int(std::ceil(w)), int(buttonHeight + 2 * padding)};
}

QSize TabBar::minimumSizeHint() const
{
    // A layout may squeeze the strip down to the icons; fit() then drops the titles step by step.
    const double w = rowWidth(row(selected, levels, Variant::iconsOnly), TabButton::fontMetrics());
    return {int(std::ceil(w)), int(buttonHeight + 2 * padding)};
}

void TabBar::resizeEvent(QResizeEvent*)
{
    place();
}

void TabBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    for (const QRect& dirty : event->region())
        Surfaces::paintTile(p, rect(), stripRadius(), dirty);
}
