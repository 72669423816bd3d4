/*
 * Most of these tests compare the Model that a widget's static build function makes from plain
 * values, so levels, tints and texts are checked without a window. Real widgets are made where
 * sizes, kept identity or pixels matter: they are resized, laid out by running the event loop, or
 * grabbed into an image. Tables of cases hold the edges of each rule, and failures print the
 * case's own values. The last tests go through the shared drawing and icon code, where foreign
 * text must stay on one line and an unknown icon name must give nothing.
 */
#include "Sample.h"

#include "config/DashboardTab.h"
#include "ui/Bar.h"
#include "ui/CardGrid.h"
#include "ui/Chip.h"
#include "ui/Draw.h"
#include "ui/FeedEmpty.h"
#include "ui/GroupedList.h"
#include "ui/Icons.h"
#include "ui/InnerScroll.h"
#include "ui/IssueRow.h"
#include "ui/Label.h"
#include "ui/ListRow.h"
#include "ui/LogLines.h"
#include "ui/Meter.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/ThemeFont.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

TEST(Meter, LevelFollowsTheThresholdUnlessGiven)
{
    struct Case {
        double value;
        std::optional<Level> given;
        Level shown;
        double fraction;
    };
    // Every row is built with the threshold 0.85. The level comes from the raw value and the
    // fraction is then held to 0..1, so 1.4 is bad with a full bar. NaN without a given level ends
    // as ok with fraction 0, which keeps it out of the bar's width.
    const Case cases[] = {
        {0.85, std::nullopt, Level::bad, 0.85},    // at the threshold
        {0.8499, std::nullopt, Level::ok, 0.8499}, // just below: never warn
        {1.4, std::nullopt, Level::bad, 1.0},      // a full bar
        {-0.2, std::nullopt, Level::ok, 0.0},      // an empty bar
        {0.95, Level::ok, Level::ok, 0.95},        // a given level wins
        {0.1, Level::warn, Level::warn, 0.1},      {std::nan(""), std::nullopt, Level::ok, 0.0},
    };
    for (const Case& c : cases) {
        const Meter::Model m = Meter::build(u"Диск"_s, c.value, u"12,3 ГБ"_s, 0.85, c.given);
        EXPECT_EQ(m.level, c.shown) << c.value;
        EXPECT_DOUBLE_EQ(m.fraction, c.fraction) << c.value;
        // Tinting follows the level that is shown, not the value: 0.95 with a given ok stays
        // untinted, 0.1 with a given warn is tinted.
        EXPECT_EQ(m.tinted, c.shown != Level::ok);
        // This 0.85 belongs to the tint and only happens to equal the threshold passed above.
        EXPECT_EQ(m.fill, (c.shown == Level::ok ? Tint{ColorRole::text, 0.85}
                                                : Tint{Palette::levelRole(c.shown)}));
        EXPECT_EQ(m.text, u"12,3 ГБ"_s); // the figure is the caller's, whatever the level
    }
}

TEST(Meter, FigureKeepsItsWidthWhenTheLabelIsLong)
{
    Meter meter;
    meter.setModel(
        Meter::build(u"Очень длинная подпись, которой не хватит места"_s, 0.5, u"512 МБ"_s, 0.85));
    Meter shortOne;
    shortOne.setModel(Meter::build(u"Д"_s, 0.5, u"512 МБ"_s, 0.85));
    // The label may give up width, so the minimum lies below the natural size.
    EXPECT_LT(meter.minimumSizeHint().width(), meter.sizeHint().width());
    // What may not shrink is the figure: even at its minimum the long meter is about as wide as
    // one with a one-letter label and the same figure, give or take 20 pixels.
    EXPECT_GE(meter.minimumSizeHint().width(), shortOne.sizeHint().width() - 20);
}

TEST(CardGrid, ColumnCount)
{
    struct Case {
        int columns;
        bool wide;
        qsizetype items;
        int shown;
    };
    // When wide, the count is the asked columns held to the number of items: 4 columns for 3 items
    // give 3. When narrow, it is half the asked columns rounded down: 5 gives 2 and 3 gives 1.
    // Either way it is at least 1, which covers 0 items and 0 columns.
    const Case cases[] = {
        {3, true, 5, 3},  {3, false, 5, 1}, {4, true, 3, 3},  {4, false, 9, 2}, {4, true, 0, 1},
        {1, false, 4, 1}, {0, true, 4, 1},  {2, false, 2, 1}, {5, false, 8, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardGrid::columnCount(c.columns, c.wide, c.items), c.shown)
            << c.columns << " " << c.wide << " " << c.items;
}

TEST(CardGrid, KeepsCellsByIdentity)
{
    CardGrid grid(3, ViewEnv{true, false});
    grid.setCells(
        {u"a"_s, u"b"_s}, [](qsizetype) { return new QWidget; }, [](QWidget*, qsizetype) {});
    // The address is kept to tell a reused cell from a new one, since the factory makes a plain
    // QWidget each time it is called.
    QWidget* a = grid.cells()[0];
    EXPECT_EQ(grid.shownColumns(), 2);
    grid.setCells(
        {u"c"_s, u"a"_s, u"d"_s, u"e"_s}, [](qsizetype) { return new QWidget; },
        [](QWidget*, qsizetype) {});
    // "a" moved from index 0 to 1 and must still be the same widget, so cells are matched by id
    // and not by position.
    EXPECT_EQ(grid.cells()[1], a);
    // Four cells now, held to the three columns asked for; before, two cells gave only two
    // columns.
    EXPECT_EQ(grid.shownColumns(), 3);
    grid.setWide(false);
    EXPECT_EQ(grid.shownColumns(), 1);
}

TEST(ListRow, ValueWeightAndColourFollowTheLevel)
{
    const ListRow::Model ok = ListRow::build(Level::ok, u"nginx"_s, std::nullopt, u"↻ 3"_s);
    // An ok value stays quiet, in the secondary colour and normal weight. Warn and bad take the
    // colour of their own role.
    EXPECT_EQ(ok.valueTint, Tint{ColorRole::secondary});
    EXPECT_FALSE(ok.valueBold);
    EXPECT_FALSE(ok.subtitle.has_value());
    const ListRow::Model warn = ListRow::build(Level::warn, u"node-2"_s, u"ЦП 91%"_s, u"12 мс"_s);
    EXPECT_EQ(warn.valueTint, Tint{ColorRole::warn});
    EXPECT_TRUE(warn.valueBold);
    EXPECT_EQ(warn.subtitle, u"ЦП 91%"_s);
    EXPECT_EQ(ListRow::build(Level::bad, u"bot"_s, std::nullopt, u"failed"_s).valueTint,
              Tint{ColorRole::bad});

    // Without a subtitle the row is still 40 high, the title centred in it.
    ListRow row;
    row.setModel(ok);
    EXPECT_EQ(row.sizeHint().height(), 40);
    ListRow two;
    two.setModel(warn);
    // With a subtitle 40 is only the lower bound, as two lines of text may need more.
    EXPECT_GE(two.sizeHint().height(), 40);
}

TEST(GroupedList, SeparatorsOnlyBetweenRowsAndTheEmptyText)
{
    GroupedList list(u"Серверов нет"_s);
    // The empty text is not counted as a row, so an empty list really has none.
    list.setListRows({});
    EXPECT_TRUE(list.rows().isEmpty());
    list.setListRows({{u"a"_s, ListRow::build(Level::ok, u"a"_s, {}, {})},
                      {u"b"_s, ListRow::build(Level::ok, u"b"_s, {}, {})},
                      {u"c"_s, ListRow::build(Level::bad, u"c"_s, {}, {})}});
    ASSERT_EQ(list.rows().size(), 3);
    // Row "b" is remembered at index 1; after the next call it is the only id left and must turn
    // up at index 0 as the same widget.
    QWidget* b = list.rows()[1];
    list.setListRows({{u"b"_s, ListRow::build(Level::warn, u"b"_s, {}, u"1"_s)}});
    ASSERT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows()[0], b); // kept, updated in place
    EXPECT_EQ(static_cast<ListRow*>(b)->model().level, Level::warn);

    // One row: no hairline anywhere; three rows: two.
    useLook(AppTheme::classic);
    // Counts the pixel rows in the middle column that are lighter than the tile by more than 6.
    // Text there would be counted too, so titles and values must stay clear of the centre. A line
    // two pixels thick would count twice.
    auto hairlines = [&](GroupedList& l) {
        const QImage image = render(l, {300, l.sizeHint().height()});
        int lines = 0;
        // The first and last pixel rows are left out, so the tile's own edge is not taken for a
        // separator.
        for (int y = 1; y < image.height() - 1; ++y) {
            // pixelColor takes device pixels, so the middle of the 300 points is scaled by the
            // ratio; y already runs over device rows.
            const QColor c = image.pixelColor(150 * int(image.devicePixelRatio()), y);
            if (c.lightness() > Palette::tileFill().lightness() + 6)
                ++lines;
        }
        return lines;
    };
    EXPECT_EQ(hairlines(list), 0);
    // Empty titles leave nothing but separators to be found in the scanned column.
    GroupedList three(u""_s);
    three.setListRows({{u"a"_s, ListRow::build(Level::ok, u""_s, {}, {})},
                       {u"b"_s, ListRow::build(Level::ok, u""_s, {}, {})},
                       {u"c"_s, ListRow::build(Level::ok, u""_s, {}, {})}});
    EXPECT_EQ(hairlines(three), 2);
}

TEST(StatTile, TextsAndLevel)
{
    const StatTile::Model m =
        StatTile::build(u"Диск свободен"_s, u"15 ГБ"_s, u"из 494 ГБ"_s, Level::bad);
    EXPECT_EQ(m.title, u"Диск свободен"_s);
    EXPECT_EQ(m.value, u"15 ГБ"_s);
    EXPECT_EQ(m.sub, u"из 494 ГБ"_s);
    EXPECT_EQ(m.valueTint, Tint{ColorRole::bad});
    EXPECT_FALSE(m.icon.has_value());
    // An ok tile shows its value in the full text colour, unlike ListRow, where an ok value is
    // secondary.
    EXPECT_EQ(StatTile::build(u"t"_s, u"v"_s, u"s"_s, Level::ok, u"clock"_s).valueTint,
              Tint{ColorRole::text});
}

TEST(SmallViews, ChipPillAndBarColours)
{
    // Without a role the first tint is secondary and the other two are the text colour at 0.08 and
    // 0.14. With a role all three come from that role, at the same strengths.
    EXPECT_EQ(
        Chip::colours(std::nullopt),
        (Chip::Colours{{ColorRole::secondary}, {ColorRole::text, 0.08}, {ColorRole::text, 0.14}}));
    EXPECT_EQ(Chip::colours(ColorRole::bad),
              (Chip::Colours{{ColorRole::bad}, {ColorRole::bad, 0.08}, {ColorRole::bad, 0.14}}));

    // The last argument matters for an ok level: false gives a muted dot on a faint fill of 0.04,
    // true gives the text colour and 0.1.
    const StatusPill::Model quiet = StatusPill::build(u"ждёт"_s, Level::ok, false);
    EXPECT_EQ(quiet.dot, Tint{ColorRole::muted});
    EXPECT_EQ(quiet.textTint, Tint{ColorRole::secondary});
    EXPECT_EQ(quiet.fill, (Tint{ColorRole::text, 0.04}));
    const StatusPill::Model lit = StatusPill::build(u"слушает"_s, Level::ok, true);
    EXPECT_EQ(lit.dot, Tint{ColorRole::text});
    EXPECT_EQ(lit.fill, (Tint{ColorRole::text, 0.1}));
    // A warn level brings its own colour and a fill of 0.14 even though the flag is false.
    const StatusPill::Model warn = StatusPill::build(u"медленно"_s, Level::warn, false);
    EXPECT_EQ(warn.textTint, Tint{ColorRole::warn});
    EXPECT_EQ(warn.fill, (Tint{ColorRole::warn, 0.14}));

    EXPECT_EQ(Bar::fill(Level::ok), (Tint{ColorRole::text, 0.8}));
    EXPECT_EQ(Bar::fill(Level::bad), Tint{ColorRole::bad});
    EXPECT_DOUBLE_EQ(Bar::fraction(0.5), 0.5);
    // Out of range values are held to the ends: -1 gives 0 and 3 gives 1.
    EXPECT_DOUBLE_EQ(Bar::fraction(-1), 0);
    EXPECT_DOUBLE_EQ(Bar::fraction(3), 1);
}

TEST(LogLines, FirstLinesTimesAndColours)
{
    EXPECT_TRUE(LogLines::build({}, 8).rows.isEmpty());
    EXPECT_EQ(LogLines::build({}, 8).empty, u"журнал пуст"_s);

    // The 30 seconds show that the time is cut to the minute and not rounded: 9:05:30 reads as
    // 09:05.
    const QDateTime nine(QDate(2026, 5, 3), QTime(9, 5, 30), Qt::LocalTime);
    QList<LogLine> lines;
    for (int i = 0; i < 12; ++i)
        lines << LogLine{nine.addSecs(60 * i), u"строка %1"_s.arg(i),
                         i == 1   ? 1
                         : i == 2 ? 2
                         : i == 3 ? 5
                                  : 0};
    const LogLines::Model m = LogLines::build(lines, 8);
    ASSERT_EQ(m.rows.size(), 8);
    EXPECT_EQ(m.rows[0].time, u"09:05"_s);
    EXPECT_EQ(m.rows[7].text, u"строка 7"_s);
    EXPECT_EQ(m.rows[0].tint, Tint{ColorRole::secondary});
    EXPECT_EQ(m.rows[1].tint, Tint{ColorRole::warn});
    EXPECT_EQ(m.rows[2].tint, Tint{ColorRole::bad});
    EXPECT_EQ(m.rows[3].tint, Tint{ColorRole::secondary}); // level 5 reads as normal
    EXPECT_EQ(m.rows[4].id, lines[4].id());
    // A limit above the number of lines adds no padding, and a limit of 0 gives no rows.
    EXPECT_EQ(LogLines::build(lines.mid(0, 3), 8).rows.size(), 3);
    EXPECT_TRUE(LogLines::build(lines, 0).rows.isEmpty());
}

TEST(FeedEmpty, NamesTheFeedFile)
{
    EXPECT_EQ(FeedEmpty::headline(u"агенты и их задачи"_s), u"Нет данных: агенты и их задачи"_s);
    EXPECT_EQ(
        FeedEmpty::source(u"agents"_s),
        u"Источник подключается лентой feeds/agents.json в папке настроек — формат в docs/tabs.md."_s);
}

// In a column narrower than its text's natural width the notice grows by the lines it wraps
// onto, beside a filler that takes the rest of the column, and no line is cut.
TEST(FeedEmpty, TakesTheHeightOfItsWrappedLines)
{
    for (int width : {300, 340, 420, 900}) {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* notice = new FeedEmpty(u"сессии IMAP / SMTP"_s, u"mail_sessions"_s);
        auto* filler = new QWidget;
        // The filler wants all the height it can get, so the notice keeps its lines only if the
        // layout asks it for its height at the given width.
        filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        layout->addWidget(notice);
        layout->addWidget(filler, 1);
        column.resize(width, 600);
        column.show();
        QCoreApplication::processEvents();
        // Without a height for width QWidget answers -1, and the next check would then hold for
        // any height.
        ASSERT_TRUE(notice->hasHeightForWidth());
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << width;
        // The upper bound shows the other side: the notice takes its lines and leaves the rest of
        // the 600 to the filler.
        EXPECT_LT(notice->height(), 200) << width;
        for (auto* label : notice->findChildren<Label*>())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
    }
}

// A list's empty text, a VPS read's failure, wraps the same way inside a scroll view narrower
// than its natural width: the list grows by the lines, live and in pictures.
TEST(GroupedList, TheEmptyTextTakesTheHeightOfItsWrappedLines)
{
    const QString text = u"Сервер не сообщил о роутерах · SSH: SSH не ответил"_s;
    for (const bool snapshot : {false, true})
        for (int width : {200, 346, 351, 420, 900}) {
            QWidget column;
            auto* layout = new QVBoxLayout(&column);
            auto* list = new GroupedList(text);
            layout->addWidget(new InnerScroll(ViewEnv{false, snapshot}, list), 1);
            column.resize(width, 400);
            column.show();
            // Laying out can post further layout requests, so the queue is run three times before
            // heights are read.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            EXPECT_GE(list->height(), list->heightForWidth(list->width())) << width;
            EXPECT_LT(list->height(), 200) << width;
            for (const QWidget* w : list->findChildren<QWidget*>()) {
                if (const auto* label = dynamic_cast<const Label*>(w)) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
                }
            }
        }
}

// A wrapped label given less height than its lines take ends on the last line that fits, cut
// with "…", and shows its whole text when hovered; given the height, it is whole.
TEST(Label, AWrappedLabelShortOfItsLinesEndsCut)
{
    const QString text = u"Сервер не сообщил о роутерах · SSH: SSH не ответил"_s;
    Label label(text, ThemeFont::system(13));
    label.setWrap(true);
    // Rounded up to whole pixels. Three more pixels leave room for one line but not for a second.
    const int line = int(std::ceil(QFontMetricsF(label.font()).height()));
    label.resize(200, line + 3);
    // grab makes the label paint at its new size without being shown; the cuts are read only after
    // that.
    label.grab();
    const QList<Draw::Cut> cuts = Draw::cuts(&label);
    ASSERT_EQ(cuts.size(), 1);
    // The cut keeps the whole text, not the shortened one on screen.
    EXPECT_EQ(cuts[0].text, text);
    label.resize(200, label.heightForWidth(200));
    label.grab();
    EXPECT_TRUE(Draw::cuts(&label).isEmpty());
}

TEST(Icons, EveryNameTheViewsUseDrawsSomething)
{
    // The tabs' icons are added to the listed names, so a tab whose icon has no file fails here.
    QStringList used = Icons::names();
    for (DashboardTab tab : allDashboardTabs())
        used << icon(tab);
    for (const QString& name : used) {
        ASSERT_FALSE(Icons::file(name).isEmpty()) << name.toStdString();
        const QImage image = Icons::pixmap(name, 16, Qt::white, 1).toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        int covered = 0;
        // Counts the pixels that are more than half opaque. Eight of the 256 are enough to tell a
        // symbol from an empty picture.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GE(covered, 8) << name.toStdString();
        // One colour, whatever the file holds.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha() == 0 ||
                      image.pixelColor(image.width() / 2, image.height() / 2).red() > 200,
                  true)
            << name.toStdString();
    }
    EXPECT_TRUE(Icons::file(u"no.such.symbol"_s).isEmpty());
    EXPECT_TRUE(Icons::pixmap(u"no.such.symbol"_s, 16, Qt::white, 1).isNull());
}

// Text from outside draws as what it is: a right-to-left override (U+202E) before
// "gro.elpmaxe" does not turn it into "example.org", and a line break or a zero-width mark is
// a blank.
TEST(TextPaths, OutsideTextDrawsAsTheOneLineItIs)
{
    const QFont font = ThemeFont::system(13);
    const auto label = [&](const QString& text, bool wrap) {
        Label l(text, font);
        l.setWrap(wrap);
        l.resize(240, 60);
        return l.grab().toImage();
    };
    // Paints with Draw::text straight onto an image, so the same rule is checked without a Label
    // in between.
    const auto drawn = [&](const QString& text) {
        QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        Draw::text(p, QRectF(0, 0, 240, 30), text, font, Qt::white);
        return image;
    };
    const struct {
        QString raw, clean;
    } cases[] = {
        {u"\u202egro.elpmaxe"_s, u" gro.elpmaxe"_s},
        {u"a.test\nсайт b.test"_s, u"a.test сайт b.test"_s},
        {u"pay\u200Bpal\u2028.com"_s, u"pay pal .com"_s},
    };
    for (const auto& c : cases) {
        for (const bool wrap : {false, true})
            EXPECT_EQ(label(c.raw, wrap), label(c.clean, wrap)) << c.clean.toStdString() << wrap;
        EXPECT_EQ(drawn(c.raw), drawn(c.clean)) << c.clean.toStdString();
        // Measuring has to treat the text as drawing does, or a layout would reserve the wrong
        // width.
        EXPECT_EQ(Draw::width(c.raw, font), Draw::width(c.clean, font)) << c.clean.toStdString();
    }
    // The counterpart to the equalities above, which blank pictures would also meet: different
    // texts must give different pictures.
    EXPECT_NE(label(u"\u202egro.elpmaxe"_s, false), label(u"example.org"_s, false));
    EXPECT_NE(drawn(u"\u202egro.elpmaxe"_s), drawn(u"example.org"_s));

    // An issue row's line and facts, which it lays out itself.
    const IssueRow::Model row = IssueRow::build(
        {u"site.x"_s, u"сайт \u202egro.elpmaxe"_s, Level::bad, {u"узел: a\nb"_s}}, true, false);
    // Two blanks in a row, the text's own space and the one in place of the override: blanks are
    // not merged.
    EXPECT_EQ(row.text, u"сайт  gro.elpmaxe"_s);
    EXPECT_EQ(row.facts, QList<QString>{u"узел: a b"_s});
}
