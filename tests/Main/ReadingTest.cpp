#include "Main/DashboardPages.h"

#include "ViewStoreTest.h"
#include "support/AccessibleTree.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/DashboardView.h"
#include "ui/Label.h"
#include "ui/ListRow.h"
#include "ui/Meter.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QAccessibleValueInterface>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

using Reading = ViewStoreTest;

namespace {

// The dashboard pinned to `tab`, shown at 1257 × 707.
std::unique_ptr<DashboardView> pinnedTo(Store& s, DashboardTab tab, UserDefaults* defaults)
{
    DashboardView::Options options;
    options.pages = dashboardPages(s);
    options.pinnedTab = tab;
    options.defaults = defaults;
    auto view = std::make_unique<DashboardView>(s, options);
    view->resize(1257, 707);
    view->show();
    return view;
}

// The texts the kit's components of `page` show, each with the widget that shows it.
QList<std::pair<QWidget*, QString>> kitTexts(QWidget* page)
{
    QList<std::pair<QWidget*, QString>> texts;
    const auto add = [&](QWidget* w, const QString& t) {
        if (!t.trimmed().isEmpty())
            texts.append({w, t});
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
            add(w, r->model().title), add(w, r->model().subtitle.value_or(QString())),
                add(w, r->model().value);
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
// are named nodes of their card; nothing a reader can act on is without a name.
TEST_F(Reading, EveryTabReadsWhatItsCardsShow)
{
    Store& s = make();
    s.loadDemo();
    settle();
    // Texts the tabs paint themselves, by the card that holds them.
    const std::map<DashboardTab, std::map<QString, QStringList>> painted{
        {DashboardTab::mac,
         {{u"MacBook"_s, {u"Память по приложениям"_s, u"Xcode"_s, u"6 процессов"_s,
                          u"Приложения"_s, u"Кэш файлов"_s, u"Давление памяти: норма"_s}}}},
        {DashboardTab::vpn, {{u"VPN · Европа 1"_s, {u"Нидерланды"_s, u"6 подключений"_s}}}},
        {DashboardTab::servers, {{u"Сервер (демо)"_s, {u"nginx"_s, u"Процессор"_s}}}},
        {DashboardTab::routers,
         {{u"Подключённые устройства"_s,
           {u"Устройство"_s, u"Сигнал"_s, u"MacBook Air"_s, u"Wi-Fi 6 · 5 ГГц · .23"_s,
            u"был 5 ч назад"_s}}}},
        {DashboardTab::disks,
         {{u"Тома Mac"_s, {u"MacBook"_s, u"182 ГБ свободно"_s, u"Внешний диск"_s}},
          {u"Папки проектов и виртуалок"_s,
           {u"Виртуальные машины"_s, u"64,0 ГБ"_s, u"MacBook · изменена 1 дн назад"_s}}}},
        {DashboardTab::bots, {{u"Бот-календарь"_s, {u"demo-calendar"_s, u"online"_s}}}},
        {DashboardTab::sites,
         {{u"Сайты"_s, {u"Сайт"_s, u"Аптайм"_s, u"shop.example.org"_s, u"180 мс"_s, u"40 дн"_s}}}},
        {DashboardTab::mail,
         {{u"Почтовый сервер"_s, {u"mail.example.net"_s, u"SSL 70 дн"_s}},
          {u"Ящики"_s, {u"hello@example.org"_s, u"3,2 ГБ из 10,0 ГБ · 4812 писем"_s}}}},
        {DashboardTab::subs,
         {{u"Подписки и сроки"_s,
           {u"Хостинг"_s, u"990 ₽"_s, u"ежемесячно · карта"_s, u"Домен"_s, u"13 мая"_s}}}},
        {DashboardTab::agents,
         {{u"Поток данных"_s, {u"Менеджер В работе"_s, u"Тестировщик Ошибка"_s}},
          {u"Менеджер"_s, {u"Opus · раздаёт задачи и собирает итог"_s}}}},
    };
    struct Expected {
        DashboardTab tab;
        QAccessible::Role role;
        QString name; // its beginning
        std::optional<double> value;
        QString description; // its beginning
    };
    const QList<Expected> expected{
        // The volume's bar beside «занято 278 из 460 ГБ · 61%».
        {DashboardTab::disks, QAccessible::ProgressBar, u"MacBook"_s, 61, {}},
        {DashboardTab::disks, QAccessible::ProgressBar, u"Виртуальные машины"_s, {}, {}},
        {DashboardTab::mail, QAccessible::ProgressBar, u"hello@example.org"_s, {}, {}},
        {DashboardTab::agents, QAccessible::ProgressBar, u"Менеджер"_s, {}, {}},
        {DashboardTab::mac, QAccessible::ProgressBar, u"iCloud Drive"_s, {}, {}},
        // The stacked memory bar: the used share.
        {DashboardTab::mac, QAccessible::ProgressBar, u"11,8 из 16 ГБ"_s, 11.8 / 16 * 100, {}},
        // The Mac card's three tiles, named by their captions as the specs' tiles are.
        {DashboardTab::mac, QAccessible::Grouping, u"Нагрузка ЦП"_s, {}, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Диск свободен"_s, {}, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Питание"_s, {}, {}},
        {DashboardTab::mac, QAccessible::Grouping, u"Память"_s, {}, {}},
        // Levels shown by colour alone, in words.
        {DashboardTab::mac, QAccessible::PageTab, u"Серверы"_s, {}, u"предупреждение"_s},
        {DashboardTab::mac, QAccessible::PageTab, u"Роутеры"_s, {}, u"критичная"_s},
        {DashboardTab::servers, QAccessible::ListItem, u"nginx"_s, {}, u"норма"_s},
        {DashboardTab::servers, QAccessible::ProgressBar, u"Подкачка"_s, {}, u"предупреждение"_s},
        {DashboardTab::servers, QAccessible::StaticText, u"оплачен ещё 5"_s, {}, u"предупреждение"_s},
        {DashboardTab::servers, QAccessible::ListItem, u"Лендинги"_s, {}, u"предупреждение"_s},
        // A payment three days ahead, its due bar red; a row's worst colour is the row's word.
        {DashboardTab::subs, QAccessible::ListItem, u"Хостинг, 990 ₽"_s, {}, u"критичная"_s},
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
        for (const auto& n : nodes) {
            EXPECT_FALSE(n.actionable && n.name.isEmpty())
                << "an unnamed control, role " << n.role << " in:\n"
                << AccessibleTree::dump(nodes).toStdString();
            // Every bar is named by its row or tile.
            EXPECT_FALSE(n.role == QAccessible::ProgressBar && n.name.isEmpty())
                << "an unnamed bar in:\n" << AccessibleTree::dump(nodes).toStdString();
        }
        // Named nodes as the table says: a bar's value is the percent its text shows, a tile
        // is named by its caption, a colour's level is the first word of the description.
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
            if (e.value) {
                ASSERT_NE(found->node->valueInterface(), nullptr);
                EXPECT_NEAR(found->node->valueInterface()->currentValue().toDouble(), *e.value, 0.5);
            }
            if (!e.description.isEmpty()) {
                EXPECT_TRUE(found->node->text(QAccessible::Description).startsWith(e.description))
                    << found->node->text(QAccessible::Description).toStdString();
            }
        }
    }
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
