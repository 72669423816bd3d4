// A wheel that passes over a stock control while its page scrolls: the page scrolls on and the
// control keeps its value; only a focused control takes the wheel. The controls are found on
// every page by their kind, so one added to a page later is held to the same.

#include "store/Store.h"
#include "support/TestSupport.h"
#include "tabs/AgentsTab.h"
#include "tabs/BotsTab.h"
#include "tabs/DisksTab.h"
#include "tabs/MacTab.h"
#include "tabs/MailTab.h"
#include "tabs/RoutersTab.h"
#include "tabs/ServersTab.h"
#include "tabs/SitesTab.h"
#include "tabs/SubsTab.h"
#include "tabs/VPNTab.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The kinds of stock control whose own wheel handling changes their value.
bool takesTheWheel(const QWidget* w)
{
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    // A scroll area's own bars are how it scrolls.
    if (qobject_cast<const QScrollBar*>(w))
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(p))
                return false;
    return qobject_cast<const QAbstractSlider*>(w) != nullptr;
}

QString valueOf(const QWidget* w)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return QString::number(combo->currentIndex());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->text();
    return QString::number(qobject_cast<const QAbstractSlider*>(w)->value());
}

// How far every scroll area holding `w` has scrolled, together.
int scrolled(const QWidget* w)
{
    int sum = 0;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            sum += area->verticalScrollBar()->value();
    return sum;
}

QList<QAbstractScrollArea*> scrollsOf(QWidget* w)
{
    QList<QAbstractScrollArea*> out;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            out << area;
    return out;
}

// One notch down over the middle of `w`, as the window system delivers it: to the widget under
// the pointer first, then to its parents while each lets it pass.
void wheelDown(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent wheel(at, w->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(w, &wheel);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct PageCase {
    const char* name;
    std::function<QWidget*(Store&, ViewEnv)> make;
    int controls; // stock controls the page holds with the demonstration data
};

} // namespace

TEST(StockControls, TheWheelScrollsThePageOverAControlWithoutFocus)
{
    TempHome home;
    Store store;
    store.loadDemo();
    settle();
    const QList<PageCase> pages = {
        {"mac", [](Store& s, ViewEnv e) { return new MacTab(s, e); }, 0},
        {"vpn", [](Store& s, ViewEnv e) { return new VPNTab(s, e); }, 0},
        {"servers", [](Store& s, ViewEnv e) { return new ServersTab(s, e); }, 0},
        {"routers", [](Store& s, ViewEnv e) { return new RoutersTab(s, e); }, 0},
        {"disks", [](Store& s, ViewEnv e) { return new DisksTab(s, e); }, 0},
        {"bots", [](Store& s, ViewEnv e) { return new BotsTab(s, e); }, 0},
        {"sites", [](Store& s, ViewEnv e) { return new SitesTab(s, e); }, 0},
        {"mail", [](Store& s, ViewEnv e) { return new MailTab(s, e); }, 0},
        {"subs", [](Store& s, ViewEnv e) { return new SubsTab(s, e); }, 1}, // the client picker
        {"agents", [](Store& s, ViewEnv e) { return new AgentsTab(s, e); }, 0},
    };
    for (const PageCase& c : pages) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 0, 20, 20);
        QWidget* page = c.make(store, ViewEnv{false, false});
        column->addWidget(page);
        // Short enough that the column holding a control scrolls.
        window.resize(980, 420);
        window.show();
        window.activateWindow();
        settle();

        QList<QWidget*> controls;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (takesTheWheel(w) && w->isVisibleTo(page))
                controls << w;
        EXPECT_EQ(controls.size(), c.controls);
        for (QWidget* control : controls) {
            // Tab reaches it; the wheel never gives it the focus.
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
            EXPECT_NE(control->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
            // The control at the top of what shows, with room to scroll on below it.
            const QList<QAbstractScrollArea*> areas = scrollsOf(control);
            ASSERT_FALSE(areas.isEmpty());
            int range = 0;
            for (QAbstractScrollArea* area : areas) {
                QScrollBar* bar = area->verticalScrollBar();
                range += bar->maximum();
                bar->setValue(std::min(bar->maximum(), control->mapTo(area->viewport(), QPoint()).y() +
                                                           bar->value() - 10));
            }
            settle();
            ASSERT_GT(range, 0) << "the page does not scroll at this size";
            const QString value = valueOf(control);
            const int before = scrolled(control);
            // The window's first control holds the focus it opened with; the wheel meets one
            // without.
            control->clearFocus();
            ASSERT_FALSE(control->hasFocus());
            wheelDown(control);
            settle();
            EXPECT_EQ(valueOf(control), value);
            EXPECT_GT(scrolled(control), before);

            // Focused from the keyboard, it takes the wheel and the page stays.
            control->setFocus(Qt::TabFocusReason);
            settle();
            ASSERT_TRUE(control->hasFocus());
            const int still = scrolled(control);
            wheelDown(control);
            settle();
            EXPECT_NE(valueOf(control), value);
            EXPECT_EQ(scrolled(control), still);
        }
    }
}
