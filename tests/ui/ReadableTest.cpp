#include "support/AccessibleTree.h"
#include "ui/Bar.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/GroupedList.h"
#include "ui/Label.h"
#include "ui/ListRow.h"
#include "ui/LogLines.h"
#include "ui/Meter.h"
#include "ui/Sparkline.h"
#include "ui/StatTile.h"
#include "ui/StatusDot.h"
#include "ui/StatusPill.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One line per node below `root` (the root itself left out): role and name, indented by depth.
QStringList lines(QWidget* root)
{
    QStringList out;
    const auto nodes = AccessibleTree::read(root);
    for (qsizetype i = 1; i < nodes.size(); ++i)
        out.append(QString((nodes[i].depth - 1) * 2, u' ') + QString::number(nodes[i].role, 16) +
                   u' ' + nodes[i].name);
    return out;
}

QString role(QAccessible::Role r)
{
    return QString::number(r, 16);
}

// The painted symbols a reader must never be told.
const QRegularExpression& symbols()
{
    static const QRegularExpression drawn(uR"([·•∙⋅→←↻–—≥≤]|\S {2,}\S)"_s);
    return drawn;
}

// A row that paints cells of a table: each figure under its column, the second in a warning's
// colour and the third in the row's own.
class Cells : public QWidget, public Readable {
public:
    Reading reading() const override
    {
        Reading r{QAccessible::ListItem,
                  u"docs.example.org"_s,
                  {{u"docs.example.org"_s, QRectF(0, 0, 100, 20)},
                   {u"200"_s, QRectF(100, 0, 40, 20), u"Код"_s},
                   {u"95,0%"_s, QRectF(140, 0, 50, 20), u"Аптайм"_s, Level::warn},
                   {u"—"_s, QRectF(190, 0, 40, 20), u"SSL"_s, Level::bad}}};
        r.level = Level::bad;
        return r;
    }
    QSize sizeHint() const override { return {240, 20}; }
};

// A row of its own around a row of the kit, as a row with its progress under it is.
class Wrapped : public QWidget, public Readable {
public:
    Wrapped() : inner(new ListRow)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(inner);
        inner->setModel(
            ListRow::build(Level::warn, u"iCloud Drive"_s, u"выгружается · 1,3 ГБ"_s, u"сейчас"_s));
    }
    Reading reading() const override { return {QAccessible::ListItem, inner->model().title}; }
    ListRow* inner;
};

} // namespace

// Each component reads as it paints: its role and name, then its texts as named nodes in reading
// order (a list's row named by all its texts); what has no words (dots, plates, empty labels)
// stays out.
TEST(Readable, TheKitsComponentsReadWhatTheyPaint)
{
    Card card;
    card.body()->addWidget(new CardTitle(u"server.rack"_s, u"Сервер"_s, u"5 мин назад"_s));
    auto* row = new QHBoxLayout;
    row->addWidget(new StatusDot(Level::bad));
    row->addWidget(new Label({}, ThemeFont::system(12)));
    auto* label = new Label(u"Процессы"_s, ThemeFont::system(12));
    row->addWidget(label);
    card.body()->addLayout(row);
    auto* tile = new StatTile;
    tile->setModel(StatTile::build(u"В месяц"_s, u"1 488 ₽ + $20"_s, u"4 ежемесячных"_s, Level::ok));
    card.body()->addWidget(tile);
    auto* meter = new Meter;
    meter->setModel(Meter::build(u"Память"_s, 0.4, u"3,2 из 8,0 ГБ"_s, 0.85));
    card.body()->addWidget(meter);
    auto* spark = new Sparkline;
    spark->setModel({u"ЦП за сутки"_s, {6, 22, 14}, 10, u"%"_s});
    card.body()->addWidget(spark);
    auto* young = new Sparkline;
    young->setModel({u"Память за сутки"_s, {40}, 10, u"%"_s});
    card.body()->addWidget(young);
    auto* list = new GroupedList(u"нет служб"_s);
    list->setListRows({{u"nginx"_s, ListRow::build(Level::ok, u"nginx"_s, u"веб"_s, u"активен"_s)},
                       {u"ssh"_s, ListRow::build(Level::bad, u"ssh"_s, std::nullopt, u"упал"_s)}});
    card.body()->addWidget(list);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new Chip(u"Max"_s));
    auto* pill = new StatusPill;
    pill->setModel(StatusPill::build(u"online"_s, Level::ok, true));
    chips->addWidget(pill);
    card.body()->addLayout(chips);
    auto* log = new LogLines;
    log->setModel({{{u"1"_s, u"11:50"_s, u"отправлено"_s, {}}}, u"журнал пуст"_s});
    card.body()->addWidget(log);
    card.resize(400, 800);
    card.show();

    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&card);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Сервер"_s);
    const QStringList expected{
        role(QAccessible::Heading) + u" Сервер"_s,
        u"  "_s + role(QAccessible::StaticText) + u" 5 мин назад"_s,
        role(QAccessible::StaticText) + u" Процессы"_s,
        role(QAccessible::Grouping) + u" В месяц"_s,
        u"  "_s + role(QAccessible::StaticText) + u" 1 488 ₽ + $20"_s,
        u"  "_s + role(QAccessible::StaticText) + u" 4 ежемесячных"_s,
        role(QAccessible::ProgressBar) + u" Память"_s,
        u"  "_s + role(QAccessible::StaticText) + u" 3,2 из 8,0 ГБ"_s,
        u"  "_s + role(QAccessible::StaticText) + u" Память"_s,
        role(QAccessible::Chart) + u" ЦП за сутки, от 6 до 22%"_s,
        role(QAccessible::Chart) + u" Память за сутки, история копится"_s,
        // A list is named by its card's heading where no section's stands before it.
        role(QAccessible::List) + u" Сервер"_s,
        u"  "_s + role(QAccessible::ListItem) + u" nginx, веб, активен"_s,
        u"    "_s + role(QAccessible::StaticText) + u" nginx"_s,
        u"    "_s + role(QAccessible::StaticText) + u" веб"_s,
        u"    "_s + role(QAccessible::StaticText) + u" активен"_s,
        u"  "_s + role(QAccessible::ListItem) + u" ssh, упал"_s,
        u"    "_s + role(QAccessible::StaticText) + u" ssh"_s,
        u"    "_s + role(QAccessible::StaticText) + u" упал"_s,
        role(QAccessible::StaticText) + u" Max"_s,
        role(QAccessible::StaticText) + u" online"_s,
        role(QAccessible::List) + u" Сервер"_s,
        u"  "_s + role(QAccessible::StaticText) + u" 11:50 отправлено"_s,
    };
    EXPECT_EQ(lines(&card), expected) << lines(&card).join(u'\n').toStdString();

    // A meter says its share in percent after its level, then its figure; as a bar does. A
    // reader can change neither: they offer no value to set, and so no action (the desktop's
    // bus offers Increase and Decrease on every value).
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(meter);
    EXPECT_EQ(m->text(QAccessible::Description), u"40%, 3,2 из 8,0 ГБ"_s);
    EXPECT_EQ(m->text(QAccessible::Value), u"3,2 из 8,0 ГБ"_s);
    auto* bar = new Bar(4);
    bar->set(0.25, Level::warn);
    card.body()->addWidget(bar);
    bar->show();
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(bar);
    EXPECT_EQ(b->role(), QAccessible::ProgressBar);
    EXPECT_EQ(b->text(QAccessible::Description), u"предупреждение, 25%"_s);
    for (QAccessibleInterface* readOnly : {m, b}) {
        EXPECT_EQ(readOnly->valueInterface(), nullptr);
        ASSERT_NE(readOnly->actionInterface(), nullptr);
        EXPECT_TRUE(readOnly->actionInterface()->actionNames().isEmpty());
    }

    // A text that changes is read anew; one that empties leaves the tree, and the list that
    // lost its rows reads its empty text alone.
    label->setText(u"Службы"_s);
    list->setListRows({});
    const QStringList after = lines(&card);
    EXPECT_TRUE(after.contains(role(QAccessible::StaticText) + u" Службы"_s));
    EXPECT_TRUE(AccessibleTree::names(list).contains(u"нет служб"_s))
        << after.join(u'\n').toStdString();
    EXPECT_FALSE(after.contains(u"  "_s + role(QAccessible::ListItem) + u" nginx"_s));
}

// A card is named by its own title, not by the title of a card inside it, and without one it is
// a box a reader passes by; a label marked as the heading names a card that has no CardTitle.
TEST(Readable, CardsAreNamedByTheirOwnHeading)
{
    Card outer;
    auto* inner = new Card;
    inner->body()->addWidget(new CardTitle({}, u"Внутри"_s, {}));
    outer.body()->addWidget(inner);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&outer)->role(), QAccessible::Client);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(inner)->text(QAccessible::Name), u"Внутри"_s);

    Card bot;
    auto* name = new Label(u"Бот-календарь"_s, ThemeFont::display(15));
    name->setHeading(true);
    bot.body()->addWidget(new Label(u"demo-calendar"_s, ThemeFont::system(11)));
    bot.body()->addWidget(name);
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&bot);
    EXPECT_EQ(i->role(), QAccessible::Grouping);
    EXPECT_EQ(i->text(QAccessible::Name), u"Бот-календарь"_s);
}

// What the picture draws as symbols a reader is told in words and commas, once and for all: a
// text said again stays as it was.
TEST(Readable, SymbolsAreSaidInWords)
{
    const std::pair<QString, QString> cases[] = {
        {u"VPN · Европа 1"_s, u"VPN, Европа 1"_s},
        {u"Wi-Fi 6 · 5 ГГц · .23"_s, u"Wi-Fi 6, 5 ГГц, .23"_s}, // a hyphen in a word stays
        {u"Сервер → облако"_s, u"Сервер в облако"_s},
        {u"07:00 голосовое → текст, 38 с"_s, u"07:00 голосовое в текст, 38 с"_s},
        {u"Пинг за сутки, 52–64 мс"_s, u"Пинг за сутки, от 52 до 64 мс"_s},
        {u"151–210"_s, u"от 151 до 210"_s},
        {u"1,5 — 2,5 ГБ"_s, u"от 1,5 до 2,5 ГБ"_s},
        {u"—"_s, u"нет данных"_s},
        {u"кабель · .10, —, 1000 Мбит/с"_s, u"кабель, .10, нет данных, 1000 Мбит/с"_s},
        {u"подсветка — 7 дней до оплаты"_s, u"подсветка, 7 дней до оплаты"_s},
        {u"Москва–Казань"_s, u"Москва, Казань"_s},
        {u"↻ 1"_s, u"1 перезапуск"_s},
        {u"↻ 3"_s, u"3 перезапуска"_s},
        {u"↻ 12"_s, u"12 перезапусков"_s},
        {u"≥90% · через 2 ч"_s, u"не меньше 90%, через 2 ч"_s},
        {u"ЦП 4%  ОЗУ 41%  диск 38%"_s, u"ЦП 4%, ОЗУ 41%, диск 38%"_s},
        {u"• первое"_s, u"первое"_s},
        // Words, signs and punctuation of the language stay.
        {u"-48 дБм"_s, u"-48 дБм"_s},
        {u"1 488 ₽ + $20"_s, u"1 488 ₽ + $20"_s},
        {u"Сервер (демо)"_s, u"Сервер (демо)"_s},
        {u"3,2 из 8,0 ГБ"_s, u"3,2 из 8,0 ГБ"_s},
        {u"/Volumes/Demo"_s, u"/Volumes/Demo"_s},
        {u"Проверяю…"_s, u"Проверяю…"_s},
        {u"SSH: код выхода 255"_s, u"SSH: код выхода 255"_s},
        {QString(), QString()},
    };
    for (const auto& [shown, said] : cases) {
        EXPECT_EQ(Readable::spoken(shown), said) << shown.toStdString();
        EXPECT_EQ(Readable::spoken(said), said) << said.toStdString();
        EXPECT_FALSE(symbols().match(said).hasMatch()) << said.toStdString();
    }
}

// A row reads every figure after its column's name, and a colour's level after its figure
// where the row's own level does not say it; a row of its own around a row of the kit is one
// row, the level inside it its word.
TEST(Readable, RowsSayTheirColumnsAndColoursOnce)
{
    Card card;
    card.body()->addWidget(new CardTitle({}, u"Сайты"_s, {}));
    auto* list = new GroupedList;
    list->setRows(
        {u"docs"_s, u"sync"_s},
        [](qsizetype i) -> QWidget* {
            return i == 0 ? static_cast<QWidget*>(new Cells) : new Wrapped;
        },
        [](QWidget*, qsizetype) {});
    card.body()->addWidget(list);
    auto* apps = new GroupedList;
    ListRow::Model app = ListRow::build(Level::ok, u"Xcode"_s, u"2,1 ГБ"_s, u"34,2%"_s);
    app.subtitleColumn = u"ОЗУ"_s;
    app.valueColumn = u"ЦП"_s;
    apps->setListRows({{u"Xcode"_s, app}});
    card.body()->addWidget(apps);
    card.resize(400, 400);
    card.show();

    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(list->rows()[0]);
    EXPECT_EQ(cells->text(QAccessible::Name).toStdString(),
              "docs.example.org, Код 200, Аптайм 95,0%, предупреждение, SSL нет данных");
    EXPECT_EQ(cells->text(QAccessible::Description).toStdString(), "критичная");
    EXPECT_EQ(cells->child(2)->text(QAccessible::Name).toStdString(),
              "Аптайм 95,0%, предупреждение");
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(apps->rows()[0]);
    EXPECT_EQ(application->text(QAccessible::Name).toStdString(), "Xcode, ОЗУ 2,1 ГБ, ЦП 34,2%");

    QAccessibleInterface* wrapped = QAccessible::queryAccessibleInterface(list->rows()[1]);
    EXPECT_EQ(wrapped->role(), QAccessible::ListItem);
    EXPECT_EQ(wrapped->text(QAccessible::Name).toStdString(),
              "iCloud Drive, выгружается, 1,3 ГБ, сейчас");
    EXPECT_EQ(wrapped->text(QAccessible::Description).toStdString(), "предупреждение");
    QList<QAccessible::Role> above;
    for (const auto& n : AccessibleTree::read(&card)) {
        above.resize(n.depth);
        if (n.role == QAccessible::ListItem) {
            EXPECT_FALSE(above.contains(QAccessible::ListItem))
                << n.name.toStdString() << " is read twice";
        }
        above.append(n.role);
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            EXPECT_FALSE(symbols().match(n.node->text(t)).hasMatch())
                << n.node->text(t).toStdString();
    }
}

// A list is named by its section's title, the last heading before it in its card, else by its
// card; one whose title is painted in a header row is named by it.
TEST(Readable, ListsAreNamedByTheirSections)
{
    Card card;
    card.body()->addWidget(new CardTitle({}, u"iCloud · синхронизация"_s, {}));
    const auto listOf = [](const QString& row) {
        auto* list = new GroupedList;
        list->setListRows({{row, ListRow::build(Level::ok, row, std::nullopt, {})}});
        return list;
    };
    GroupedList* first = listOf(u"iCloud Drive"_s);
    card.body()->addWidget(first);
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->addWidget(new CardTitle({}, u"Бэкапы и копии дисков"_s, {}));
    GroupedList* second = listOf(u"Time Machine"_s);
    column->addWidget(second);
    card.body()->addWidget(section);
    GroupedList* third = listOf(u"Xcode"_s);
    Readable::nameList(third, u"Память по приложениям"_s);
    card.body()->addWidget(third);
    auto* log = new LogLines;
    log->setModel({{{u"1"_s, u"11:50"_s, u"отправлено"_s, {ColorRole::warn}}}, {}});
    card.body()->addWidget(log);
    card.resize(400, 600);
    card.show();
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(first).toStdString(), "iCloud, синхронизация");
    EXPECT_EQ(name(second).toStdString(), "Бэкапы и копии дисков");
    EXPECT_EQ(name(third).toStdString(), "Память по приложениям");
    EXPECT_EQ(name(log).toStdString(), "Бэкапы и копии дисков");
    // A line in a warning's colour says its level.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(log)->child(0);
    EXPECT_EQ(line->text(QAccessible::Name).toStdString(), "11:50 отправлено, предупреждение");
}

// Only what the window and the views around it show say they are showing: a text scrolled out
// of its view, and one beyond the window's edge, are offscreen, with the texts they paint; the
// desktop's bus then tells neither visible nor showing.
TEST(Readable, WhatIsOutOfViewIsNotShowing)
{
    QWidget window;
    window.resize(300, 200);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 150);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QList<ListRow*> rows;
    for (int i = 0; i < 12; ++i) {
        rows << new ListRow;
        rows.last()->setModel(
            ListRow::build(Level::ok, u"строка "_s + QString::number(i), std::nullopt, u"1"_s));
        column->addWidget(rows.last());
    }
    area->setWidget(content);
    area->setWidgetResizable(true);
    auto* beyond = new Label(u"за краем"_s, ThemeFont::system(12));
    beyond->setParent(&window);
    beyond->setGeometry(310, 10, 80, 20);
    auto* below = new Label(u"под видом"_s, ThemeFont::system(12));
    below->setParent(&window);
    below->setGeometry(10, 160, 80, 20);
    window.show();
    const auto offscreen = [](QWidget* w) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        const bool own = i->state().offscreen;
        // The texts it paints itself, the nodes without a widget of their own.
        for (int c = 0; c < i->childCount(); ++c)
            if (!i->child(c)->object()) {
                EXPECT_EQ(bool(i->child(c)->state().offscreen), own)
                    << i->child(c)->text(QAccessible::Name).toStdString();
            }
        return own;
    };
    EXPECT_FALSE(offscreen(rows.first()));
    EXPECT_TRUE(offscreen(rows.last()));
    EXPECT_TRUE(offscreen(beyond));
    EXPECT_FALSE(offscreen(below));
    EXPECT_FALSE(offscreen(content)) << "a box that shows in part is showing";
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_TRUE(offscreen(rows.first()));
    EXPECT_FALSE(offscreen(rows.last()));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(rows.last())->state().invisible);
}
