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

#include <QAccessibleValueInterface>
#include <QHBoxLayout>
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
        role(QAccessible::Chart) + u" ЦП за сутки, 6–22%"_s,
        role(QAccessible::Chart) + u" Память за сутки, история копится"_s,
        role(QAccessible::List) + u' ',
        u"  "_s + role(QAccessible::ListItem) + u" nginx, веб, активен"_s,
        u"    "_s + role(QAccessible::StaticText) + u" nginx"_s,
        u"    "_s + role(QAccessible::StaticText) + u" веб"_s,
        u"    "_s + role(QAccessible::StaticText) + u" активен"_s,
        u"  "_s + role(QAccessible::ListItem) + u" ssh, упал"_s,
        u"    "_s + role(QAccessible::StaticText) + u" ssh"_s,
        u"    "_s + role(QAccessible::StaticText) + u" упал"_s,
        role(QAccessible::StaticText) + u" Max"_s,
        role(QAccessible::StaticText) + u" online"_s,
        role(QAccessible::List) + u' ',
        u"  "_s + role(QAccessible::StaticText) + u" 11:50 отправлено"_s,
    };
    EXPECT_EQ(lines(&card), expected) << lines(&card).join(u'\n').toStdString();

    // The meter offers its share as a value, its figure as the value's text.
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(meter);
    ASSERT_NE(m->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(m->valueInterface()->currentValue().toDouble(), 40);
    EXPECT_DOUBLE_EQ(m->valueInterface()->maximumValue().toDouble(), 100);
    EXPECT_EQ(m->text(QAccessible::Value), u"3,2 из 8,0 ГБ"_s);
    auto* bar = new Bar(4);
    bar->set(0.25, Level::warn);
    card.body()->addWidget(bar);
    bar->show();
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(bar);
    EXPECT_EQ(b->role(), QAccessible::ProgressBar);
    ASSERT_NE(b->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(b->valueInterface()->currentValue().toDouble(), 25);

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
