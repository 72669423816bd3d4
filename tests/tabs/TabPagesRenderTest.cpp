#include "tabs/MacCard.h"
#include "tabs/MacCardParts.h"
#include "tabs/MacTab.h"
#include "tabs/ServersTab.h"
#include "tabs/VPNNodeCard.h"
#include "tabs/VPNTab.h"
#include "tabs/VPSCard.h"

#include "PageShots.h"
#include "store/Store.h"
#include "support/TestSupport.h"
#include "ui/InnerScroll.h"
#include "ui/Label.h"
#include "ui/Meter.h"
#include "ui/Palette.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/Surfaces.h"
#include "ui/ThinScrollView.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

void settle()
{
    for (int i = 0; i < 6; ++i)
        QApplication::processEvents();
}

// The frame's page area: the look's page background with the frame's side padding, so a page
// sits where the dashboard puts it.
struct Frame {
    ThemePageBackground page;
    explicit Frame(QWidget* tab)
    {
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(tab);
    }
    QImage render(QSize size)
    {
        page.resize(size);
        page.show();
        settle();
        return page.grab().toImage();
    }
};

// Kept where the other page pictures go, when PELORIX_RENDER_DIR names a folder.
void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + u".png"_s);
}

int distance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Whether any pixel of `w`'s area in the picture lies within `tolerance` of `colour`.
bool shows(const QImage& image, QWidget* root, QWidget* w, QColor colour, int tolerance = 12)
{
    const double dpr = image.devicePixelRatio();
    const QPoint origin = w->mapTo(root, QPoint(0, 0));
    for (int y = 0; y < w->height(); ++y)
        for (int x = 0; x < w->width(); ++x)
            if (distance(image.pixelColor((origin + QPoint(x, y)) * dpr), colour) <= tolerance)
                return true;
    return false;
}

// The widgets have no meta-objects of their own, so findChildren cannot tell them apart.
template <class T> QList<T*> all(QWidget* root)
{
    QList<T*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            out << t;
    return out;
}

template <class T> T* find(QWidget* root, const std::function<bool(T*)>& match)
{
    for (T* w : all<T>(root))
        if (match(w))
            return w;
    return nullptr;
}

Meter* meter(QWidget* root, const QString& label)
{
    return find<Meter>(root, [&](Meter* m) { return m->isVisible() && m->model().label == label; });
}

StatTile* tile(QWidget* root, const QString& title)
{
    return find<StatTile>(root, [&](StatTile* t) { return t->model().title == title; });
}

const AppTheme looks[] = {AppTheme::graphite, AppTheme::classic};

// A Store with the demonstration values, in a home of its own.
class TabPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<Store>();
        // The first backups read of the configuration runs on its own; let it end before the
        // demonstration values go in, or it would replace them.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        store->loadDemo();
        settle();
    }
    void TearDown() override
    {
        store.reset();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    TempHome home;
    std::unique_ptr<Store> store;
};

QString shotName(const char* tab, AppTheme theme, bool wide)
{
    return QString::fromLatin1(tab) + u'-' + toString(theme) + (wide ? u"-wide"_s : u"-narrow"_s);
}

} // namespace

TEST_F(TabPages, MacTabInBothLooksWideAndNarrow)
{
    for (AppTheme theme : looks) {
        PageShots::useLook(theme);
        for (bool wide : {true, false}) {
            auto* tab = new MacTab(*store, {wide, true});
            Frame frame(tab);
            const QImage image = frame.render(wide ? QSize(1600, 1000) : QSize(1100, 1000));
            keep(image, shotName("mac", theme, wide));

            // The largest application carries the accent; the others a faint text colour.
            AppRow* first = find<AppRow>(tab, [](AppRow*) { return true; });
            ASSERT_TRUE(first);
            const QColor back = image.pixelColor(first->mapTo(&frame.page, QPoint(4, 17)) *
                                                 image.devicePixelRatio());
            EXPECT_GT(back.red(), back.green() + 20) << shotName("mac", theme, wide).toStdString();

            // The memory bar starts with the applications in the text colour.
            MemoryBar* bar = find<MemoryBar>(tab, [](MemoryBar*) { return true; });
            ASSERT_TRUE(bar);
            EXPECT_TRUE(shows(image, &frame.page, bar, Palette::text(), 3));

            // Wide, the CPU card shows both meters and the top list; narrow only the first.
            EXPECT_TRUE(meter(tab, u"За минуту"_s));
            EXPECT_EQ(meter(tab, u"За 15 минут"_s) != nullptr, wide);
            // The Mac card fills its column.
            MacCard* mac = find<MacCard>(tab, [](MacCard*) { return true; });
            EXPECT_GE(mac->height(), 1000 - 40 - 2);
        }
    }
}

TEST_F(TabPages, ServersTabInBothLooksWideAndNarrow)
{
    for (AppTheme theme : looks) {
        PageShots::useLook(theme);
        for (bool wide : {true, false}) {
            auto* tab = new ServersTab(*store, {wide, true});
            Frame frame(tab);
            const QImage image = frame.render(wide ? QSize(1600, 1000) : QSize(1100, 1000));
            keep(image, shotName("servers", theme, wide));

            // The demo swap is more than half used: warn; memory is fine.
            ASSERT_TRUE(meter(tab, u"Подкачка"_s));
            EXPECT_TRUE(shows(image, &frame.page, meter(tab, u"Подкачка"_s), Palette::warn()));
            EXPECT_FALSE(shows(image, &frame.page, meter(tab, u"Память"_s), Palette::warn(), 40));
            // The hosting paid up for the next five days (four and a bit by the time the page
            // reads the clock) is warn; the one paid for 41 days is not.
            QList<Label*> paid;
            for (Label* l : all<Label>(tab))
                if (l->text().startsWith(u"оплачен ещё "_s))
                    paid << l;
            ASSERT_EQ(paid.size(), 2);
            std::ranges::sort(paid, {}, [](Label* l) { return l->tint().role == ColorRole::warn; });
            EXPECT_EQ(paid[0]->tint().role, ColorRole::text);
            EXPECT_EQ(paid[1]->tint().role, ColorRole::warn);
            EXPECT_TRUE(shows(image, &frame.page, paid[1], Palette::warn(), 30));
            EXPECT_FALSE(shows(image, &frame.page, paid[0], Palette::warn(), 30));
        }
    }
}

TEST_F(TabPages, VPNTabInBothLooksWideAndNarrow)
{
    for (AppTheme theme : looks) {
        PageShots::useLook(theme);
        for (bool wide : {true, false}) {
            auto* tab = new VPNTab(*store, {wide, true});
            Frame frame(tab);
            const QImage image = frame.render(wide ? QSize(1600, 800) : QSize(1100, 1000));
            keep(image, shotName("vpn", theme, wide));

            StatTile* up = tile(tab, u"Узлы в сети"_s);
            ASSERT_TRUE(up);
            EXPECT_EQ(up->model().value, u"3 из 3"_s);
            EXPECT_FALSE(shows(image, &frame.page, up, Palette::bad()));
            const QList<VPNNodeCard*> cards = all<VPNNodeCard>(tab);
            ASSERT_EQ(cards.size(), 3);
            // All three cards in a row wide, two a row narrow.
            const int first = std::ranges::count_if(
                cards, [&](VPNNodeCard* c) { return c->y() == cards.first()->y(); });
            EXPECT_EQ(first, wide ? 3 : 2);
        }
    }
}

TEST_F(TabPages, VPNTabFollowsAFailedProbe)
{
    PageShots::useLook(AppTheme::graphite);
    auto* tab = new VPNTab(*store, {true, true});
    Frame frame(tab);
    frame.render({1600, 800});

    QList<ProbeResult> vpn = store->vpn();
    vpn[1].ok = false;
    vpn[1].ms.reset();
    store->applyVPN(vpn);
    settle();
    const QImage image = frame.render({1600, 800});
    keep(image, u"vpn-graphite-failed"_s);

    StatTile* up = tile(tab, u"Узлы в сети"_s);
    EXPECT_EQ(up->model().value, u"2 из 3"_s);
    EXPECT_TRUE(shows(image, &frame.page, up, Palette::bad()));
    ASSERT_EQ(all<VPNNodeCard>(tab).size(), 3);
    VPNNodeCard* silent =
        find<VPNNodeCard>(tab, [](VPNNodeCard* c) { return c->model().pill == u"нет ответа"_s; });
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->model().name, vpn[1].name);
    EXPECT_TRUE(shows(image, &frame.page, all<StatusPill>(silent).first(), Palette::bad()));
}

TEST_F(TabPages, AMacSampleUpdatesTheRowsInPlace)
{
    PageShots::useLook(AppTheme::graphite);
    auto* tab = new MacTab(*store, {true, false});
    Frame frame(tab);
    frame.render({1600, 700}); // short enough for the list to scroll

    const auto rowsByName = [&] {
        QHash<QString, AppRow*> rows;
        for (AppRow* row : all<AppRow>(tab))
            if (!row->isHidden())
                rows.insert(row->app().name, row);
        return rows;
    };
    const QHash<QString, AppRow*> before = rowsByName();
    ASSERT_EQ(before.size(), store->mac()->apps.size());

    InnerScroll* scroll = nullptr;
    for (InnerScroll* s : all<InnerScroll>(tab))
        if (!all<AppRow>(s).isEmpty())
            scroll = s;
    ASSERT_TRUE(scroll && scroll->scrollView() && scroll->scrollView()->area());
    QScrollBar* bar = scroll->scrollView()->area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);

    // The next sample: Safari grew past Xcode, Finder quit, a new application came.
    MacSnapshot next = *store->mac();
    std::swap(next.apps[0], next.apps[1]);
    next.apps[0].rss = next.apps[1].rss + 1;
    next.apps.removeIf([](const AppUsage& a) { return a.name == u"Finder"_s; });
    next.apps.append({u"Карты"_s, 50 << 20, 0.4, 1});
    store->applyMac(next);
    settle();

    const QHash<QString, AppRow*> after = rowsByName();
    EXPECT_EQ(after.value(u"Safari"_s), before.value(u"Safari"_s));
    EXPECT_EQ(after.value(u"Xcode"_s), before.value(u"Xcode"_s));
    EXPECT_FALSE(after.contains(u"Finder"_s));
    ASSERT_TRUE(after.contains(u"Карты"_s));
    // Safari now leads: first in the list, with the accent.
    EXPECT_TRUE(after.value(u"Safari"_s)->isFirst());
    EXPECT_LT(after.value(u"Safari"_s)->y(), after.value(u"Xcode"_s)->y());
    EXPECT_EQ(bar->value(), 40);
}

TEST_F(TabPages, VPSCardStates)
{
    PageShots::useLook(AppTheme::classic);
    auto* tab = new ServersTab(*store, {true, true});
    Frame frame(tab);
    VPSCard* card = find<VPSCard>(tab, [](VPSCard*) { return true; });
    ASSERT_TRUE(card);
    EXPECT_EQ(card->model().body, VPSCardModel::Body::stats);
    EXPECT_FALSE(card->model().dim);

    // A failed read while the snapshot is held: the figures dim, the error stands above them.
    store->applyVPS(std::unexpected(RemoteCollector::VPSError::ssh));
    settle();
    EXPECT_TRUE(card->model().dim);
    EXPECT_EQ(card->model().error, u"SSH: SSH не ответил — показан прошлый снимок"_s);
    keep(frame.render({1600, 1000}), u"servers-classic-stale"_s);
}
