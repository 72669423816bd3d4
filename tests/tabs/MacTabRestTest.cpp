// The Mac tab at rest: a sample repaints only what it changed and lays out nothing unless a
// size changed.
#include "tabs/MacCard.h"
#include "tabs/MacCardParts.h"
#include "tabs/MacTab.h"

#include "PageShots.h"
#include "store/Store.h"
#include "support/OnScreen.h"
#include "support/TestSupport.h"
#include "ui/Label.h"
#include "ui/Sparkline.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 GiB = 1ull << 30, MiB = 1ull << 20;

// A machine of 16 GiB with thirty applications, more than the card shows, the largest first; the
// last ones use little CPU, so no change of theirs reaches the CPU card's busiest list.
MacSnapshot machine()
{
    MacSnapshot s;
    s.memory = {16 * GiB, 6 * GiB, 2 * GiB, GiB / 2, 3 * GiB, 2 * GiB, GiB / 10, 60};
    for (int i = 0; i < 30; ++i)
        s.apps.append({u"app%1"_s.arg(i), 4 * GiB / quint64(i + 1) + 7 * MiB,
                       i < 6 ? 40.0 - i * 5 : 0.1, i % 3 + 1});
    s.disks = {{u"MacBook"_s, u"/"_s, 500 * GiB, 200 * GiB}};
    s.power = {80, true, false};
    s.load = {1.5, 1.2, 1.0};
    s.cpuCount = 8;
    s.uptime = 5 * 3600;
    return s;
}

// The widgets of type T under `root` (the views' classes have no meta-object of their own).
template <class T> QList<T*> childrenOf(const QWidget* root)
{
    QList<T*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            out << t;
    return out;
}

QString nameOf(const QWidget* w)
{
    return QString::fromLatin1(typeid(*w).name());
}

// The paints and layout requests of the widgets under `root`, in root's coordinates.
class Watch : public QObject {
public:
    // Only the widgets under `scope` (root itself by default) count.
    explicit Watch(QWidget* root, QWidget* scope = nullptr) : root(root), scope(scope ? scope : root)
    {
        qApp->installEventFilter(this);
    }
    ~Watch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || (w != scope && !scope->isAncestorOf(w)))
            return false;
        if (event->type() == QEvent::Paint) {
            const QRegion r = static_cast<QPaintEvent*>(event)->region();
            painted += r.translated(w->mapTo(root, QPoint()));
            const QRect at = r.boundingRect().translated(w->mapTo(root, QPoint()));
            painters << u"%1 %2,%3 %4×%5"_s.arg(nameOf(w)).arg(at.x()).arg(at.y()).arg(at.width()).arg(
                            at.height());
        } else if (event->type() == QEvent::LayoutRequest) {
            layouts << nameOf(w);
        }
        return false;
    }
    void clear()
    {
        painted = {};
        painters.clear();
        layouts.clear();
    }

    QWidget* root;
    QWidget* scope;
    QRegion painted;
    QStringList painters, layouts;
};

class MacTabAtRest : public testing::Test {
protected:
    void SetUp() override
    {
        PageShots::useLook(AppTheme::graphite);
        Store::Services services = Store::Services::live();
        services.now = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); };
        store = std::make_unique<Store>(services);
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        tab = new MacTab(*store, ViewEnv{true, false});
        column->addWidget(tab);
        window->resize(1600, 1000);
        window->show();
        apply(machine());
        apply(machine());
        // A busy machine may take a while for the first layouts and paints to run out.
        const QDeadlineTimer deadline(10000);
        for (;;) {
            Watch watch(tab);
            OnScreen::settle(300);
            if ((watch.painted.isEmpty() && watch.layouts.isEmpty()) || deadline.hasExpired())
                break;
        }
    }
    void TearDown() override
    {
        window.reset();
        store.reset();
    }

    void apply(const MacSnapshot& s)
    {
        store->applyMac(s);
        OnScreen::settle(400);
    }
    // The application rows in the order they stand.
    QList<AppRow*> rows() const
    {
        QList<AppRow*> out = childrenOf<AppRow>(tab);
        out.removeIf([](AppRow* r) { return !r->isVisible(); });
        std::sort(out.begin(), out.end(), [](AppRow* a, AppRow* b) { return a->y() < b->y(); });
        return out;
    }
    QRect inTab(QWidget* w) const { return QRect(w->mapTo(tab, QPoint()), w->size()); }
    // What the repaints left on screen is what a fresh drawing shows: nothing stale.
    void expectAsFresh(const char* step)
    {
        const auto shown = [&] {
            return window->screen()->grabWindow(window->windowHandle()->winId()).toImage();
        };
        QPoint at;
        EXPECT_LE(mostDifferent(shown().convertToFormat(QImage::Format_RGB32),
                                window->grab().toImage().convertToFormat(QImage::Format_RGB32), &at),
                  2)
            << step << ": pixel " << at.x() << "," << at.y();
    }

    TempHome home;
    std::unique_ptr<Store> store;
    std::unique_ptr<QWidget> window;
    MacTab* tab = nullptr;
};

} // namespace

TEST_F(MacTabAtRest, TheSameFiguresRepaintNothingAndLayOutNothing)
{
    Watch watch(tab);
    apply(machine());
    EXPECT_TRUE(watch.painted.isEmpty()) << watch.painters.join(u' ').toStdString();
    EXPECT_TRUE(watch.layouts.isEmpty()) << watch.layouts.join(u' ').toStdString();
}

TEST_F(MacTabAtRest, AChangedRowRepaintsItselfAlone)
{
    const QList<AppRow*> before = rows();
    ASSERT_GE(before.size(), 12);
    struct Step {
        const char* what;
        int row;
        std::function<void(AppUsage&)> change;
        bool strip; // a moved share: the strip of its bar's end, not the whole row
    };
    const Step steps[] = {
        {"its CPU figure", 10, [](AppUsage& a) { a.cpu = 0.4; }, false},
        {"its memory figure", 11, [](AppUsage& a) { a.rss += 200 * MiB; }, false},
        {"its share alone", 1, [](AppUsage& a) { a.rss += 30 * MiB; }, true},
        {"its process count", 9, [](AppUsage& a) { a.count = 7; }, false},
    };
    MacSnapshot s = machine();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s.apps[step.row]);
        // The sync card beside it ages its texts by the wall clock.
        Watch watch(tab, childrenOf<MacCard>(tab).value(0));
        apply(s);
        EXPECT_TRUE(watch.layouts.isEmpty()) << watch.layouts.join(u' ').toStdString();
        EXPECT_EQ(rows(), before) << "the rows stay where they are";
        const QRect row = inTab(before[step.row]);
        EXPECT_FALSE(watch.painted.isEmpty());
        EXPECT_TRUE(row.contains(watch.painted.boundingRect()))
            << watch.painters.join(u' ').toStdString();
        if (step.strip) {
            EXPECT_LT(watch.painted.boundingRect().width(), row.width() / 4);
        }
        expectAsFresh(step.what);
    }
}

// The used memory moves the bar and repaints the large figure; no row, no layout.
TEST_F(MacTabAtRest, MoreUsedMemoryRepaintsTheFiguresAndTheBar)
{
    MacSnapshot s = machine();
    s.memory.app += GiB;
    Watch watch(tab);
    apply(s);
    EXPECT_TRUE(watch.layouts.isEmpty()) << watch.layouts.join(u' ').toStdString();
    const QRect figures = inTab(childrenOf<MacFigures>(tab).value(0));
    const QRect bar = inTab(childrenOf<MemoryBar>(tab).value(0));
    EXPECT_TRUE(watch.painted.subtracted(QRegion(figures) + bar).isEmpty())
        << watch.painters.join(u' ').toStdString();
    EXPECT_TRUE(watch.painted.intersects(bar));
    EXPECT_TRUE(watch.painted.intersects(figures));
    expectAsFresh("the bar moved");
}

// A tile's figure of the same width repaints the tile's figure and lays out nothing; two
// applications that trade places take their rows along, and only those two rows repaint.
TEST_F(MacTabAtRest, ATileFigureAndAnOrderChangeRepaintInPlace)
{
    MacSnapshot s = machine();
    s.load[0] = 1.7;
    {
        Watch watch(tab);
        apply(s);
        EXPECT_TRUE(watch.layouts.isEmpty()) << watch.layouts.join(u' ').toStdString();
        EXPECT_FALSE(watch.painted.isEmpty());
        for (AppRow* r : rows().mid(0, 11)) // those in view
            EXPECT_FALSE(watch.painted.intersects(inTab(r)));
    }
    const QList<AppRow*> before = rows();
    const QRegion traded = QRegion(inTab(before[7])).united(inTab(before[8]));
    std::swap(s.apps[7], s.apps[8]);
    std::swap(s.apps[7].rss, s.apps[8].rss);
    Watch watch(tab);
    apply(s);
    QList<AppRow*> expected = before;
    expected.swapItemsAt(7, 8);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(rows()[7]->app().name, u"app8"_s);
    EXPECT_EQ(rows()[8]->app().name, u"app7"_s);
    EXPECT_TRUE(traded.contains(watch.painted.boundingRect()))
        << watch.painters.join(u' ').toStdString();
    expectAsFresh("two rows traded places");
}

// An application more or fewer at the end of the list lays out again and repaints the room it
// takes or leaves (and the scroll thumb, whose length follows), not the rows above it.
TEST_F(MacTabAtRest, AnApplicationMoreOrFewerRepaintsTheEndOfTheList)
{
    const QList<AppRow*> before = rows();
    QRegion inView; // rows 0 to 10
    for (AppRow* r : before.mid(0, 11))
        inView += inTab(r);
    MacSnapshot s = machine();
    for (int count : {29, 30, 28}) {
        SCOPED_TRACE(count);
        s.apps = machine().apps.mid(0, count);
        Watch watch(tab);
        apply(s);
        EXPECT_EQ(rows().size(), count);
        EXPECT_EQ(rows().mid(0, 12), before.mid(0, 12));
        EXPECT_FALSE(watch.painted.intersects(inView)) << watch.painters.join(u' ').toStdString();
        expectAsFresh("a row more or fewer");
    }
}

// The CPU card's busiest list keeps its rows by place: an application that climbs into it
// shifts the names down the rows, and a longer name among them lays nothing out.
TEST_F(MacTabAtRest, ANewBusiestApplicationLaysOutNothing)
{
    MacSnapshot s = machine();
    s.apps[12].cpu = 50; // "app12" is wider than the "app0" it takes the first place from
    Watch watch(tab);
    apply(s);
    EXPECT_TRUE(watch.layouts.isEmpty()) << watch.layouts.join(u' ').toStdString();
    EXPECT_FALSE(watch.painted.isEmpty());
    expectAsFresh("a new busiest application");
}

// A new history redraws the whole day line of the CPU card in the frame it comes with, while
// the load's bar moves above it: every paint that brings a new series covers all of the line,
// on the wide page and the narrow one.
TEST(MacTabSparkline, ANewSeriesRepaintsTheWholeLine)
{
    PageShots::useLook(AppTheme::graphite);
    qputenv("PELORIX_REDUCE_MOTION", "0");
    TempHome home;
    QDateTime clock(QDate(2026, 3, 10), QTime(12, 0));
    Store::Services services = Store::Services::live();
    services.now = [&clock] { return clock; };
    Store store(services);
    MacSnapshot s = machine();
    // A day's history, so that each new point moves the whole line.
    for (int i = 0; i < 60; ++i) {
        s.load[0] = 0.5 + (i * 37 % 11) * 0.6;
        clock = clock.addSecs(1500);
        store.applyMac(s);
    }
    struct Paint {
        QRegion region;
        QList<double> values;
    };
    struct Paints : QObject {
        const Sparkline* line = nullptr;
        QList<Paint> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (o == line && e->type() == QEvent::Paint)
                seen.append({static_cast<QPaintEvent*>(e)->region(), line->model().values});
            return false;
        }
    };
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* tab = new MacTab(store, ViewEnv{wide, false});
        column->addWidget(tab);
        window.resize(wide ? 1600 : 980, wide ? 1000 : 720);
        window.show();
        OnScreen::settle(300);
        Sparkline* line = nullptr;
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (auto* spark = dynamic_cast<Sparkline*>(w);
                spark && spark->isVisible() && spark->model().label == u"Нагрузка за сутки"_s)
                line = spark;
        ASSERT_NE(line, nullptr);
        Paints paints;
        paints.line = line;
        line->installEventFilter(&paints);
        QList<double> shown = line->model().values;
        int changes = 0;
        for (int i = 0; i < 12; ++i) {
            s.load[0] = 0.3 + (i * 53 % 13) * 0.55; // the bar moves a long way each time
            clock = clock.addSecs(i % 2 ? 900 : 3);
            paints.seen.clear();
            store.applyMac(s);
            OnScreen::settle(40 + (i % 4) * 60); // the next sample comes mid-move, or after it
            for (const Paint& p : std::as_const(paints.seen)) {
                if (p.values == shown)
                    continue;
                ++changes;
                const QRect b = p.region.boundingRect();
                EXPECT_EQ(p.region, QRegion(line->rect()))
                    << "sample " << i << ": " << b.x() << "," << b.y() << " " << b.width() << "×"
                    << b.height() << " of " << line->width() << "×" << line->height();
                shown = p.values;
            }
        }
        EXPECT_GE(changes, 6);
        line->removeEventFilter(&paints);
    }
    qputenv("PELORIX_REDUCE_MOTION", "1");
}
