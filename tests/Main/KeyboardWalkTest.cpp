#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "tabs/SitesTable.h"
#include "ui/DashboardView.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"
#include "ui/TabBar.h"
#include "ui/ThemeState.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QKeySequence>
#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using KeyboardWalk = ViewStoreTest;

// Pixels of the focus ring's colour: all of them, and those at the middle of its left side
// (the ring goes all the way round, nothing drawn over its sides).
std::pair<int, int> ringPixels(const QImage& image)
{
    const QColor ring = ThemeState::shared().isGraphite() ? GraphiteColor::wineBright() : Palette::accent();
    const auto isRing = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::max({std::abs(c.red() - ring.red()), std::abs(c.green() - ring.green()),
                         std::abs(c.blue() - ring.blue())}) <= 30;
    };
    int all = 0, left = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRing(x, y)) {
                ++all;
                left = std::min(left, x);
            }
    int side = 0;
    for (int y = image.height() / 2 - 2; y <= image.height() / 2 + 2; ++y)
        for (int x = left; x < std::min<int>(image.width(), left + 4 * image.devicePixelRatio()); ++x)
            side += isRing(x, y);
    return {all, side};
}

// The window where `row` stands and a little around it: a row's ring is its list's mark,
// drawn over the card around the row.
QImage around(QWidget& view, QWidget* row)
{
    return view.grab(QRect(row->mapTo(&view, QPoint()), row->size()).adjusted(-8, -8, 8, 8))
        .toImage();
}

// Whether `w` shows through the scroll views around it: all of it, or, where it is taller than
// one of them, its top edge with its title and the top of its ring.
bool inView(QWidget* w)
{
    QRect visible = w->rect();
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            const QWidget* port = area->viewport();
            visible &= QRect(w->mapFrom(port, QPoint()), port->size());
        }
    return visible == w->rect() || (visible.top() == 0 && visible.width() == w->width() && visible.height() >= 100);
}

// Walks the window with Tab from its start until the focus comes round: the stops in order.
// Each stop is checked as it is reached: no scroll area, named for a screen reader, its ring
// shown and all of it in view; `scrolls` counts the stops that scrolled a view to show them.
QList<QWidget*> walkWithTab(DashboardView& view, int& scrolls)
{
    QList<QWidget*> walk;
    QWidget* start = QApplication::focusWidget();
    const auto offsets = [&view] {
        int sum = 0;
        for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>())
            sum += area->verticalScrollBar()->value();
        return sum;
    };
    for (int step = 0; step < 80; ++step) {
        QWidget* before = QApplication::focusWidget();
        if (!before)
            break;
        const int offset = offsets();
        QTest::keyClick(before, Qt::Key_Tab);
        settle();
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        walk << now;
        if (offsets() != offset)
            ++scrolls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        const std::string what = (now->metaObject()->className() + (u" «"_s + name + u'»')).toStdString();
        // A scroll area is a stop only where the keys have nothing else to scroll it by; its
        // ring is drawn over its content by the view around it.
        QWidget* ringed = now;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(now)) {
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << what;
            for (QWidget* inside : area->viewport()->findChildren<QWidget*>())
                EXPECT_FALSE(inside->isVisible() && (inside->focusPolicy() & Qt::TabFocus)) << what;
            ringed = area->parentWidget();
        } else {
            EXPECT_TRUE(inView(now)) << what;
        }
        EXPECT_FALSE(name.isEmpty()) << what;
        EXPECT_TRUE(Surfaces::focusShown(now)) << what;
        const auto [lit, side] = ringPixels(now->property("pelorixRow").toBool()
                                                ? around(view, now)
                                                : ringed->grab().toImage());
        EXPECT_GT(lit, 2 * std::min(now->width(), now->height())) << what << ": its ring";
        EXPECT_GT(side, 0) << what << ": the ring's side";
    }
    return walk;
}

} // namespace

// From the window's start, Tab goes to the tab strip (one stop) and then through the controls of
// the page, never to a scroll area; each control it reaches shows the focus ring, is named and is
// in view, scrolled there when it was below the fold. The sites are one stop whose arrows reach
// every site.
TEST_F(KeyboardWalk, TabReachesTheTabStripAndThePagesControls)
{
    Store& s = make();
    s.loadDemo();
    settle();
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    for (const QString& look : {u"graphite"_s, u"classic"_s}) {
        UserDefaults::shared().setValue(u"theme"_s, look);
        for (DashboardTab tab : allDashboardTabs()) {
            SCOPED_TRACE(toString(tab).toStdString() + " " + look.toStdString());
            defaults->setValue(u"dashboardTab"_s, toString(tab));
            DashboardView::Options options;
            options.pages = dashboardPages(s);
            options.defaults = defaults.get();
            DashboardView view(s, options);
            // Short enough that the sites list scrolls.
            view.resize(980, 560);
            view.show();
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            layOut();
            settle();
            ASSERT_EQ(view.pageTab(), tab);
            EXPECT_EQ(QApplication::focusWidget(), view.tabBar()->button(tab))
                << "the window starts on the tab strip";

            int scrolls = 0;
            const QList<QWidget*> walk = walkWithTab(view, scrolls);
            for (DashboardTab other : allDashboardTabs())
                EXPECT_FALSE(walk.contains(view.tabBar()->button(other))) << "one stop for the strip";

            if (tab != DashboardTab::sites)
                continue;
            QList<QWidget*> rows;
            for (QWidget* w : walk)
                if (dynamic_cast<SiteRow*>(w))
                    rows << w;
            ASSERT_EQ(rows.size(), 1) << "the sites are one stop";
            // The arrows reach every site; the last, below the fold, is brought into view.
            rows.first()->setFocus(Qt::TabFocusReason);
            settle();
            QList<QWidget*> reached{rows.first()};
            for (int i = 0; i < 10; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                settle();
                if (reached.contains(QApplication::focusWidget()))
                    break;
                reached << QApplication::focusWidget();
            }
            EXPECT_EQ(reached.size(), 5) << "every site";
            EXPECT_TRUE(inView(reached.last())) << "the last site is scrolled into view";
            EXPECT_TRUE(Surfaces::focusShown(reached.last()));
            if (!dir.isEmpty())
                view.grab().save(dir + u"/walk-sites-"_s + look + u".png"_s);
        }
    }
}

namespace {

// The lists inside `page`, each as its rows in order (a list is what the kit marks as one:
// the rows a RowWalk steps through).
QList<QList<QWidget*>> listsIn(QWidget* page)
{
    QList<QList<QWidget*>> lists;
    for (QWidget* list : page->findChildren<QWidget*>()) {
        if (!list->property("pelorixList").toBool() || !list->isVisibleTo(page))
            continue;
        QList<QWidget*> rows;
        for (QWidget* w : list->findChildren<QWidget*>())
            if (w->property("pelorixRow").toBool() && w->isVisibleTo(page))
                rows << w;
        // In the order they stand.
        std::sort(rows.begin(), rows.end(), [list](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(list, QPoint()), pb = b->mapTo(list, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        if (!rows.isEmpty())
            lists << rows;
    }
    return lists;
}

QString readingOf(QWidget* w)
{
    QAccessibleInterface* i = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return i ? i->text(QAccessible::Name) : QString();
}

QString cardNameOf(QWidget* w)
{
    for (QWidget* at = w; at; at = at->parentWidget())
        if (auto* card = dynamic_cast<Card*>(at); card && !card->reading().name.isEmpty())
            return card->reading().name;
    return {};
}

} // namespace

// Every list of every tab is one stop: Tab reaches one row of it, ↓/↑ step to the row below
// and above, End and Home to the last and the first, PgDn and PgUp a view away, each row with
// the focus ring and read as its name with its values. Each tab's lists read as the table says.
TEST_F(KeyboardWalk, EveryListIsOneStopTheArrowsWalk)
{
    Store& s = make();
    s.loadDemo();
    settle();
    // Per card: what its list's first row reads after Tab, the second after ↓, the last after End
    // (each its beginning: ages and clocks follow).
    struct Walk {
        DashboardTab tab;
        QString card;
        QString first, second, last;
    };
    const QList<Walk> table{
        {DashboardTab::mac, u"MacBook"_s, u"Xcode, 6 процессов, ОЗУ 2,1 ГБ, ЦП 34,2%"_s,
         u"Safari, 22 процесса, ОЗУ 1,4 ГБ, ЦП 8,1%"_s, u"Pelorix, ОЗУ 60 МБ, ЦП 1,2%"_s},
        {DashboardTab::mac, u"Нагрузка ЦП"_s, u"Xcode, ОЗУ 2,1 ГБ, ЦП 34,2%"_s,
         u"Safari, ОЗУ 1,4 ГБ, ЦП 8,1%"_s, u"Музыка, ОЗУ 420 МБ, ЦП 0,9%"_s},
        {DashboardTab::mac, u"iCloud и синхронизация"_s,
         u"iCloud Drive, выгружается 214 файлов, 1,3 ГБ"_s, u"Фото iCloud, медиатека актуальна"_s,
         u"Внешний диск, зеркало проектов"_s},
        {DashboardTab::servers, u"Сервер (демо)"_s, u"nginx"_s, u"ssh"_s, u"monitor"_s},
        {DashboardTab::servers, u"Хостинги"_s,
         u"Хостинг сайтов, Blog, оплачен ещё 41 день, Виртуальный хостинг, 4 сайта, ЦП 9%, Диск, 6,3 из 15,0 ГБ"_s,
         u"Лендинги, Start, оплачен ещё 5 дней"_s, u"Лендинги"_s},
        {DashboardTab::servers, u"Другие серверы"_s,
         u"VPN, Европа 1, ЦП 4%, ОЗУ 41%, диск 38%, 64 мс"_s, u"VPN, Европа 2, ЦП 7%"_s,
         u"Основной сервер, ЦП 15%"_s},
        {DashboardTab::routers, u"Роутеры с агентом"_s, u"Офис, VPN Европа, агент 2.7, 32 мс"_s,
         u"Дом, VPN Европа"_s, u"Дача, агент 2.6, нет связи"_s},
        {DashboardTab::routers, u"Подключённые устройства"_s,
         u"MacBook Air, Wi-Fi 6, 5 ГГц, .23, Сигнал -48 дБм, Скорость 1201 Мбит/с"_s,
         u"iPad, Wi-Fi 5 ГГц"_s, u"Приставка, кабель, .44"_s},
        {DashboardTab::disks, u"Папки проектов и виртуалок"_s, u"Виртуальные машины, 64,0 ГБ"_s,
         u"Проекты, 41,3 ГБ"_s, u"Документы, 3,1 ГБ"_s},
        {DashboardTab::bots, u"Скрипты по расписанию"_s, u"Ночной бэкап, Mac, каждую ночь, 03:30"_s,
         u"Чистка кэшей, Mac, по воскресеньям"_s, u"Проверка сертификатов, Сервер, ежедневно"_s},
        {DashboardTab::sites, u"Сайты"_s, u"shop.example.org, Код 200, Ответ 180 мс, Аптайм 100%"_s,
         u"blog.example.org, Код 200, Ответ 217 мс"_s,
         u"status.example.org, Код 200, Ответ 328 мс"_s},
        {DashboardTab::mail, u"Активные подключения"_s,
         u"Почта на Mac, hello@example.org, IMAP IDLE"_s, u"iPhone, hello@example.org"_s,
         u"Магазин, shop@example.org, SMTP 587"_s},
        {DashboardTab::mail, u"Ящики"_s, u"hello@example.org, 3,2 ГБ из 10,0 ГБ, 4812 писем"_s,
         u"shop@example.org, 1,1 ГБ из 5,0 ГБ"_s, u"team@example.org, 4,6 ГБ из 5,0 ГБ"_s},
        {DashboardTab::subs, u"Подписки и сроки"_s,
         u"Хостинг, 990 ₽, ежемесячно, карта, 3 дня"_s,
         u"Облачное хранилище, 299 ₽"_s, u"Домен, 1 200 ₽"_s},
        {DashboardTab::subs, u"Лимиты ИИ"_s, u"Claude, Max, демо"_s, u"Codex, Plus, демо"_s,
         u"Codex, Plus"_s},
        {DashboardTab::subs, u"Лимиты API и токенов"_s, u"API Claude, $37,40 из $100"_s,
         u"API OpenAI, $12,10 из $50"_s, u"Распознавание речи, 310 минут из 600 минут"_s},
    };
    QStringList seen;
    for (DashboardTab tab : allDashboardTabs()) {
        SCOPED_TRACE(toString(tab).toStdString());
        defaults->setValue(u"dashboardTab"_s, toString(tab));
        DashboardView::Options options;
        options.pages = dashboardPages(s);
        options.defaults = defaults.get();
        DashboardView view(s, options);
        // Wide enough for every list: the CPU card lists its processes from 1600 up.
        view.resize(1600, 1000);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        layOut();
        settle();
        for (const QList<QWidget*>& rows : listsIn(view.page())) {
            const QString card = cardNameOf(rows.first());
            SCOPED_TRACE(card.toStdString());
            qsizetype stops = 0;
            QWidget* stop = nullptr;
            for (QWidget* row : rows)
                if (row->focusPolicy() & Qt::TabFocus)
                    ++stops, stop = row;
            ASSERT_EQ(stops, 1) << "one stop for the list";
            EXPECT_EQ(stop, rows.first()) << "Tab reaches its first row";
            // From the stop before the list in the window's order, not from a later card.
            QWidget* list = stop->parentWidget();
            while (list && !list->property("pelorixList").toBool())
                list = list->parentWidget();
            QWidget* before = stop->previousInFocusChain();
            while (before != stop && !(before->isVisible() && before->isEnabled() &&
                                       (before->focusPolicy() & Qt::TabFocus)))
                before = before->previousInFocusChain();
            const QList<QWidget*> order = view.findChildren<QWidget*>();
            EXPECT_LT(order.indexOf(before), order.indexOf(list))
                << "Tab comes from " << readingOf(before).toStdString();
            stop->setFocus(Qt::TabFocusReason);
            settle();
            QStringList reads{readingOf(QApplication::focusWidget())};
            const auto key = [&](Qt::Key k) {
                QTest::keyClick(QApplication::focusWidget(), k);
                settle();
                reads << readingOf(QApplication::focusWidget());
                return QApplication::focusWidget();
            };
            const bool many = rows.size() > 1;
            EXPECT_EQ(key(Qt::Key_Down), rows.value(1, rows.first()));
            EXPECT_EQ(key(Qt::Key_Up), rows.first());
            EXPECT_EQ(key(Qt::Key_End), rows.last());
            EXPECT_TRUE(inView(rows.last())) << "the last row is scrolled into view";
            EXPECT_TRUE(Surfaces::focusShown(rows.last()));
            EXPECT_GT(ringPixels(around(view, rows.last())).first,
                      2 * std::min(rows.last()->width(), rows.last()->height()))
                << "its ring";
            EXPECT_EQ(key(Qt::Key_Home), rows.first());
            QWidget* paged = key(Qt::Key_PageDown);
            EXPECT_TRUE(!many || rows.indexOf(paged) >= 1) << "PgDn goes down";
            EXPECT_EQ(key(Qt::Key_PageUp), rows.first());
            // Each row reads as its name with its values.
            for (QWidget* row : rows) {
                const auto* readable = dynamic_cast<Readable*>(row);
                const QString name =
                    readable ? Readable::spoken(readable->reading().name) : QString();
                EXPECT_TRUE(readingOf(row).startsWith(name)) << readingOf(row).toStdString();
                // Its values follow its name; a row that is a name alone has its dot's level.
                QAccessibleInterface* i = QAccessible::queryAccessibleInterface(row);
                EXPECT_TRUE(readingOf(row).size() > name.size() ||
                            !i->text(QAccessible::Description).isEmpty())
                    << readingOf(row).toStdString();
            }
            for (const Walk& w : table)
                if (w.tab == tab && w.card == card && reads[0].startsWith(w.first)) {
                    seen << w.first;
                    EXPECT_TRUE(reads[1].startsWith(w.second)) << reads[1].toStdString();
                    EXPECT_TRUE(reads[3].startsWith(w.last)) << reads[3].toStdString();
                }
            if (qEnvironmentVariableIsSet("PELORIX_LISTS"))
                std::printf("%s | %s | %s | %s | %s\n", qPrintable(toString(tab)), qPrintable(card),
                            qPrintable(reads[0]), qPrintable(reads[1]), qPrintable(reads[3]));
        }
    }
    for (const Walk& w : table)
        EXPECT_TRUE(seen.contains(w.first))
            << "no list in " << w.card.toStdString() << " starting " << w.first.toStdString();
}

namespace {

// The scroll offsets of every view in `view`, in order.
QList<int> offsetsIn(QWidget& view)
{
    QList<int> offsets;
    for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>())
        offsets << area->verticalScrollBar()->value();
    return offsets;
}

QString keyName(int key)
{
    return QKeySequence(key).toString();
}

} // namespace

// A key a list or control cannot use leaves the focus where it was and in view, at the sizes
// whose columns scroll: at a list's first and last row the keys that lead to no other row,
// and the arrows, PgUp/PgDn and Home/End on every other stop of the page and the header. At a
// row the views were scrolled away from, the first key brings it back; none after it scrolls
// a view. The Mac tab's one-row list of volumes is among the lists.
TEST_F(KeyboardWalk, KeysAControlCannotUseLeaveTheFocusInView)
{
    Store& s = make();
    s.loadDemo();
    settle();
    bool oneRowList = false;
    for (const QSize size : {QSize(980, 720), QSize(1257, 707)}) {
        for (DashboardTab tab : allDashboardTabs()) {
            SCOPED_TRACE(toString(tab).toStdString() + " " + std::to_string(size.width()));
            defaults->setValue(u"dashboardTab"_s, toString(tab));
            DashboardView::Options options;
            options.pages = dashboardPages(s);
            options.defaults = defaults.get();
            DashboardView view(s, options);
            view.resize(size);
            view.show();
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            layOut();
            settle();

            // Presses `keys` on the focus in turn: it stays on `at`, in view, and once the first
            // has brought it into view no view moves (but a view that is the stop itself, which
            // the keys scroll).
            const auto stays = [&view](QWidget* at, std::initializer_list<Qt::Key> keys,
                                       const std::string& what) {
                const bool scrolls = qobject_cast<QAbstractScrollArea*>(at);
                QList<int> offsets;
                for (const Qt::Key key : keys) {
                    QTest::keyClick(QApplication::focusWidget(), key);
                    settle();
                    const std::string trace = what + ", " + keyName(key).toStdString();
                    ASSERT_EQ(QApplication::focusWidget(), at) << trace;
                    EXPECT_TRUE(inView(at)) << trace;
                    EXPECT_TRUE(Surfaces::focusShown(at)) << trace;
                    if (!scrolls && !offsets.isEmpty()) {
                        EXPECT_EQ(offsetsIn(view), offsets) << trace << ": a view scrolled on";
                    }
                    offsets = offsetsIn(view);
                }
            };

            // Every view as far from `w` as it goes, as the wheel may leave it.
            const auto scrollAway = [&view](QWidget* w) {
                for (QAbstractScrollArea* area : view.findChildren<QAbstractScrollArea*>()) {
                    QScrollBar* bar = area->verticalScrollBar();
                    bar->setValue(bar->maximum());
                    if (inView(w))
                        bar->setValue(bar->minimum());
                }
            };

            for (const QList<QWidget*>& rows : listsIn(view.page())) {
                const std::string card = cardNameOf(rows.first()).toStdString();
                oneRowList |= tab == DashboardTab::mac && rows.size() == 1 &&
                              readingOf(rows.first()).startsWith(u"Внешний диск"_s);
                rows.first()->setFocus(Qt::TabFocusReason);
                settle();
                ASSERT_EQ(QApplication::focusWidget(), rows.first()) << card;
                scrollAway(rows.first());
                stays(rows.first(),
                      {Qt::Key_Home, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Left,
                       Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Right},
                      card + ", its first row");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
                settle();
                scrollAway(rows.last());
                stays(rows.last(),
                      {Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Right,
                       Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Left},
                      card + ", its last row");
            }

            // Every other stop from the window's start: the tab strip takes the arrows itself,
            // a picker ↑/↓ and the paging keys, and the rows belong to their lists.
            view.tabBar()->button(tab)->setFocus(Qt::TabFocusReason);
            settle();
            QList<QWidget*> stops;
            for (int step = 0; step < 80; ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                settle();
                QWidget* now = QApplication::focusWidget();
                if (!now || stops.contains(now) || view.tabBar()->isAncestorOf(now))
                    break;
                stops << now;
            }
            ASSERT_FALSE(stops.isEmpty());
            for (QWidget* stop : std::as_const(stops)) {
                if (stop->property("pelorixRow").toBool())
                    continue;
                stop->setFocus(Qt::TabFocusReason);
                settle();
                const std::string what =
                    (stop->metaObject()->className() + (u" «"_s + readingOf(stop) + u'»')).toStdString();
                if (qobject_cast<QComboBox*>(stop))
                    stays(stop, {Qt::Key_Right, Qt::Key_Left, Qt::Key_Right}, what);
                else
                    stays(stop,
                          {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down,
                           Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Up},
                          what);
            }
        }
    }
    EXPECT_TRUE(oneRowList) << "the Mac tab's one-row list of volumes at 980";
}
