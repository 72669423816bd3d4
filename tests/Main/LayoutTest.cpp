// Every view at every window size: no widget squeezed below the height it needs, no two
// widgets drawn over each other, and in the live window everything a card holds in reach.

#include "DenseData.h"
#include "Main/DashboardPages.h"
#include "ViewStoreTest.h"
#include "tabs/AntigravityAccountsCard.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/InnerScroll.h"
#include "ui/MenuBarPanel.h"
#include "ui/ThemeState.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QWidgetItem>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Names a widget in the fault lines: its class as it is at run time, since `typeid` is applied to
// the object and not to the pointer, and its object name in quotes when it has one.
QString typeName(const QWidget* w)
{
    int status = 0;
    // `__cxa_demangle` hands back a buffer from `malloc`, so it must go to `std::free`, not
    // `delete`. On failure the buffer is null and `status` is not 0, and the raw type name stands
    // in.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status), std::free);
    QString out = QString::fromLatin1(status == 0 ? name.get() : typeid(*w).name());
    if (!w->objectName().isEmpty())
        out += u" \""_s + w->objectName() + u'"';
    return out;
}

// Gives every widget's rectangle in the same coordinates, those of `root`, so that rectangles from
// different parents can be compared. `root` must be `w` itself or one of its ancestors, as `mapTo`
// demands.
QRect inRoot(const QWidget* w, const QWidget* root)
{
    return {w->mapTo(root, QPoint(0, 0)), w->size()};
}

// The part of `w` that its ancestors up to `root` leave showing, or up to `stop` when given.
QRect shownPart(const QWidget* w, const QWidget* root, const QWidget* stop = nullptr)
{
    QRect r = inRoot(w, root);
    // `root` itself still clips before the loop ends; `stop` does not, and nor does anything above
    // it. Once an ancestor leaves nothing showing, the rectangle is empty and stays so.
    for (const QWidget* p = w->parentWidget(); p && p != stop; p = p->parentWidget()) {
        r &= inRoot(p, root);
        if (p == root)
            break;
    }
    return r;
}

// Overlays that let the pointer through (a card's plate, a scroll thumb, a fading picture)
// lie over or under the content by design.
bool overlay(const QWidget* w)
{
    return w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Gathers the widgets at the bottom of the tree, the ones `walk` measures. A widget whose children
// are all skipped here counts as a leaf itself.
void collectLeaves(QWidget* w, QList<QWidget*>& out)
{
    bool leaf = true;
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        // `children()` also lists objects that are no widgets, such as layouts. `isHidden` is true
        // only for a widget hidden in its own right, so the answer does not depend on whether its
        // parents are on screen.
        if (!child || child->isWindow() || child->isHidden() || overlay(child))
            continue;
        leaf = false;
        collectLeaves(child, out);
    }
    if (leaf)
        out.append(w);
}

// The scroll area whose viewport holds `w`, and that viewport.
std::pair<const QAbstractScrollArea*, const QWidget*> scrollOf(const QWidget* w)
{
    // The search starts at the parent, so passing a viewport finds the next scroll area out, which
    // `outOfReach` relies on. An area's own scroll bar does not lie in that area's viewport, so
    // the search goes on past it.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
            if (area->viewport() == p)
                return {area, p};
    return {nullptr, nullptr};
}

// The least height a scroll area must show of something it holds for it to count as in reach.
constexpr int reachable = InnerScroll::leastHeight;

// The faults of one window in one state. `where` opens each line, so that lines from many windows
// can be joined in one list and still be told apart.
struct Check {
    QString where;
    QStringList faults;

    void fault(const QString& what, const QWidget* w, const QWidget* root)
    {
        const QRect r = inRoot(w, root);
        faults << where + u": "_s + what + u" "_s + typeName(w) +
                      u" at %1,%2 %3×%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // Why some part of `w` cannot be brought on screen; nothing when it is shown whole, or
    // inside a scroll area that holds it whole, shows enough of it and is itself in reach.
    static std::optional<QString> outOfReach(const QWidget* w, const QWidget* root)
    {
        const QRect whole = inRoot(w, root);
        // Checked against each ancestor and before anything else: a widget cut at the side is at
        // fault even when its scroll area could bring its full height into view.
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect outer = inRoot(p, root);
            if (whole.left() < outer.left() || whole.right() > outer.right())
                return u"cut at the side"_s; // nothing scrolls sideways
            if (p == root)
                break;
        }
        if (shownPart(w, root) == whole)
            return std::nullopt;
        const auto [area, viewport] = scrollOf(w);
        if (!area)
            return u"cut, outside any scroll area"_s;
        // Clipped only by what lies between `w` and the viewport, not by the viewport itself.
        // Being scrolled away is therefore no fault, but being cut by a container that moves along
        // with `w` is.
        const QRect held = shownPart(w, root, viewport);
        if (held.top() != whole.top() || held.bottom() != whole.bottom())
            return u"cut inside its scroll area"_s;
        // A low widget needs a viewport as high as itself; a taller one can be read piece by piece
        // and needs only `reachable`.
        if (viewport->height() < std::min(whole.height(), reachable))
            return u"in a scroll area %1 high"_s.arg(viewport->height());
        const QWidget* content = w;
        // Climbs to the viewport's direct child, the widget the scroll bar moves. This ends
        // because `scrollOf` found the viewport among the ancestors of `w`.
        while (content->parentWidget() != viewport)
            content = content->parentWidget();
        // The bar's range must cover what does not fit: content 900 high in a viewport of 300
        // needs a maximum of 600, and with 500 the last 100 pixels would never come up.
        if (content->height() - viewport->height() > area->verticalScrollBar()->maximum())
            return u"past the end of its scroll area"_s;
        // The viewport now has to pass the same test, as it may lie in another scroll area. Each
        // step starts further out, so the recursion ends, and the reasons nest in the text.
        if (const std::optional<QString> outer = outOfReach(viewport, root))
            return u"in a scroll area that is "_s + *outer;
        return std::nullopt;
    }

    // Measures each leaf on its own and then every pair of leaves. Only a `live` window is tested
    // for reach.
    void walk(QWidget* root, bool live)
    {
        QList<QWidget*> leaves;
        collectLeaves(root, leaves);
        QList<QRect> shown;
        for (QWidget* w : std::as_const(leaves)) {
            // Text that wraps needs a height that depends on the width it was really given, so its
            // size hint would be the wrong measure. A widget without a hint reports a height of
            // -1, which `need > 0` leaves out below.
            const int need =
                w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            if (need > 0 && w->height() < need)
                fault(u"squeezed to %1 of %2:"_s.arg(w->height()).arg(need), w, root);
            // `QWidgetItem` gives the minimum a layout would work with, made up of the size
            // policy, the minimum size hint and any explicit limits.
            if (const int least = QWidgetItem(w).minimumSize().width(); w->width() < least)
                fault(u"narrowed to %1 of %2:"_s.arg(w->width()).arg(least), w, root);
            // A layout gives way down to the least height before anything scrolls.
            if (const int least = QWidgetItem(w).minimumSize().height();
                !w->hasHeightForWidth() && least < need)
                fault(u"can be squeezed to %1 of %2:"_s.arg(least).arg(need), w, root);
            if (live)
                if (const std::optional<QString> why = outOfReach(w, root))
                    fault(u"out of reach ("_s + *why + u"):"_s, w, root);
            // Added for every leaf, even one wholly out of view, so that `shown[i]` keeps
            // belonging to `leaves[i]`.
            shown.append(shownPart(w, root));
        }
        // Each pair is compared once. The clipped rectangles are used, so rows scrolled out of
        // view do not clash with what lies below the area; an empty rectangle meets nothing, and
        // neighbours that only touch do not intersect.
        for (qsizetype i = 0; i < leaves.size(); ++i)
            for (qsizetype j = i + 1; j < leaves.size(); ++j)
                if (shown[i].intersects(shown[j]))
                    fault(u"drawn over "_s + typeName(leaves[j]) + u':', leaves[i], root);
    }
};

// Saves a picture of the view for a person to look at, only when the environment variable names a
// folder. No check depends on it.
void keep(QWidget& view, const QString& name)
{
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    view.setUpdatesEnabled(true);
    view.grab().save(dir + u"/layout-"_s + name + u".png"_s);
    // Off again, because the same dashboard may be laid out and checked once more with its rows
    // closed.
    view.setUpdatesEnabled(false);
}

class Layout : public ViewStoreTest {
protected:
    // Opens (or closes) every account row of the Antigravity card on the page, once it has
    // read its list.
    static void openAccounts(QWidget* page, bool open)
    {
        // A page without this card has nothing to open, which is not a failure.
        auto* card = page->findChild<AntigravityAccountsCard*>();
        if (!card)
            return;
        // The list arrives after the page is built, so the rows can be looked up only once it is
        // there. A failed assertion leaves this helper alone, not the test that called it.
        ASSERT_TRUE(spinUntil([card] { return card->accounts().size() == 4; }));
        ASSERT_TRUE(card->accounts()[0].quota);
        ASSERT_EQ(card->accounts()[0].quota->models.size(), 5);
        layOut();
        for (QAbstractButton* row : card->findChildren<QAbstractButton*>(u"account"_s))
            row->setChecked(open);
        layOut();
    }
};

struct Size {
    int width, height;
};
const Size sizes[] = {{980, 720}, {1257, 707}, {1290, 700}, {1600, 1000}, {2560, 1440}};

} // namespace

TEST_F(Layout, EveryTabAtEveryWindowSize)
{
    // Faults are collected over all combinations and judged once at the end, so one bad layout
    // does not hide the others. For each tab that makes 40 windows: 2 sets of data, 2 looks, 5
    // sizes, live or picture.
    QStringList faults;
    for (const bool dense : {false, true}) {
        Store& s = make();
        if (dense) {
            DenseData::write(home);
            s.reloadConfig();
            ASSERT_FALSE(s.configError()) << s.configError()->toStdString();
            DenseData::apply(s);
        } else {
            s.loadDemo();
        }
        settle();
        const QString data = dense ? u"dense"_s : u"demo"_s;
        for (AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
            ThemeState::shared().setMode(look);
            for (const Size size : sizes) {
                for (const bool live : {true, false}) {
                    for (DashboardTab tab : allDashboardTabs()) {
                        DashboardView::Options options;
                        options.pages = dashboardPages(s);
                        options.pinnedTab = tab;
                        options.snapshot = !live;
                        options.defaults = defaults.get();
                        DashboardView view(s, options);
                        view.setAttribute(Qt::WA_DontShowOnScreen);
                        // Laid out, not painted: painting is most of the time and none of
                        // what is checked.
                        view.setUpdatesEnabled(false);
                        view.resize(size.width, size.height);
                        view.show();
                        layOut();
                        // A window does not shrink below its minimum size. That is noted as a
                        // fault, and the checks go on at the size it did take.
                        if (view.size() != QSize(size.width, size.height))
                            faults << u"%1 %2: the window cannot be %3×%4, only %5×%6"_s
                                          .arg(toString(look), toString(tab))
                                          .arg(size.width)
                                          .arg(size.height)
                                          .arg(view.width())
                                          .arg(view.height());
                        const QString name =
                            u"%1-%2-%3-%4x%5-%6"_s
                                .arg(data, toString(look), live ? u"live"_s : u"picture"_s)
                                .arg(size.width)
                                .arg(size.height)
                                .arg(toString(tab));
                        const bool accounts = dense && tab == DashboardTab::subs;
                        // The subscriptions tab with dense data is checked twice in the same view,
                        // rows open and then closed; any other case gets one pass with `open`
                        // false.
                        for (const bool open : accounts ? QList{true, false} : QList{false}) {
                            if (accounts)
                                openAccounts(view.page(), open);
                            Check check{name + (open ? u" (accounts open)"_s : QString())};
                            check.walk(&view, live);
                            faults += check.faults;
                            keep(view, name + (open ? u"-open"_s : QString()));
                        }
                    }
                }
            }
            for (const bool live : {true, false}) {
                const QString name =
                    data + u'-' + toString(look) + (live ? u"-live"_s : u"-picture"_s);
                // The first two rows open, as the picture of the list has them.
                QSet<QString> open;
                // The list may hold fewer than two issues, hence the `min`.
                for (qsizetype i = 0; i < std::min<qsizetype>(2, s.issues().size()); ++i)
                    open.insert(s.issues()[i].key);
                ActiveIssuesPopover issues(
                    s, [] {}, open, {true, !live}, *defaults);
                issues.setAttribute(Qt::WA_DontShowOnScreen);
                // The width is fixed and the height is the popover's own hint, so a hint that is
                // too small shows up as squeezed or unreachable widgets.
                issues.resize(ActiveIssuesPopover::width, issues.sizeHint().height());
                issues.show();
                layOut();
                Check check{name + u"-issues"_s};
                check.walk(&issues, live);
                faults += check.faults;
                keep(issues, name + u"-issues"_s);
            }
            MenuBarPanel panel(s, [] {});
            panel.setAttribute(Qt::WA_DontShowOnScreen);
            panel.resize(MenuBarPanel::width, panel.sizeHint().height());
            panel.show();
            layOut();
            Check check{data + u'-' + toString(look) + u"-panel"_s};
            check.walk(&panel, true);
            faults += check.faults;
            keep(panel, data + u'-' + toString(look) + u"-panel"_s);
        }
    }
    // The theme is shared by the whole process, so tests that run later would otherwise start in
    // the classic look.
    ThemeState::shared().setMode(AppTheme::graphite);
    // The message gives the full count but prints at most 60 faults.
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults, the first ones:\n"
                                  << faults.mid(0, 60).join(u'\n').toStdString();
}
