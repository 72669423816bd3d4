#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "support/AccessibleTree.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/DashboardView.h"
#include "ui/Header.h"
#include "ui/IssueRow.h"
#include "ui/IssueStatusButton.h"
#include "ui/Label.h"
#include "ui/ListRow.h"
#include "ui/Meter.h"
#include "ui/Readable.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/Surfaces.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

using Reading = ViewStoreTest;

namespace {

// The dashboard pinned to `tab`, shown at 1257 × 707 unless told.
std::unique_ptr<DashboardView> pinnedTo(Store& s, DashboardTab tab, UserDefaults* defaults,
                                        QSize size = {1257, 707})
{
    DashboardView::Options options;
    options.pages = dashboardPages(s);
    options.pinnedTab = tab;
    options.defaults = defaults;
    auto view = std::make_unique<DashboardView>(s, options);
    view->resize(size);
    view->show();
    return view;
}

// The symbols the picture draws that a reader is never told.
const QRegularExpression& symbols()
{
    static const QRegularExpression drawn(uR"([·•∙⋅→←↻–—≥≤]|\S {2,}\S)"_s);
    return drawn;
}

// The texts the kit's components of `page` show, each with the widget that shows it, in a
// reader's words: a figure of a named column after its name.
QList<std::pair<QWidget*, QString>> kitTexts(QWidget* page)
{
    QList<std::pair<QWidget*, QString>> texts;
    const auto add = [&](QWidget* w, const QString& t, const QString& column = {}) {
        if (!t.trimmed().isEmpty())
            texts.append({w, (column.isEmpty() ? QString() : column + u' ') + Readable::spoken(t)});
    };
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page))
            continue;
        if (auto* l = dynamic_cast<Label*>(w))
            add(w, l->text());
        else if (auto* t = dynamic_cast<CardTitle*>(w))
            add(w, t->title()), add(w, t->trailing());
        else if (auto* s = dynamic_cast<StatTile*>(w))
            add(w, s->model().title), add(w, s->model().value), add(w, s->model().sub);
        else if (auto* r = dynamic_cast<ListRow*>(w))
            add(w, r->model().title),
                add(w, r->model().subtitle.value_or(QString()), r->model().subtitleColumn),
                add(w, r->model().value, r->model().valueColumn);
        else if (auto* m = dynamic_cast<Meter*>(w))
            add(w, m->model().label), add(w, m->model().text);
        else if (auto* c = dynamic_cast<Chip*>(w))
            add(w, c->text());
        else if (auto* p = dynamic_cast<StatusPill*>(w))
            add(w, p->model().text);
    }
    return texts;
}

// The card a widget stands in that a reader hears as a named group; the page without one.
QWidget* cardOf(QWidget* w, QWidget* page)
{
    for (QWidget* at = w; at && at != page; at = at->parentWidget())
        if (dynamic_cast<Card*>(at) &&
            QAccessible::queryAccessibleInterface(at)->role() == QAccessible::Grouping)
            return at;
    return page;
}

// The named group of this name inside the page.
QWidget* card(QWidget* page, const QString& name)
{
    // (findChildren cannot tell the kit's classes apart: they have no meta-object of their own.)
    for (QWidget* c : page->findChildren<QWidget*>())
        if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
            dynamic_cast<Card*>(c) && i->role() == QAccessible::Grouping &&
            i->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

} // namespace

// Every tab with the demonstration, as a reader hears it: each text the kit's components show
// is a named node of the card it stands in; the rows, figures and headers a tab paints itself
// are named nodes of their card; nothing a reader can act on is without a name. What is drawn
// as a symbol is told in words and commas; every list is named by its section's title, else by
// its card; a row says each figure after its column's name; a bar offers no value to set and
// no action; no row stands inside another.
TEST_F(Reading, EveryTabReadsWhatItsCardsShow)
{
    Store& s = make();
    s.loadDemo();
    settle();
    // Texts the tabs paint themselves, by the card that holds them, as a reader is told them.
    const std::map<DashboardTab, std::map<QString, QStringList>> painted{
        {DashboardTab::mac,
         {{u"MacBook"_s,
           {u"Память по приложениям"_s, u"Xcode"_s, u"6 процессов"_s, u"ОЗУ 2,1 ГБ"_s,
            u"Приложения"_s, u"Кэш файлов"_s, u"Давление памяти: норма"_s}},
          {u"iCloud и синхронизация"_s,
           {u"Сервер в облако"_s, u"выгружается 214 файлов, 1,3 ГБ"_s}}}},
        {DashboardTab::vpn, {{u"VPN, Европа 1"_s, {u"Нидерланды"_s, u"6 подключений"_s}}}},
        {DashboardTab::servers, {{u"Сервер (демо)"_s, {u"nginx"_s, u"Процессор"_s}}}},
        {DashboardTab::routers,
         {{u"Подключённые устройства"_s,
           {u"Устройство"_s, u"Сигнал"_s, u"MacBook Air"_s, u"Wi-Fi 6, 5 ГГц, .23"_s,
            u"Сигнал -48 дБм"_s, u"Сигнал нет данных"_s, u"был 5 ч назад"_s}}}},
        {DashboardTab::disks,
         {{u"Тома Mac"_s, {u"MacBook"_s, u"182 ГБ свободно"_s, u"Внешний диск"_s}},
          {u"Папки проектов и виртуалок"_s,
           {u"Виртуальные машины"_s, u"64,0 ГБ"_s, u"MacBook, изменена 1 дн назад"_s}}}},
        {DashboardTab::bots, {{u"Бот-календарь"_s, {u"demo-calendar"_s, u"online"_s}}}},
        {DashboardTab::sites,
         {{u"Сайты"_s,
           {u"Сайт"_s, u"Аптайм"_s, u"shop.example.org"_s, u"Ответ 180 мс"_s, u"SSL 40 дн"_s,
            u"Аптайм 95,0%, предупреждение"_s}}}},
        {DashboardTab::mail,
         {{u"Почтовый сервер"_s, {u"mail.example.net"_s, u"SSL 70 дн"_s}},
          {u"Ящики"_s, {u"hello@example.org"_s, u"3,2 ГБ из 10,0 ГБ, 4812 писем"_s}}}},
        {DashboardTab::subs,
         {{u"Подписки и сроки"_s,
           {u"Хостинг"_s, u"990 ₽"_s, u"ежемесячно, карта"_s, u"Домен"_s, u"13 мая"_s,
            u"подсветка, 7 дней до оплаты"_s}}}},
        {DashboardTab::agents,
         {{u"Поток данных"_s, {u"Менеджер В работе"_s, u"Тестировщик Ошибка"_s}},
          {u"Менеджер"_s, {u"Opus, раздаёт задачи и собирает итог"_s}}}},
    };
    struct Expected {
        DashboardTab tab;
        QAccessible::Role role;
        QString name;        // its beginning
        QString description; // its beginning
    };
    const QList<Expected> expected{
        // A bar says the percent its row shows of it, else its share's.
        {DashboardTab::disks, QAccessible::ProgressBar, u"MacBook"_s, u"61%"_s},
        {DashboardTab::mac, QAccessible::ProgressBar, u"11,8 из 16 ГБ"_s, u"73%"_s},
        {DashboardTab::mac, QAccessible::ProgressBar, u"iCloud Drive"_s, {}},
        {DashboardTab::mail, QAccessible::ProgressBar, u"hello@example.org"_s, {}},
        {DashboardTab::agents, QAccessible::ProgressBar, u"Менеджер"_s, u"45%"_s},
        // The Mac card's three tiles, named by their captions as the specs' tiles are.
        {DashboardTab::mac, QAccessible::Grouping, u"Нагрузка ЦП"_s, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Диск свободен"_s, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Питание"_s, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Память"_s, {}},
        // Levels shown by colour alone, in words.
        {DashboardTab::mac, QAccessible::PageTab, u"Серверы"_s, u"предупреждение"_s},
        {DashboardTab::mac, QAccessible::PageTab, u"Роутеры"_s, u"критичная"_s},
        {DashboardTab::servers, QAccessible::ListItem, u"nginx"_s, u"норма"_s},
        {DashboardTab::servers, QAccessible::ProgressBar, u"Подкачка"_s, u"предупреждение"_s},
        {DashboardTab::servers, QAccessible::StaticText, u"оплачен ещё 5"_s, u"предупреждение"_s},
        {DashboardTab::servers, QAccessible::ListItem, u"Лендинги"_s, u"предупреждение"_s},
        // A failed agent's pill, red.
        {DashboardTab::agents, QAccessible::StaticText, u"Ошибка"_s, u"критичная"_s},
        // A payment three days ahead, its due bar red; a row's worst colour is the row's word.
        {DashboardTab::subs, QAccessible::ListItem,
         u"Хостинг, 990 ₽, ежемесячно, карта"_s, u"критичная"_s},
        // The amber uptime in its cell, the row's dot green.
        {DashboardTab::sites, QAccessible::Link,
         u"docs.example.org, Код 200, Ответ 254 мс, Аптайм 95,0%, предупреждение, SSL 58 дн, "
         u"Время ответа за сутки, от 224 до 285 мс"_s,
         u"норма"_s},
        // Rows say each figure after its column's name.
        {DashboardTab::sites, QAccessible::Link, u"shop.example.org, Код 200, Ответ 180 мс"_s, {}},
        {DashboardTab::routers,
         QAccessible::ListItem,
         u"MacBook Air, Wi-Fi 6, 5 ГГц, .23, Сигнал -48 дБм, Скорость 1201 Мбит/с"_s,
         {}},
        {DashboardTab::mac,
         QAccessible::ListItem,
         u"Xcode, 6 процессов, ОЗУ 2,1 ГБ, ЦП 34,2%"_s,
         {}},
        {DashboardTab::mac, QAccessible::ListItem, u"Сервер в облако, успешно"_s, u"норма"_s},
        // Lists are named by their sections' titles, else by their cards.
        {DashboardTab::mac, QAccessible::List, u"Память по приложениям"_s, {}},
        {DashboardTab::mac, QAccessible::List, u"iCloud и синхронизация"_s, {}},
        {DashboardTab::mac, QAccessible::List, u"Бэкапы и копии дисков"_s, {}},
        {DashboardTab::mac, QAccessible::List, u"Подключённые диски"_s, {}},
        {DashboardTab::servers, QAccessible::List, u"Другие серверы"_s, {}},
        {DashboardTab::sites, QAccessible::List, u"Сайты"_s, {}},
        {DashboardTab::bots, QAccessible::List, u"Скрипты по расписанию"_s, {}},
        {DashboardTab::bots, QAccessible::List, u"Бот-календарь"_s, {}},
        {DashboardTab::subs, QAccessible::List, u"Лимиты API и токенов"_s, {}},
    };
    for (DashboardTab tab : allDashboardTabs()) {
        SCOPED_TRACE(toString(tab).toStdString());
        const std::unique_ptr<DashboardView> shown = pinnedTo(s, tab, defaults.get());
        DashboardView& view = *shown;
        settle();
        QWidget* page = view.page();
        ASSERT_NE(page, nullptr);
        const auto nodes = AccessibleTree::read(&view);
        if (const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR"); !dir.isEmpty()) {
            QFile f(dir + u"/reading-"_s + toString(tab) + u".txt"_s);
            if (f.open(QIODevice::WriteOnly))
                f.write(AccessibleTree::dump(nodes).toUtf8());
        }

        const auto texts = kitTexts(page);
        EXPECT_GT(texts.size(), 10);
        for (const auto& [widget, text] : texts) {
            QWidget* holder = cardOf(widget, page);
            EXPECT_TRUE(AccessibleTree::names(holder).contains(text))
                << text.toStdString() << " is not read in "
                << QAccessible::queryAccessibleInterface(holder)
                       ->text(QAccessible::Name)
                       .toStdString();
        }
        for (const auto& [title, shown] : painted.at(tab)) {
            QWidget* c = card(page, title);
            ASSERT_NE(c, nullptr) << "no card " << title.toStdString();
            const QStringList heard = AccessibleTree::names(c);
            for (const QString& text : shown)
                EXPECT_TRUE(heard.contains(text))
                    << text.toStdString() << " in " << title.toStdString() << ":\n"
                    << heard.join(u'\n').toStdString();
        }
        QList<QAccessible::Role> above;
        for (const auto& n : nodes) {
            EXPECT_FALSE(n.actionable && n.name.isEmpty())
                << "an unnamed control, role " << n.role << " in:\n"
                << AccessibleTree::dump(nodes).toStdString();
            // Every bar is named by its row or tile; it offers no value to set, and no action
            // but the focus a row of a list takes.
            if (n.role == QAccessible::ProgressBar) {
                EXPECT_FALSE(n.name.isEmpty()) << "an unnamed bar in:\n"
                                               << AccessibleTree::dump(nodes).toStdString();
                EXPECT_EQ(n.node->valueInterface(), nullptr) << n.name.toStdString();
                QStringList actions = n.node->actionInterface()->actionNames();
                actions.removeAll(QAccessibleActionInterface::setFocusAction());
                EXPECT_TRUE(actions.isEmpty()) << n.name.toStdString();
            }
            EXPECT_FALSE(n.role == QAccessible::List && n.name.isEmpty())
                << "an unnamed list in:\n"
                << AccessibleTree::dump(nodes).toStdString();
            for (QAccessible::Text t :
                 {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                EXPECT_FALSE(symbols().match(n.node->text(t)).hasMatch())
                    << n.node->text(t).toStdString();
            above.resize(n.depth);
            if (n.role == QAccessible::ListItem) {
                EXPECT_FALSE(above.contains(QAccessible::ListItem))
                    << n.name.toStdString() << " is read inside another row";
            }
            above.append(n.role);
        }
        // Named nodes as the table says: a bar says its percent, a tile is named by its
        // caption, a colour's level is the first word of the description.
        for (const Expected& e : expected) {
            if (e.tab != tab)
                continue;
            SCOPED_TRACE(e.name.toStdString());
            const AccessibleTree::Node* found = nullptr;
            for (const auto& n : nodes)
                if (n.role == e.role && n.name.startsWith(e.name) && !found)
                    found = &n;
            EXPECT_NE(found, nullptr) << AccessibleTree::dump(nodes).toStdString();
            if (!found)
                continue;
            if (!e.description.isEmpty()) {
                EXPECT_TRUE(found->node->text(QAccessible::Description).startsWith(e.description))
                    << found->node->text(QAccessible::Description).toStdString();
            }
        }
    }
}

// At the window's smallest size and at a laptop's, only what the window and the views around
// it show says it is showing: a node wholly scrolled out of its card's view, or out of the
// window, is offscreen (the desktop's bus then tells it neither showing nor visible); one that
// shows at all is not.
TEST_F(Reading, OnlyWhatTheWindowShowsSaysItIsShowing)
{
    Store& s = make();
    s.loadDemo();
    settle();
    int outOfView = 0;
    for (QSize size : {QSize(980, 720), QSize(1257, 707)})
        for (DashboardTab tab : allDashboardTabs()) {
            SCOPED_TRACE(toString(tab).toStdString() + " at " + std::to_string(size.width()));
            const std::unique_ptr<DashboardView> view = pinnedTo(s, tab, defaults.get(), size);
            settle();
            const QRect window(view->mapToGlobal(QPoint()), view->size());
            for (const auto& n : AccessibleTree::read(view.get())) {
                // A painted text stands in the widget that paints it.
                QWidget* w = qobject_cast<QWidget*>(n.node->object());
                if (!w && n.node->parent())
                    w = qobject_cast<QWidget*>(n.node->parent()->object());
                ASSERT_NE(w, nullptr) << n.name.toStdString();
                QRect seen = n.node->rect() & window;
                for (QWidget* at = w->parentWidget(); at; at = at->parentWidget())
                    if (auto* area = qobject_cast<QAbstractScrollArea*>(at))
                        seen &= QRect(area->viewport()->mapToGlobal(QPoint()),
                                      area->viewport()->size());
                EXPECT_EQ(bool(n.node->state().offscreen), seen.isEmpty())
                    << n.role << " " << n.name.toStdString();
                if (!n.name.isEmpty() && seen.isEmpty())
                    ++outOfView;
            }
        }
    // The cards of the Mac tab and others scroll at these sizes.
    EXPECT_GT(outOfView, 100);
}

// Every text a component paints is a node of its own where it is painted: inside its widget,
// and apart from the widget's other texts where they are painted apart (the legend's four
// names, an application row's name, count, memory and load).
TEST_F(Reading, EveryTextIsWhereItIsPainted)
{
    Store& s = make();
    s.loadDemo();
    settle();
    for (DashboardTab tab : allDashboardTabs()) {
        SCOPED_TRACE(toString(tab).toStdString());
        const std::unique_ptr<DashboardView> shown = pinnedTo(s, tab, defaults.get());
        DashboardView& view = *shown;
        settle();
        int painted = 0;
        for (const auto& n : AccessibleTree::read(view.page())) {
            // The texts a widget paints are the nodes without a widget of their own.
            const int count = n.node->childCount();
            QList<std::pair<QString, QRect>> texts;
            for (int i = 0; i < count; ++i) {
                QAccessibleInterface* c = n.node->child(i);
                if (!c || c->object() || c->state().invisible)
                    continue;
                texts.append({c->text(QAccessible::Name), c->rect()});
                EXPECT_TRUE(n.node->rect().adjusted(-1, -1, 1, 1).contains(c->rect()))
                    << c->text(QAccessible::Name).toStdString() << " lies outside "
                    << n.name.toStdString();
                EXPECT_FALSE(c->rect().isEmpty()) << c->text(QAccessible::Name).toStdString();
                ++painted;
            }
            for (qsizetype i = 0; i < texts.size(); ++i)
                for (qsizetype j = i + 1; j < texts.size(); ++j)
                    EXPECT_NE(texts[i].second, texts[j].second)
                        << texts[i].first.toStdString() << " and " << texts[j].first.toStdString()
                        << " in " << n.name.toStdString() << " share a place";
        }
        EXPECT_GT(painted, 5);
    }
}

// The open issues as a reader hears them and as Tab walks them: no symbol in what they say,
// and the Tab order round the popover is its painting's, top to bottom and left to right: the
// copy-all button beside the heading, then each row's header and, for the open row, its
// buttons. The popover opens on its first row, so the copy-all button is the stop before it.
TEST_F(Reading, ThePopoverSaysWordsAndTabsAsItIsPainted)
{
    Store& s = make();
    s.loadDemo();
    settle();
    DashboardView::Options options;
    options.pages = dashboardPages(s);
    options.defaults = defaults.get();
    DashboardView view(s, options);
    view.resize(1257, 707);
    view.show();
    settle();
    IssueStatusButton* pill = view.header()->issuePill();
    pill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill, Qt::Key_Return);
    settle();
    ActiveIssuesPopover* popover = pill->popover();
    ASSERT_NE(popover, nullptr);
    const QList<IssueRow*> rows = popover->rows();
    ASSERT_GE(rows.size(), 3);
    ASSERT_EQ(QApplication::focusWidget(), rows[0]->header());
    QTest::keyClick(rows[1]->header(), Qt::Key_Down); // onto the second row, which opens
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(rows[1]->model().open);

    for (const auto& n : AccessibleTree::read(popover->window()))
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description})
            EXPECT_FALSE(symbols().match(n.node->text(t)).hasMatch())
                << n.node->text(t).toStdString();

    QTest::keyClick(rows[1]->header(), Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), rows[0]->header());
    QTest::keyClick(rows[0]->header(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), popover->copyAllButton());
    QList<QWidget*> walked;
    for (QWidget* at = QApplication::focusWidget();
         at && !walked.contains(at) && walked.size() < 40; at = QApplication::focusWidget()) {
        walked << at;
        QTest::keyClick(at, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), popover->copyAllButton()) << "Tab goes round";
    QList<QWidget*> painted = walked;
    const auto place = [](const QWidget* w) { return w->mapToGlobal(QPoint()); };
    std::stable_sort(painted.begin(), painted.end(), [&](const QWidget* a, const QWidget* b) {
        return std::pair(place(a).y(), place(a).x()) < std::pair(place(b).y(), place(b).x());
    });
    EXPECT_EQ(walked, painted);
    EXPECT_TRUE(walked.contains(rows[1]->copyButton()));
    EXPECT_EQ(walked.size(), rows.size() + 1 + rows[1]->focusOrder().size() - 1);
}
