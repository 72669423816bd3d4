#include "Sample.h"
#include "support/OnScreen.h"

#include "ui/GroupedList.h"
#include "ui/ListRow.h"
#include "ui/Meter.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <gtest/gtest.h>

#include <string_view>

using namespace Qt::StringLiterals;

namespace {

ListRow::Model row(const QString& title, bool twoLines = false)
{
    return ListRow::build(Level::ok, title, twoLines ? std::optional(u"вторая строка"_s) : std::nullopt,
                          u"1"_s);
}

} // namespace

// Rows that grow, move, change places or go leave the list as a fresh drawing of it would
// look, hairlines between the rows included.
TEST(Repaint, GroupedListAfterEachChange)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        auto* list = new GroupedList(u"Пусто"_s);
        OnScreen shown(list);
        list->setListRows({{u"a"_s, row(u"a"_s)}, {u"b"_s, row(u"b"_s)}, {u"c"_s, row(u"c"_s)}});
        expectScreenAsFresh(shown, "three rows");
        list->setListRows(
            {{u"a"_s, row(u"a"_s, true)}, {u"b"_s, row(u"b"_s)}, {u"c"_s, row(u"c"_s)}});
        expectScreenAsFresh(shown, "the first row grew");
        list->setListRows(
            {{u"c"_s, row(u"c"_s)}, {u"a"_s, row(u"a"_s, true)}, {u"b"_s, row(u"b"_s)}});
        expectScreenAsFresh(shown, "the last row moved to the top");
        list->setListRows({{u"c"_s, row(u"c"_s)}, {u"b"_s, row(u"b"_s)}});
        expectScreenAsFresh(shown, "a row left");
        list->setListRows({});
        expectScreenAsFresh(shown, "no rows");
    }
}

// A meter's bar moving redraws the bar alone, and leaves the card as a fresh drawing would.
TEST(Repaint, MeterBarSteps)
{
    qputenv("PELORIX_REDUCE_MOTION", "0");
    useLook(AppTheme::graphite);
    auto* meter = new Meter;
    meter->setModel(Meter::build(u"Память"_s, 0.2, u"20%"_s, 0.85));
    OnScreen shown(meter);
    for (const double value : {0.7, 0.95, 0.1}) {
        meter->setModel(Meter::build(u"Память"_s, value, u"%1%"_s.arg(value * 100), 0.85));
        expectScreenAsFresh(shown, "after the animation", 700);
    }
    qputenv("PELORIX_REDUCE_MOTION", "1");
}

// A figure that changes repaints its own place. Wider, narrower, one that makes a long title
// give way and one that gives it back, a new colour, a second line: each leaves the list as a
// fresh drawing of it would look.
TEST(Repaint, RowFiguresInTheirPlace)
{
    const QString longer = u"Процесс с именем подлиннее"_s;
    const QString longest = u"Процесс с очень длинным именем, которое не помещается никогда"_s;
    const struct {
        QString title;
        std::optional<QString> subtitle;
        QString value;
        Level level;
        const char* step;
    } steps[] = {
        {u"a"_s, std::nullopt, u"12 %"_s, Level::ok, "a figure"},
        {u"a"_s, std::nullopt, u"1 %"_s, Level::ok, "narrower"},
        {u"a"_s, std::nullopt, u"123 456 %"_s, Level::ok, "wider"},
        {longer, std::nullopt, u"1 %"_s, Level::ok, "a longer title"},
        {longer, std::nullopt, u"99 999 999 999 %"_s, Level::ok, "the title gives way"},
        {longer, std::nullopt, u"2 %"_s, Level::ok, "the title comes back"},
        {longest, std::nullopt, u"3 %"_s, Level::ok, "a title that never fits"},
        {longest, std::nullopt, u"4 444 %"_s, Level::ok, "its figure grows"},
        {longer, u"вторая строка"_s, u"5 %"_s, Level::warn, "a second line, warn"},
        {longer, u"вторая строка"_s, u"6 %"_s, Level::ok, "ok again"},
        {u"b"_s, u"вторая строка"_s, u"6 %"_s, Level::ok, "a shorter title alone"},
        {u"b"_s, u"третья"_s, u"6 %"_s, Level::ok, "a shorter second line alone"},
        {u"b"_s, u"третья строка, подлиннее"_s, u"6 %"_s, Level::bad, "a longer one, bad"},
        {u"b"_s, u"третья строка, подлиннее"_s, u"6 %"_s, Level::ok, "the level alone"},
        {longest, longest, u"7 %"_s, Level::ok, "both lines cut"},
        {longest, longest, u"77 777 777 %"_s, Level::ok, "cut shorter by a wider figure"},
        {u"b"_s, std::nullopt, u"7 %"_s, Level::ok, "the second line goes"},
    };
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        auto* list = new GroupedList(u"Пусто"_s);
        OnScreen shown(list);
        for (const auto& s : steps) {
            list->setListRows({{u"0"_s, ListRow::build(s.level, s.title, s.subtitle, s.value)},
                               {u"1"_s, row(u"b"_s)}});
            expectScreenAsFresh(shown, s.step);
        }
    }
}

// New texts repaint the text row, or the figure's place beside a label that fits, and a
// moving bar the strip its end moves through; a new level recolours the bar. Small moves
// (under a pixel at once, a pixel or two over a few frames) and moves from and to a fill
// shorter than its rounded end end where a fresh drawing puts the bar, in both looks'
// animations.
TEST(Repaint, MeterTextsAndSmallMoves)
{
    qputenv("PELORIX_REDUCE_MOTION", "0");
    const struct {
        QString label;
        double value;
        QString text;
        const char* step;
    } steps[] = {
        {u"Память"_s, 0.5, u"51%"_s, "a new figure"},
        {u"Подкачка"_s, 0.5, u"51%"_s, "a new label"},
        {u"Подкачка"_s, 0.9, u"90%"_s, "bad, and the bar moves"},
        {u"Подкачка"_s, 0.9004, u"90%"_s, "under a pixel"},
        {u"Подкачка"_s, 0.906, u"90,6%"_s, "a pixel or two"},
        {u"Подкачка"_s, 0.5, u"50%"_s, "ok again"},
        {u"Подкачка"_s, 0.5, u"50,25%"_s, "a wider figure"},
        {u"Подкачка"_s, 0.5, u"5%"_s, "a narrower one"},
        {u"Подкачка в очень долгом названии строки"_s, 0.01, u"1%"_s, "a label that is cut"},
        {u"Подкачка в очень долгом названии строки"_s, 0.02, u"12 345%"_s,
         "cut shorter by a wider figure"},
        {u"Подкачка в очень долгом названии строки"_s, 0.3, u"3%"_s, "and longer again"},
    };
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        auto* meter = new Meter;
        meter->setModel(Meter::build(u"Память"_s, 0.5, u"50%"_s, 0.85));
        OnScreen shown(meter);
        for (const auto& s : steps) {
            meter->setModel(Meter::build(s.label, s.value, s.text, 0.85));
            expectScreenAsFresh(shown, s.step, theme == AppTheme::graphite ? 350 : 750);
        }
    }
    qputenv("PELORIX_REDUCE_MOTION", "1");
}

// A change repaints the parts that changed, each where it was and where it is now, and no more
// of the row: the live lists change a figure or a line of a few rows every few seconds.
TEST(Repaint, RowPartsAlone)
{
    useLook(AppTheme::graphite);
    auto* list = new GroupedList(u"Пусто"_s);
    OnScreen shown(list, {520, 300});
    const auto model = [](Level level, const QString& title, const QString& subtitle,
                          const QString& value) {
        return ListRow::build(level, title, subtitle, value);
    };
    list->setListRows({{u"0"_s, model(Level::ok, u"pelorix"_s, u"56,3 МБ"_s, u"0,3%"_s)}});
    ListRow* row = nullptr; // not a QObject class of its own, so by its type
    for (QWidget* w : list->findChildren<QWidget*>())
        if (auto* r = dynamic_cast<ListRow*>(w))
            row = r;
    ASSERT_TRUE(row);
    OnScreen::settle();
    struct Painted : QObject {
        QRegion area;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                area += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    row->installEventFilter(&painted);
    const QRect whole = row->rect();
    const struct {
        ListRow::Model next;
        int left, right; // the repaint lies within these columns,
        int top, bottom; // and these rows
        const char* step;
    } steps[] = {
        {model(Level::ok, u"pelorix"_s, u"56,4 МБ"_s, u"0,3%"_s), 0, 120, whole.height() / 2 - 3,
         whole.height(), "a second line, its own width"},
        {model(Level::ok, u"pelorix"_s, u"56,4 МБ"_s, u"0,7%"_s), whole.width() - 60,
         whole.width(), 8, whole.height() - 8, "a figure"},
        {model(Level::ok, u"kworker"_s, u"56,4 МБ"_s, u"0,7%"_s), 0, 120, 0,
         whole.height() / 2 + 4, "a title"},
        {model(Level::bad, u"kworker"_s, u"56,4 МБ"_s, u"0,7%"_s), 0, 40, 0, whole.height(),
         "a level, and with it the figure's colour"},
    };
    for (const auto& s : steps) {
        painted.area = {};
        row->setModel(s.next);
        OnScreen::settle();
        const QRect r = painted.area.boundingRect();
        if (std::string_view(s.step).starts_with("a level")) {
            // The dot and the figure, not what lies between them.
            EXPECT_FALSE(
                painted.area.intersects(QRect(140, 0, whole.width() - 230, whole.height())))
                << s.step;
            continue;
        }
        EXPECT_FALSE(painted.area.isEmpty()) << s.step;
        EXPECT_GE(r.left(), s.left) << s.step;
        EXPECT_LE(r.right(), s.right) << s.step;
        EXPECT_GE(r.top(), s.top) << s.step;
        EXPECT_LE(r.bottom(), s.bottom) << s.step;
    }
    expectScreenAsFresh(shown, "after the parts");
}

// Cards side by side, their shadows meeting in the gap: a figure changing in one card, a
// repaint of the gap and one of the other card's edge each leave the shadows as a fresh
// drawing has them. On a white page, where a shadow shows clearly.
TEST(Repaint, ShadowsBesideARepaint)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        auto* pair = new QWidget;
        pair->setAutoFillBackground(true);
        QPalette white = pair->palette();
        white.setColor(QPalette::Window, Qt::white);
        pair->setPalette(white);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(16);
        QList<Meter*> meters;
        QList<Card*> cards;
        for (int i = 0; i < 2; ++i) {
            auto* card = cards.emplace_back(new Card);
            meters << new Meter;
            meters.last()->setModel(Meter::build(u"Память"_s, 0.3, u"30%"_s, 0.85));
            card->body()->addWidget(meters.last());
            row->addWidget(card);
        }
        OnScreen shown(pair, {520, 260});
        meters[0]->setModel(Meter::build(u"Память"_s, 0.3, u"31%"_s, 0.85));
        expectScreenAsFresh(shown, "a figure in the left card");
        const QRect left = cards[0]->geometry(), right = cards[1]->geometry();
        pair->update(QRect(left.right() - 4, left.top() + 30, right.left() - left.right() + 8, 20));
        expectScreenAsFresh(shown, "the gap between them");
        pair->update(QRect(right.left() - 2, right.bottom() - 6, 30, 12));
        expectScreenAsFresh(shown, "the right card's corner");
    }
}
