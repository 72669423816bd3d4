#include "ui/DashboardView.h"

#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/Animation.h"
#include "ui/FadeOut.h"
#include "ui/Header.h"
#include "ui/InnerScroll.h"
#include "ui/Surfaces.h"
#include "ui/TabBar.h"
#include "ui/ThinScrollView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString tabKey = u"dashboardTab"_s;
constexpr int sidePadding = 20;
constexpr int wideContent = 1250;

// While a page is made a screen reader is told of the focus alone. Every widget the page shows
// and every name it gives would be an event that Orca asks the program about, every one before
// it speaks the tab that took the focus: on a page of a hundred widgets, most of a second. Nothing
// else changes meanwhile, and nothing a reader holds is of the new page, so none of them corrects
// it; the reader reads the page when it goes there.
class QuietPage {
public:
    QuietPage() { previous = QAccessible::installUpdateHandler(&tellFocus); }
    ~QuietPage() { QAccessible::installUpdateHandler(previous); }
    QuietPage(const QuietPage&) = delete;
    QuietPage& operator=(const QuietPage&) = delete;

private:
    static void tellFocus(QAccessibleEvent* event)
    {
        if (event->type() != QAccessible::Focus)
            return;
        if (previous) {
            previous(event);
            return;
        }
        // With no handler installed, Qt hands the event to the desktop's bridge.
        const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(installed);
    }

    static inline QAccessible::UpdateHandler previous = nullptr;
};

} // namespace

DashboardTab DashboardView::selectedTab(std::optional<DashboardTab> pinned, const QVariant& stored)
{
    if (pinned)
        return *pinned;
    const QString word = stored.isValid() ? stored.toString() : u"mac"_s;
    return dashboardTabFromString(word).value_or(DashboardTab::mac);
}

bool DashboardView::isWide(double width)
{
    return width - 2 * sidePadding >= wideContent;
}

DashboardView::DashboardView(Store& s, Options o, QWidget* parent)
    : QWidget(parent), store(s), options(std::move(o)),
      defaults(options.defaults ? *options.defaults : UserDefaults::shared())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    environment = {isWide(width()), options.snapshot};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sidePadding, 0, sidePadding, sidePadding);
    column->setSpacing(14);
    // Made first, the tab strip is the first stop from the window's start, the header's
    // controls after it.
    tabs = new TabBar(this);
    head = new Header(store, defaults);
    column->addWidget(head);
    column->addWidget(tabs);
    pageArea = new QWidget;
    pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageArea, 1);

    connect(tabs, &TabBar::chosen, this, &DashboardView::setSelectedTab);
    // Ctrl+1 ... Ctrl+9 for the first nine tabs, Ctrl+0 for the tenth.
    for (DashboardTab tab : allDashboardTabs()) {
        const int digit = shortcut(tab).digitValue();
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)), this);
        connect(key, &QShortcut::activated, this, [this, tab] { setSelectedTab(tab); });
    }
    // Ctrl+Tab and Ctrl+PgDn the next tab, Ctrl+Shift+Tab and Ctrl+PgUp the one before, round
    // the ends.
    const auto cycle = [this](const QList<QKeySequence>& keys, int step) {
        auto* key = new QShortcut(this);
        key->setKeys(keys);
        connect(key, &QShortcut::activated, this, [this, step] {
            const QList<DashboardTab> all = allDashboardTabs();
            const qsizetype at = all.indexOf(selectedTab());
            setSelectedTab(all[(at + step + all.size()) % all.size()]);
        });
    };
    cycle({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    cycle({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
           QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
          -1);
    // The popover's rows choose a tab through the same preference.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == tabKey)
            refresh();
    });
    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        if (fields & Store::Field::issues)
            refresh();
    });
    refresh();
}

DashboardTab DashboardView::selectedTab() const
{
    return selectedTab(options.pinnedTab, defaults.value(tabKey));
}

void DashboardView::setSelectedTab(DashboardTab tab)
{
    defaults.setValue(tabKey, toString(tab));
    refresh();
}

void DashboardView::refresh()
{
    const DashboardTab tab = selectedTab();
    const bool chosen = current && tab != currentTab;
    tabs->set(tab, dashboardTabLevels(store.issues()));
    // A new tab, however it was chosen, takes the keyboard's focus, as on the strip: a reader
    // hears it, and the focus never stays behind on the page that goes.
    if (chosen)
        tabs->button(tab)->setFocus(Qt::OtherFocusReason);
    // The first page waits for the first size, which decides wide or narrow.
    if (sized && (!current || tab != currentTab))
        showTab(tab);
}

// A change of tab makes a fresh page. A page whose fixed parts are taller than the window
// scrolls as a whole.
void DashboardView::showTab(DashboardTab tab)
{
    // The old page as the window shows it, the page background included, so the new page
    // fades in over all of it and not only where the old one had cards.
    QPixmap old;
    QRect oldAt;
    if (shown && isVisible() && themeAnimation()) {
        oldAt = QRect(shown->mapTo(this, QPoint()), shown->size());
        old = grab(oldAt);
    }
    delete shown;
    const QuietPage quiet;
    QWidget* page = options.pages.make ? options.pages.make(tab, environment, pageArea) : nullptr;
    if (!page)
        page = new QWidget(pageArea);
    current = page;
    currentTab = tab;
    shown = InnerScroll::column(environment, page);
    pageLayout->addWidget(shown);
    shown->show();
    if (!old.isNull())
        if (const std::optional<Animation> animation = themeAnimation())
            fadeOut(this, old, oldAt, *animation); // the old page dissolves into the new
}

void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWide(width());
    if (!sized) {
        sized = true;
        environment.wide = wide;
        refresh();
        return;
    }
    if (wide == environment.wide)
        return;
    environment.wide = wide;
    if (!current)
        return;
    if (options.pages.setEnv) {
        options.pages.setEnv(current, currentTab, environment);
        return;
    }
    delete shown;
    showTab(currentTab);
}

// A scrolling key that nothing with the focus took scrolls the page while the focus is outside
// it (on the tab strip or the header, or a page with no control); from a control on the page
// it only brings that control back into view.
void DashboardView::keyPressEvent(QKeyEvent* event)
{
    if (auto* column = dynamic_cast<InnerScroll*>(shown.data()))
        if (ThinScrollView* scroll = column->scrollView(); scroll && scroll->scrollByKey(*event))
            return;
    QWidget::keyPressEvent(event);
}

void DashboardView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Surfaces::paintPage(p, rect(), {1, 0}, event->rect());
}
