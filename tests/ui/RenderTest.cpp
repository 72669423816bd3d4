/*
 * Builds two pages of the kit's widgets from fixed sample texts and figures, and paints each in
 * the graphite and the classic look. The page structs fill themselves in their constructors and
 * keep pointers through which the tests reach single parts. In each pass the look is set first,
 * then a page is built and rendered, and its picture is handed to keep. One width and a few pixel
 * colours are asserted; the rest of the content can be judged only in the kept pictures.
 */
#include "Sample.h"

#include "ui/Bar.h"
#include "ui/Buttons.h"
#include "ui/CardTitle.h"
#include "ui/Chip.h"
#include "ui/FeedEmpty.h"
#include "ui/GroupedList.h"
#include "ui/InnerScroll.h"
#include "ui/Label.h"
#include "ui/LogLines.h"
#include "ui/Meter.h"
#include "ui/Sparkline.h"
#include "ui/SplitColumns.h"
#include "ui/StatTile.h"
#include "ui/StatusPill.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"
#include "ui/TileRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A page of the kit's parts, the way the tab pages will put them together.
struct SamplePage {
    ThemePageBackground page;
    // These point into the widget tree under page, which owns the parts through its layouts and
    // deletes them with itself, so they hold only as long as the struct does.
    Card* left = nullptr;
    Card* right = nullptr;
    ThemedButton* primary = nullptr;

    SamplePage()
    {
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);

        auto* tiles = new TileRow;
        const StatTile::Model models[] = {
            StatTile::build(u"Узлы в сети"_s, u"3 из 4"_s, u"TCP 443 с Mac"_s, Level::ok,
                            u"dot.radiowaves.left.and.right"_s),
            StatTile::build(u"Средний пинг"_s, u"42 мс"_s, u"худший 80 мс"_s, Level::ok,
                            u"timer"_s),
            StatTile::build(u"Подключения"_s, u"128"_s, u"активных клиентов"_s, Level::ok,
                            u"person.2"_s),
            StatTile::build(u"Ближайший SSL"_s, u"5 дн"_s, u"mail.example.org"_s, Level::warn,
                            u"lock"_s),
        };
        for (const StatTile::Model& m : models) {
            auto* tile = new StatTile;
            tile->setModel(m);
            tiles->addTile(tile);
        }
        column->addWidget(tiles);

        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        column->addLayout(row, 1);

        left = new Card(true, 22);
        left->body()->addWidget(
            new CardTitle(u"server.rack"_s, u"vps-fra-1"_s, u"203.0.113.7 · 42 с назад"_s));
        // The first two leave the level to build, with 0.234 under the 0.85 passed along and 0.91
        // over it. The last two pass a level of their own.
        const Meter::Model meters[] = {
            Meter::build(u"Процессор"_s, 0.234, u"23,4% · 4 ядра"_s, 0.85),
            Meter::build(u"Память"_s, 0.91, u"7,3 из 8,0 ГБ"_s, 0.85),
            Meter::build(u"Подкачка"_s, 0.62, u"1,2 из 2,0 ГБ"_s, 0.85, Level::warn),
            Meter::build(u"Диск"_s, 0.45, u"свободно 44,1 из 80,0 ГБ"_s, 0.85, Level::ok),
        };
        for (const Meter::Model& m : meters) {
            auto* meter = new Meter;
            meter->setModel(m);
            left->body()->addWidget(meter);
        }
        auto* sparks = new QHBoxLayout;
        sparks->setSpacing(18);
        auto* cpu = new Sparkline;
        cpu->setModel(
            {u"ЦП за сутки"_s, {12.4, 18, 22, 15, 31, 44, 38, 26, 30, 57.6, 41, 23}, 10, u"%"_s});
        // A series of one value has no line to draw and no range to print: SparkPath stays empty
        // and rangeText gives nullopt. The twelve values beside it have both, with 12.4 and 57.6
        // rounded to 12–58%.
        auto* mem = new Sparkline;
        mem->setModel({u"Память за сутки"_s, {71}, 10, u"%"_s});
        sparks->addWidget(cpu, 1);
        sparks->addWidget(mem, 1);
        // The two charts had no parent while sparks stood alone; adding it to the body takes them
        // into the card's widget tree.
        left->body()->addLayout(sparks);
        left->body()->addSpacing(14);
        auto* logins =
            new Label(u"Чужих входов по SSH за час: 3 · в бане: 12 · работает 12 дн 4 ч"_s,
                      ThemeFont::system(12), {ColorRole::muted});
        logins->setWrap(true);
        left->body()->addWidget(logins);
        left->body()->addSpacing(14);
        auto* services = new GroupedList(u"Сервисов нет"_s);
        // The string before each row is its key, apart from the title shown. A nullopt subtitle
        // gives a row of one line, so the list mixes heights: the pg row has a second line and an
        // empty figure.
        services->setListRows({
            {u"nginx"_s, ListRow::build(Level::ok, u"nginx.service"_s, std::nullopt, u"↻ 2"_s)},
            {u"pg"_s,
             ListRow::build(Level::ok, u"postgresql.service"_s, u"5432 · 14 соединений"_s, u""_s)},
            {u"bot"_s,
             ListRow::build(Level::bad, u"telegram-bot.service"_s, std::nullopt, u"failed"_s)},
        });
        left->body()->addWidget(services);
        // Spare height goes into the stretch instead of between the parts, which keeps them
        // together at the top. The fill sampled 8 pixels above the card's bottom edge needs that
        // spot bare.
        left->body()->addStretch();
        row->addWidget(left, 1);

        right = new Card(true, 22);
        right->body()->addWidget(new CardTitle(u"terminal"_s, u"Журнал бота"_s, u"8 строк"_s));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        chips->addWidget(new Chip(u"VLESS"_s));
        chips->addWidget(new Chip(u"WireGuard"_s));
        chips->addWidget(new Chip(u"просрочено"_s, ColorRole::bad));
        for (const StatusPill::Model& m :
             {StatusPill::build(u"интернет есть"_s, Level::ok, true),
              StatusPill::build(u"ждёт"_s, Level::ok, false),
              StatusPill::build(u"медленно"_s, Level::warn, true),
              StatusPill::build(u"нет интернета"_s, Level::bad, true)}) {
            auto* pill = new StatusPill;
            pill->setModel(m);
            chips->addWidget(pill);
        }
        chips->addStretch();
        right->body()->addLayout(chips);
        right->body()->addSpacing(14);
        auto* bar = new Bar(4);
        bar->set(0.62, Level::ok);
        right->body()->addWidget(bar);
        right->body()->addSpacing(14);
        auto* log = new LogLines;
        const QDateTime at(QDate(2026, 3, 14), QTime(9, 5));
        // Five entries against a limit of 4, to have one too many. The times count from a fixed
        // 9:05, so the last is 9:21 in every run, and the tags in the fourth message would show in
        // the picture if the text were read as markup.
        log->setModel(
            LogLines::build({{at, u"Бот запущен, версия 2.4.1"_s, 0},
                             {at.addSecs(60), u"Получено обновление 8812"_s, 0},
                             {at.addSecs(420), u"Telegram ответил 429, повтор через 3 с"_s, 1},
                             {at.addSecs(900), u"Соединение с базой потеряно: <b>timeout</b>"_s, 2},
                             {at.addSecs(960), u"Лишняя строка за пределом"_s, 0}},
                            4));
        right->body()->addWidget(log);
        right->body()->addSpacing(14);
        right->body()->addWidget(new FeedEmpty(u"агенты и их задачи"_s, u"agents"_s));
        right->body()->addSpacing(14);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        primary = new ThemedButton(ThemedButton::Kind::prominentPrimary, u"Обновить"_s);
        auto* secondary =
            new ThemedButton(ThemedButton::Kind::secondary, u"Скопировать для Claude"_s);
        secondary->setSymbol(u"doc.on.doc"_s);
        secondary->setFont(ThemeFont::system(12, QFont::DemiBold));
        buttons->addWidget(primary);
        buttons->addWidget(secondary);
        buttons->addStretch();
        buttons->addWidget(new DemoTag);
        right->body()->addLayout(buttons);
        right->body()->addStretch();
        // Both cards have stretch 1, so they share the row evenly as far as their minimum widths
        // allow: 1100 less the margins is 1060, less the spacing 1044, or 522 each.
        row->addWidget(right, 1);
    }
};

// Two columns, the right one a list longer than its card, so it scrolls with the thin thumb.
struct SplitPage {
    ThemePageBackground page;
    SplitColumns* split = nullptr;

    explicit SplitPage(const ViewEnv& env)
    {
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        auto* left = new Card(false, 22);
        left->body()->addWidget(new CardTitle(u"building.columns"_s, u"Хостинги"_s, u"2"_s));
        left->body()->addWidget(new FeedEmpty(u"аккаунты хостинга"_s, u"hostings"_s));
        auto* right = new Card(true, 22);
        right->body()->addWidget(
            new CardTitle(u"square.stack.3d.up"_s, u"Другие серверы"_s, u"ЦП · ОЗУ · диск"_s));
        auto* list = new GroupedList(u"Серверов нет"_s);
        QList<std::pair<QString, ListRow::Model>> rows;
        for (int i = 1; i <= 14; ++i) {
            const Level level = i == 3 ? Level::bad : i == 7 ? Level::warn : Level::ok;
            // Row 3 reads 18% and has words in place of a time; row 7 reads 42% and 41 ms, from 20
            // + 7 × 3. Only %1 is filled in, as a percent sign with no digit after it is plain
            // text to arg.
            rows.append({QString::number(i),
                         ListRow::build(level, u"node-%1"_s.arg(i),
                                        u"ЦП %1%  ОЗУ 41%  диск 63%"_s.arg(i * 6),
                                        i == 3 ? u"нет ответа"_s : u"%1 мс"_s.arg(20 + i * 3))});
        }
        list->setListRows(rows);
        auto* minis = new QHBoxLayout;
        auto* mini = new MiniSpark;
        mini->setModel({{120, 180, 160, 210, 190, 240, 230}, 50});
        auto* waiting = new MiniSpark;
        waiting->setModel({{140}, 50});
        minis->addWidget(mini);
        minis->addWidget(waiting);
        right->body()->addLayout(minis);
        right->body()->addSpacing(12);
        right->body()->addWidget(new InnerScroll(env, list), 1);
        split = new SplitColumns(0.42, left, right, env);
        column->addWidget(split);
    }
};

} // namespace

TEST(Render, SplitPageScrollsInBothLooks)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        SplitPage live(ViewEnv{});
        keep(render(live.page, {1000, 520}), u"split-"_s + toString(theme));
        // The same content with both flags of the environment set, kept under its own name so that
        // it does not overwrite the live picture.
        SplitPage snapshot(ViewEnv{true, true});
        keep(render(snapshot.page, {1000, 520}), u"split-snapshot-"_s + toString(theme));
        // The page's 1000 less two margins of 20 leaves the split 960. The gap of 16 comes off
        // first, and 0.42 of the remaining 944 is 396.48, cut to 396. This can be read only after
        // render, which runs the layout.
        EXPECT_EQ(live.split->left()->geometry().width(), SplitColumns::leftWidth(0.42, 960));
    }
}

TEST(Render, SampleCardInBothLooks)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        SamplePage sample;
        const QImage image = render(sample.page, {1100, 700});
        keep(image, u"sample-"_s + toString(theme));
        const double dpr = image.devicePixelRatio();
        auto at = [&](QWidget* w, QPoint p) {
            // Takes a point in w's own coordinates to the page's and then to image pixels, since
            // pixelColor knows nothing of the device pixel ratio: at a ratio of 2, page point (6,
            // 20) is read at (12, 40).
            return image.pixelColor(w->mapTo(&sample.page, p) * dpr);
        };

        // The card's own fill, away from its content: below the last row.
        const QColor fill = at(sample.left, {sample.left->width() / 2, sample.left->height() - 8});
        // The bound holds for each channel by itself: the classic fill may have 15 to 17 in all
        // three, while the graphite red may lie between 19 and 27.
        if (theme == AppTheme::classic)
            EXPECT_LE(distance(fill, QColor(0x101010)), 1);
        else // between the top and bottom of the raised gradient
            EXPECT_LE(distance(fill, QColor(0x17191F)), 4);

        // The hairline on the left edge, lighter than the fill beside it.
        const QColor edge = at(sample.left, {0, sample.left->height() / 2});
        const QColor inside = at(sample.left, {3, sample.left->height() / 2});
        // Lightness runs from 0 to 255 and a plain "lighter" could be met by rounding alone.
        // Beside a classic fill of 0x101010, whose lightness is 16, the edge has to reach 23.
        EXPECT_GT(edge.lightness(), inside.lightness() + 6) << toString(theme).toStdString();

        // The accent of the prominent button, near its left end.
        const QColor accent = at(sample.primary, {6, sample.primary->height() / 2});
        // Both looks share these loose bounds, which ask for a red accent and not for an exact
        // shade. A grey of 120 would pass the first check and fail the second.
        EXPECT_GT(accent.red(), 110) << toString(theme).toStdString();
        EXPECT_LT(accent.green(), 60);
    }
}
