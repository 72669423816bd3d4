// The tray icon's label and the panel: the texts as tables, the rows of a demonstration Store
// by their object names, and the pictures in both looks.
#include "Sample.h"

#include "common/Formatters.h"
#include "store/StoreFixture.h"
#include "support/AccessibleTree.h"
#include "support/TestBus.h"
#include "support/TestSupport.h"
#include "support/TestXvfb.h"
#include "ui/Label.h"
#include "ui/MenuBarLabel.h"
#include "ui/MenuBarPanel.h"
#include "ui/Surfaces.h"
#include "ui/SwitchToggle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Held in 64 bits because the sums below, such as 16 GiB, do not fit in 32.
constexpr quint64 GiB = quint64(1) << 30;

// A fixed moment, so ages and reset times do not depend on when the tests run.
QDateTime noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
}

// Makes one window of a limit. The used share is a fraction where 1.0 is all of it, nullopt means
// there is no figure, and atLeast marks the share as a lower bound.
LimitWindow window(const QString& label, std::optional<double> used, bool atLeast = false,
                   std::optional<QDateTime> resetsAt = std::nullopt)
{
    LimitWindow w;
    w.label = label;
    w.used = used;
    w.atLeast = atLeast;
    w.resetsAt = resetsAt;
    return w;
}

// Keeps a picture for the eye, besides PELORIX_RENDER_DIR.
void shoot(const QImage& image, const QString& name)
{
    keep(image, name);
    const QString dir = u"/tmp/pelorix-shots"_s;
    // Saving an image does not create folders, so the folder is made first.
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + u".png"_s);
}

// The panel as the picture mode draws it: its own size, two pixels a point.
QImage sharp(QWidget& widget)
{
    // The widget may not have been shown yet, so it is sized to its hint and its layout run by
    // hand; otherwise the children would still have their old geometry.
    widget.resize(widget.sizeHint());
    if (widget.layout())
        widget.layout()->activate();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in points on twice the pixels: a widget of 300 by 400
    // fills an image of 600 by 800.
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Only DrawChildren is passed, without the window background, so whatever the widget does not
    // paint itself stays transparent.
    widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(MenuBarTexts, CountTextTakesTheRussianPlural)
{
    // 1, 21 and 101 take the singular, 3 and 22 the second form, 5 the third. 11, 12 and 111 take
    // the third form in spite of their last digit, so the last two digits decide. Zero has a text
    // of its own.
    const std::pair<qsizetype, const char*> cases[] = {
        {0, "Всё в порядке"}, {1, "1 проблема"},   {3, "3 проблемы"},    {5, "5 проблем"},
        {11, "11 проблем"},   {12, "12 проблем"},  {21, "21 проблема"},  {22, "22 проблемы"},
        {111, "111 проблем"}, {101, "101 проблема"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(MenuBarPanel::countText(n), QString::fromUtf8(text)) << n;
}

TEST(MenuBarTexts, DataAgeTurnsToMinutesAfter59SecondsAndWarnsFrom181)
{
    // Seconds are cut and not rounded, so 59.9 reads as 59, and a time in the future reads as 0.
    // The colour goes by seconds and not by the shown minutes: 180 and 181 both read "3 мин", but
    // only 181 warns.
    const struct {
        double seconds;
        const char* text;
        ColorRole role;
    } cases[] = {
        {0, "обновлено 0 с назад", ColorRole::muted},
        {-5, "обновлено 0 с назад", ColorRole::muted},
        {59, "обновлено 59 с назад", ColorRole::muted},
        {59.9, "обновлено 59 с назад", ColorRole::muted},
        {60, "обновлено 1 мин назад", ColorRole::muted},
        {180, "обновлено 3 мин назад", ColorRole::muted},
        {181, "обновлено 3 мин назад", ColorRole::warn},
        {3600, "обновлено 60 мин назад", ColorRole::warn},
    };
    for (const auto& c : cases) {
        // The offset goes in as milliseconds, so that 59.9 seconds arrives as 59900 and the part
        // below a second is really tested.
        const auto line = MenuBarPanel::ageLine(noon(), noon().addMSecs(qint64(c.seconds * 1000)));
        EXPECT_EQ(line.text, QString::fromUtf8(c.text)) << c.seconds;
        EXPECT_EQ(line.tint.role, c.role) << c.seconds;
    }
}

TEST(MenuBarTexts, LimitMeterShowsTheMostUsedWindow)
{
    const QDateTime now = noon();
    // A label of nullopt means that no meter is expected. The percentage is rounded for the text
    // alone: 0.849 reads "85%" and is still ok, and 0.125 reads "13%". A lower bound of 0.5 gets
    // the "≥" sign; one of 1.2 reads "120%" without it, while the bar stops at 1.0.
    const struct {
        AILimit limit;
        std::optional<QString> label;
        QString text;
        double fraction;
        Level level;
    } cases[] = {
        // Antigravity names the window alone; the fuller one wins.
        {{u"Antigravity"_s, {}, {window(u"Gemini Pro"_s, 0.4), window(u"Claude Opus"_s, 1.0)}},
         u"Claude Opus"_s, u"100%"_s, 1.0, Level::bad},
        // A tie keeps the earlier window; others are named with the service.
        {{u"Codex"_s, {}, {window(u"5 ч"_s, 0.2), window(u"Неделя"_s, 0.2)}},
         u"Codex: 5 ч"_s, u"20%"_s, 0.2, Level::ok},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 0.5, true)}}, u"Claude: Сессия"_s, u"≥50%"_s, 0.5,
         Level::ok},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 1.2, true)}}, u"Claude: Сессия"_s, u"120%"_s, 1.0,
         Level::bad},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 0.994)}}, u"Claude: Сессия"_s, u"99%"_s, 0.994,
         Level::bad},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 0.125)}}, u"Claude: Сессия"_s, u"13%"_s, 0.125,
         Level::ok},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 0.849)}}, u"Claude: Сессия"_s, u"85%"_s, 0.849,
         Level::ok},
        {{u"Claude"_s, {}, {window(u"Сессия"_s, 0.3, false, now.addSecs(2 * 3600 + 5 * 60))}},
         u"Claude: Сессия"_s, u"30% · через 2 ч 5 мин"_s, 0.3, Level::ok},
        // No figure at all: no meter.
        {{u"Codex"_s, {}, {window(u"5 ч"_s, std::nullopt)}}, std::nullopt, {}, 0, Level::ok},
        {{u"Codex"_s, {}, {}}, std::nullopt, {}, 0, Level::ok},
    };
    for (const auto& c : cases) {
        const std::optional<MeterDrawing> meter = MenuBarPanel::limitMeter(c.limit, now);
        // Stops the test when a meter is present or absent against the table, so the dereferences
        // below hold.
        ASSERT_EQ(meter.has_value(), c.label.has_value()) << c.limit.name.toStdString();
        if (!meter)
            continue;
        EXPECT_EQ(meter->label, *c.label);
        EXPECT_EQ(meter->text, c.text);
        EXPECT_DOUBLE_EQ(meter->fraction, c.fraction);
        EXPECT_EQ(meter->level, c.level) << c.text.toStdString();
    }
}

TEST(MenuBarTexts, MacMemoryNamesThePressureAndLevelsByIt)
{
    // The level goes by the free percentage, with edges at 30 and 15: 30 and above is ok, 15 to 29
    // warns, 14 and below is bad.
    const struct {
        int freePercent;
        const char* label;
        Level level;
    } cases[] = {
        {100, "Память Mac: норма", Level::ok},      {30, "Память Mac: норма", Level::ok},
        {29, "Память Mac: повышенное", Level::warn}, {15, "Память Mac: повышенное", Level::warn},
        {14, "Память Mac: высокое", Level::bad},     {0, "Память Mac: высокое", Level::bad},
    };
    for (const auto& c : cases) {
        MemoryInfo memory;
        // Used memory is app, wired and compressed together: 0.5 + 0.25 + 0.25 = 1 GiB of 4, so
        // the fraction is 0.25. Counting the 2 GiB of cache would give 0.75. The fraction stays
        // the same in every case, which shows that it does not set the level.
        memory.total = 4 * GiB;
        memory.app = GiB / 2;
        memory.wired = GiB / 4;
        memory.compressed = GiB / 4;
        memory.cached = 2 * GiB; // the file cache is not counted
        memory.freePercent = c.freePercent;
        const MeterDrawing meter = MenuBarPanel::macMeter(memory);
        EXPECT_EQ(meter.label, QString::fromUtf8(c.label));
        EXPECT_EQ(meter.level, c.level) << c.freePercent;
        EXPECT_DOUBLE_EQ(meter.fraction, 0.25);
        EXPECT_EQ(meter.text, u"1,0 из 4,0 ГБ"_s);
    }
    // One decimal with a comma, and the unit is written once, after the total.
    EXPECT_EQ(MenuBarPanel::memoryText(quint64(12.3 * GiB), 16 * GiB), u"12,3 из 16,0 ГБ"_s);
}

TEST(MenuBarTexts, VPSMemoryTurnsBadAt85PercentAndSurvivesAZeroTotal)
{
    EXPECT_EQ(MenuBarPanel::vpsMeter(GiB, 2 * GiB).level, Level::ok);
    // 17 of 20 GiB is exactly 0.85, and the edge belongs to bad. One byte less is still ok, so the
    // level is taken from the exact share and not from the rounded text.
    EXPECT_EQ(MenuBarPanel::vpsMeter(17 * GiB, 20 * GiB).level, Level::bad);
    EXPECT_EQ(MenuBarPanel::vpsMeter(17 * GiB - 1, 20 * GiB).level, Level::ok);
    // With a total of 0 the division has no result, so the meter must come out empty at 0 and not
    // as NaN.
    const MeterDrawing zero = MenuBarPanel::vpsMeter(0, 0);
    EXPECT_EQ(zero.label, u"VPS: память"_s);
    EXPECT_EQ(zero.fraction, 0);
    EXPECT_EQ(zero.text, u"0,0 из 0,0 ГБ"_s);
}

TEST(MenuBarTexts, StationHintFollowsTheState)
{
    using State = StationMicControl::State;
    // A detail replaces the standard hint only when the Station is broken; the idle case carries
    // one that must not show. States without a hint of their own, such as error, share the text
    // about turning on by itself.
    const struct {
        State state;
        const char* detail;
        const char* hint;
    } cases[] = {
        {State::streaming, "", "сейчас слушает"},
        {State::lingering, "", "дослушивает 30 с — нажми снова, подхватит сразу"},
        {State::broken, "", "Станция сбоит — нужна перезагрузка"},
        {State::broken, "нет ответа по ssh", "нет ответа по ssh"},
        {State::rebooting, "", "перезагружается — около минуты"},
        {State::noDriver, "", "включится, когда приложение включит микрофон"},
        {State::idle, "что-то", "включится, когда приложение включит микрофон"},
        {State::error, "", "включится, когда приложение включит микрофон"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarPanel::stationHint(c.state, QString::fromUtf8(c.detail)),
                  QString::fromUtf8(c.hint));
}

TEST(MenuBarTexts, LabelShowsSymbolsAndFigures)
{
    using State = StationMicControl::State;
    // App, wired and compressed add up to 10.3 + 1 + 1 = 12.3 GiB, the figure in the label. The 3
    // GiB of cache are left out, as in the panel's meter.
    MacSnapshot mac;
    mac.memory.app = quint64(10.3 * GiB);
    mac.memory.wired = GiB;
    mac.memory.compressed = GiB;
    mac.memory.cached = 3 * GiB;
    const AILimit claude{u"Claude"_s};

    // Lingering sets neither microphone flag. Issues change only the status symbol and add nothing
    // to the tooltip. Its second line joins the figures that exist with " · " and is missing when
    // there are none.
    const struct {
        State mic;
        std::optional<AILimit> exhausted;
        bool issues;
        std::optional<MacSnapshot> mac;
        MenuBarLabelModel model;
        const char* tip;
    } cases[] = {
        {State::idle, std::nullopt, false, std::nullopt,
         {false, false, std::nullopt, u"gauge.with.dots.needle.50percent"_s, std::nullopt},
         "Pelorix"},
        {State::streaming, claude, true, mac,
         {true, false, u"Claude 100%"_s, u"exclamationmark.triangle"_s, u"12,3 ГБ"_s},
         "Pelorix\nClaude 100% · 12,3 ГБ"},
        {State::broken, std::nullopt, false, mac,
         {false, true, std::nullopt, u"gauge.with.dots.needle.50percent"_s, u"12,3 ГБ"_s},
         "Pelorix\n12,3 ГБ"},
        {State::lingering, claude, false, std::nullopt,
         {false, false, u"Claude 100%"_s, u"gauge.with.dots.needle.50percent"_s, std::nullopt},
         "Pelorix\nClaude 100%"},
    };
    for (const auto& c : cases) {
        const MenuBarLabelModel model = MenuBarLabel::build(c.mic, c.exhausted, c.issues, c.mac);
        EXPECT_EQ(model, c.model) << c.tip;
        EXPECT_EQ(MenuBarLabel::toolTip(model), QString::fromUtf8(c.tip));
    }
}

TEST(MenuBarTexts, IconCarriesItsBadgesInTheBadColour)
{
    useLook(AppTheme::graphite);
    // Counts the pixels in the area that are nearly opaque and close to the bad colour. The
    // tolerance of 40 takes in slightly blended edges.
    const auto redIn = [](const QImage& image, QRect area) {
        int red = 0;
        // QRect's bottom and right are the last row and column inside it, hence the <= in both
        // loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && distance(c, Palette::bad()) < 40)
                    ++red;
            }
        return red;
    };
    MenuBarLabelModel plain{false, false, std::nullopt, u"gauge.with.dots.needle.50percent"_s, {}};
    MenuBarLabelModel both = plain;
    both.micBroken = true;
    both.exhausted = u"Claude 100%"_s;
    const int side = 44;
    // The two lower quarters of the icon, 22 by 22 pixels each, where the badges are looked for.
    const QRect bottomLeft(0, side / 2, side / 2, side / 2),
        bottomRight(side / 2, side / 2, side / 2, side / 2);
    const QImage quiet = MenuBarLabel::draw(plain, side);
    const QImage loud = MenuBarLabel::draw(both, side);
    // The whole plain icon is scanned, so any red found in the other one comes from its badges.
    EXPECT_EQ(redIn(quiet, quiet.rect()), 0);
    EXPECT_GT(redIn(loud, bottomLeft), 20);
    EXPECT_GT(redIn(loud, bottomRight), 20);
    // The status symbol is there in both, light on a clear ground.
    EXPECT_GT(quiet.pixelColor(side / 2, side / 6).alpha(), 0);
    EXPECT_EQ(quiet.pixelColor(0, 0).alpha(), 0);

    // The four states at the panel's usual 22 pixels, four times enlarged, on a dark and on a
    // light panel.
    MenuBarLabelModel streaming = plain;
    streaming.statusSymbol = u"exclamationmark.triangle"_s;
    streaming.micStreaming = true;
    // Copied from the streaming model, so it keeps the warning triangle and differs in the
    // microphone and the quota.
    MenuBarLabelModel quota = streaming;
    quota.micStreaming = false;
    quota.exhausted = u"Claude 100%"_s;
    const MenuBarLabelModel models[] = {plain, streaming, quota, both};
    // A cell holds the larger icon enlarged with a margin of 8 on each side: 44 * 4 + 16 = 192
    // pixels, so the strip is 768 square.
    const int zoom = 4, cell = 44 * zoom + 16;
    QImage strip(cell * 4, cell * 4, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in a block of its own, so it has finished with the strip before the
        // picture is saved.
        QPainter p(&strip);
        for (int row = 0; row < 4; ++row) {
            // Rows alternate between icons of 22 and 44 pixels; the first two rows are on the dark
            // ground, the last two on the light one.
            const int tray = row % 2 ? 44 : 22;
            p.fillRect(QRect(0, row * cell, strip.width(), cell),
                       row < 2 ? QColor(0x24, 0x24, 0x28) : QColor(0xE8, 0xE8, 0xE8));
            for (int i = 0; i < 4; ++i)
                p.drawImage(QPoint(i * cell + 8, row * cell + 8),
                            MenuBarLabel::draw(models[i], tray)
                                .scaled(tray * zoom, tray * zoom));
        }
    }
    shoot(strip, u"tray-icons"_s);
}

// Builds panels over a Store that the fixture owns. configured() puts a new Store in place of the
// one held before, so a reference or a panel from an earlier call must not be used after it. The
// helpers run settle() before they return, and the rows are then found by object name, which makes
// those names part of what the tests rely on.
class MenuBarPanelTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Read once, on the first panel.
        QCoreApplication::setApplicationVersion(u"0.1"_s);
    }
    // The panel on the Store's own clock.
    std::unique_ptr<MenuBarPanel> panelOf(Store& s)
    {
        auto panel = std::make_unique<MenuBarPanel>(s, std::function<void()>());
        // The clock reads the fixture's World through a pointer, so a change of its time reaches a
        // panel that already exists; the panel must not outlive the fixture.
        World* w = &world;
        panel->setClock([w] { return w->now(); });
        return panel;
    }

    // A Store whose configuration has a Station and Telegram alerts; its test message fails.
    Store& configured(const QByteArray& sites = "[]")
    {
        // Written before the Store is made, so the new Store finds the Station and the chat in its
        // configuration.
        writeConfig("\"station\": {\"host\": \"station.lan\"}, "
                    "\"telegram\": {\"chat\": 42, \"env\": \"~/.env\"}",
                    sites);
        Store::Services s = services();
        // Answers at once with a finished future holding HTTP 401, so a failed send can be tested
        // without a network.
        s.telegram = [](const QString&) {
            return QtFuture::makeReadyFuture(TelegramSendResult::http(401));
        };
        store = std::make_unique<Store>(s);
        settle();
        return *store;
    }
    Store& demo()
    {
        writeConfig();
        make().loadDemo();
        settle();
        return *store;
    }
    template <class T> T* row(MenuBarPanel& panel, const QString& name)
    {
        // findChild gives null for an unknown name; the failure then prints the name that was
        // looked for.
        T* found = panel.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    bool shown(MenuBarPanel& panel, const QString& name)
    {
        // isVisibleTo asks whether the row would be seen once the panel is, so it works on a
        // hidden panel too. A row that does not exist counts as not shown, so a false answer
        // covers both cases.
        QWidget* w = panel.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&panel);
    }

};

TEST_F(MenuBarPanelTest, DemoRowsShowEverySection)
{
    Store& s = demo();
    ASSERT_FALSE(s.issues().isEmpty());
    auto owner = panelOf(s);
    MenuBarPanel& panel = *owner;
    panel.show();
    settle();

    EXPECT_EQ(row<Label>(panel, u"count"_s)->text(), MenuBarPanel::countText(s.issues().size()));
    EXPECT_TRUE(shown(panel, u"demoTag"_s));
    // The panel lists five issues at most, so the loop stops at five or at the number the Store
    // holds.
    for (int i = 0; i < std::min<int>(5, int(s.issues().size())); ++i) {
        Label* issue = row<Label>(panel, u"issue"_s + QString::number(i));
        EXPECT_TRUE(issue->isVisible());
        EXPECT_EQ(issue->text(), s.issues()[i].text);
        EXPECT_EQ(issue->tint().role, Palette::levelRole(s.issues()[i].level));
    }
    EXPECT_TRUE(shown(panel, u"fleetLine"_s));
    // The row must be shown for this text to mean anything, and the Store must have a summary line
    // to compare it with.
    EXPECT_EQ(row<Label>(panel, u"fleetLine"_s)->text(), *s.summaryLine());
    EXPECT_TRUE(shown(panel, u"limit0"_s));
    const auto* mac = row<Meter>(panel, u"macMemory"_s);
    EXPECT_EQ(mac->model().label, u"Память Mac: "_s + s.mac()->memory.pressure());
    EXPECT_TRUE(shown(panel, u"vpsMemory"_s));
    EXPECT_TRUE(shown(panel, u"payment"_s));
    EXPECT_EQ(row<Label>(panel, u"paymentText"_s)->text(),
              s.subs().first().name + u" — "_s + dueText(s.subs().first().daysLeft));
    // The demonstration has neither a Station nor Telegram.
    EXPECT_FALSE(shown(panel, u"station"_s));
    EXPECT_FALSE(shown(panel, u"reboot"_s));
    EXPECT_FALSE(shown(panel, u"telegram"_s));
    EXPECT_TRUE(shown(panel, u"openDashboard"_s));
    EXPECT_TRUE(shown(panel, u"quit"_s));
    // A reader hears words where the panel draws symbols («Хостинг — через 3 дня»).
    static const QRegularExpression symbols(uR"([·•→←↻–—≥≤])"_s);
    // Walks the panel's whole accessible tree, so a symbol left in any name or description fails,
    // whichever row it belongs to.
    for (const AccessibleTree::Node& n : AccessibleTree::read(&panel))
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description})
            EXPECT_FALSE(symbols.match(n.node->text(t)).hasMatch())
                << n.node->text(t).toStdString();
}

TEST_F(MenuBarPanelTest, SevenIssuesListFiveAndCopyAllSeven)
{
    // Six sites that all fail from here, and a VPS that does not answer.
    Store& s = configured("[\"a.test\", \"b.test\", \"c.test\", \"d.test\", \"e.test\", \"f.test\"]");
    // The results come back through the event loop, so wait by running it.
    const QFuture<void> run = s.refreshRemote();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    settle();
    // Six sites and the VPS; fewer than six issues would leave the limit of five untested.
    ASSERT_GE(s.issues().size(), 7);
    auto owner = panelOf(s);
    MenuBarPanel& panel = *owner;
    panel.show();
    settle();

    EXPECT_EQ(row<Label>(panel, u"count"_s)->text(), MenuBarPanel::countText(s.issues().size()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row<Label>(panel, u"issue"_s + QString::number(i))->text(), s.issues()[i].text);
    // The sixth row must not exist at all; a hidden one would fail here as well.
    EXPECT_EQ(panel.findChild<QWidget*>(u"issue5"_s), nullptr);

    // Every issue is copied, not only the five shown.
    const auto copies = MenuBarPanel::copies(panel.model(), 2);
    // Index 2 asks for the entries of the third row: first that issue alone, then all of them.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].title, u"Скопировать"_s);
    EXPECT_EQ(copies[0].text, s.issues()[2].text);
    EXPECT_EQ(copies[1].title, u"Скопировать все"_s);
    EXPECT_EQ(copies[1].text, s.issueTexts().join(u'\n'));
    // Seven issues need six line breaks, so one more would mean a name had brought in a break of
    // its own.
    EXPECT_EQ(copies[1].text.count(u'\n'), s.issues().size() - 1);
}

// A name from a server copies as the line it shows: it adds no issue of its own.
TEST_F(MenuBarPanelTest, CopiesAreOneLinePerIssue)
{
    Store& s = configured();
    // Both names hold a character that breaks a line, "\n" and U+2029. Each must become a single
    // blank, or pasting the copied text would look like more issues than there are.
    s.applySites({ProbeResult{u"a"_s, u"a.test\nсайт b.test"_s}, ProbeResult{u"c"_s, u"c\u2029.test"_s}});
    s.applyVPN({});
    ASSERT_EQ(s.issues().size(), 2);
    auto owner = panelOf(s);
    const auto copies = MenuBarPanel::copies(owner->model(), 0);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].text, u"сайт a.test сайт b.test"_s);
    // The only line break left is the one between the two issues.
    EXPECT_EQ(copies[1].text, u"сайт a.test сайт b.test\nсайт c .test"_s);
}

TEST_F(MenuBarPanelTest, OneIssueOffersOnlyItsOwnCopy)
{
    MenuBarPanelModel model;
    // The model is filled by hand, as copies() needs nothing but the model and an index.
    model.issues = {{u"mac.disk"_s, u"Мало места"_s, Level::warn}};
    const auto copies = MenuBarPanel::copies(model, 0);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].title, u"Скопировать"_s);
    // Index 1 is past the only issue, and the answer is an empty list. With one issue there is no
    // "copy all" either, as it would repeat the first entry.
    EXPECT_TRUE(MenuBarPanel::copies(model, 1).isEmpty());
}

TEST_F(MenuBarPanelTest, DataAgeAt59And60And181Seconds)
{
    Store& s = demo();
    // Checked with ASSERT because the time is dereferenced in the loop below.
    ASSERT_TRUE(s.remoteUpdated());
    MenuBarPanel panel(s, {});
    const struct {
        int seconds;
        const char* text;
        ColorRole role;
    } cases[] = {
        {59, "обновлено 59 с назад", ColorRole::muted},
        {60, "обновлено 1 мин назад", ColorRole::muted},
        {181, "обновлено 3 мин назад", ColorRole::warn},
    };
    for (const auto& c : cases) {
        const QDateTime at = s.remoteUpdated()->addSecs(c.seconds);
        // The moment is captured by value, since the lambda stays with the panel after this pass
        // of the loop ends. The label is read straight after, with no settle(), so a new clock has
        // to take effect at once.
        panel.setClock([at] { return at; });
        Label* age = row<Label>(panel, u"dataAge"_s);
        EXPECT_EQ(age->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(age->tint().role, c.role) << c.seconds;
    }
}

TEST_F(MenuBarPanelTest, StationAndTelegramRowsFollowTheStore)
{
    Store& s = configured();
    ASSERT_TRUE(s.hasStation());
    ASSERT_TRUE(s.hasTelegram());
    auto owner = panelOf(s);
    MenuBarPanel& panel = *owner;
    panel.show();
    settle();

    EXPECT_TRUE(shown(panel, u"station"_s));
    EXPECT_EQ(row<Label>(panel, u"stationHint"_s)->text(),
              u"включится, когда приложение включит микрофон"_s);
    EXPECT_FALSE(shown(panel, u"reboot"_s));
    EXPECT_EQ(row<Label>(panel, u"telegramHint"_s)->text(), u"только о новых проблемах"_s);
    EXPECT_EQ(row<Label>(panel, u"telegramHint"_s)->tint().role, ColorRole::secondary);
    // The configuration alone gives no figures: these rows wait for data, while the Station and
    // Telegram rows need only their settings.
    EXPECT_FALSE(shown(panel, u"vpsMemory"_s)) << "no VPS snapshot yet";
    EXPECT_FALSE(shown(panel, u"dataAge"_s)) << "no remote refresh yet";

    // The switches call the Store, and show what the Store then holds.
    row<SwitchToggle>(panel, u"stationToggle"_s)->click();
    settle();
    // First the Store is asked, then the switch, so the switch is seen to follow the Store's
    // state.
    EXPECT_TRUE(s.stationIsDefaultInput());
    EXPECT_TRUE(row<SwitchToggle>(panel, u"stationToggle"_s)->isChecked());
    // From the keyboard: named by its row's title, reached by Tab with the focus ring, and
    // flipped by Return as by Space.
    SwitchToggle* telegram = row<SwitchToggle>(panel, u"telegramToggle"_s);
    EXPECT_TRUE(telegram->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(telegram);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), row<Label>(panel, u"telegramTitle"_s)->text());
    EXPECT_TRUE(iface->state().checkable);
    // A widget has the keyboard focus only in an active window, so the test waits for that before
    // it sets the focus.
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The reason says that the focus came from the keyboard, as it would with a real Tab.
    telegram->setFocus(Qt::TabFocusReason);
    QTest::keyClick(telegram, Qt::Key_Return);
    settle();
    EXPECT_TRUE(s.telegramAlerts());
    EXPECT_TRUE(telegram->isChecked());
    EXPECT_TRUE(Surfaces::focusShown(telegram));
    const QImage ringed = telegram->grab().toImage();
    // Looks at the middle of the top edge, one point down; the ratio turns that point into device
    // pixels.
    const QColor ring = ringed.pixelColor(ringed.width() / 2, int(ringed.devicePixelRatio()));
    EXPECT_LE(distance(ring, GraphiteColor::wineBright()), 40) << ring.name().toStdString();
    // The interface fetched before the key press must report the new state too.
    EXPECT_TRUE(iface->state().checked);

    // A broken Station: the warning hint and the reboot button, which reboots at once.
    s.applyMicStatus({StationMicControl::State::broken, -120, {}});
    settle();
    Label* hint = row<Label>(panel, u"stationHint"_s);
    EXPECT_EQ(hint->text(), u"Станция сбоит — нужна перезагрузка"_s);
    EXPECT_EQ(hint->tint().role, ColorRole::warn);
    // An ASSERT, because the next line clicks the button.
    ASSERT_TRUE(shown(panel, u"reboot"_s));
    row<QAbstractButton>(panel, u"reboot"_s)->click();
    // A single click makes exactly one call, with no question asked in between.
    EXPECT_EQ(micCalls().count(u"reboot"_s), 1);

    // A failed send shows under the Telegram switch in the warning colour.
    const QFuture<void> send = s.sendTestMessage();
    ASSERT_TRUE(spinUntil([&] { return send.isFinished(); }));
    settle();
    // The message is dereferenced below, so the test stops here if the send left none.
    ASSERT_TRUE(s.telegramFailure());
    EXPECT_EQ(row<Label>(panel, u"telegramHint"_s)->text(), u"не отправлено: "_s + *s.telegramFailure());
    EXPECT_EQ(row<Label>(panel, u"telegramHint"_s)->tint().role, ColorRole::warn);

    // The same panel is kept while the look changes, so these pictures also show that an existing
    // panel takes on a new look.
    for (const AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        useLook(look);
        settle();
        shoot(sharp(panel), u"panel-station-"_s + toString(look));
    }
}

TEST_F(MenuBarPanelTest, RendersInBothLooks)
{
    Store& s = demo();
    auto owner = panelOf(s);
    MenuBarPanel& panel = *owner;
    for (const AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        useLook(look);
        panel.show();
        settle();
        const QImage image = render(panel, panel.sizeHint());
        // The width is fixed in both looks; only the height follows the content.
        EXPECT_EQ(image.width(), MenuBarPanel::width);
        // The page colour at the bottom corner, the glow of graphite aside.
        EXPECT_LT(distance(image.pixelColor(2, image.height() - 3), Palette::page()), 12);
        shoot(sharp(panel), u"panel-"_s + toString(look));
    }
}

namespace {

// The panel's side of StatusNotifierItem: a watcher with a host, which takes the items' names.
class NotifierWatcher : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // An adaptor puts its interface on its parent object, and the parent also deletes it.
    explicit NotifierWatcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    // Says that a panel is there to show the items; without a host a tray icon has no reason to
    // use this interface.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;

public slots:
    // Names are added as they come, without a check for repeats, so an item that registers twice
    // shows in the final count.
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}
};

// This environment variable marks the second process of the tray test, the one that shows the
// icon.
constexpr auto notifierChild = "PELORIX_TRAY_NOTIFIER";

// A property of the tray's own item, read over the bus as a panel reads it.
QVariant itemProperty(const QString& name)
{
    // A connection of its own, apart from the one the tray icon uses. Qt keeps it under the name
    // "panel", so repeated calls get the same connection back.
    QDBusConnection bus = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), u"panel"_s);
    // The item made itself known to the watcher by its connection's name.
    QDBusMessage items = QDBusMessage::createMethodCall(
        u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    items.setArguments({u"org.kde.StatusNotifierWatcher"_s, u"RegisteredStatusNotifierItems"_s});
    // A blocking call is possible here because the watcher lives in the other process.
    const QDBusMessage known = bus.call(items);
    const QStringList names = known.arguments().isEmpty()
                                  ? QStringList()
                                  : known.arguments()[0].value<QDBusVariant>().variant().toStringList();
    // Before the item has registered there is no name to ask, and the invalid QVariant tells the
    // caller to try again.
    if (names.isEmpty())
        return {};
    const QString service = names.first();
    QDBusMessage get = QDBusMessage::createMethodCall(service, u"/StatusNotifierItem"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get.setArguments({u"org.kde.StatusNotifierItem"_s, name});
    // The item answers from this thread's events.
    QDBusPendingCall pending = bus.asyncCall(get);
    spinUntil([&] { return pending.isFinished(); });
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps the value in a variant, which is taken off here.
    return reply.arguments()[0].value<QDBusVariant>().variant();
}

// The title and the text under it of the item's ToolTip, (sa(iiay)ss).
std::pair<QString, QString> itemToolTip()
{
    const QVariant value = itemProperty(u"ToolTip"_s);
    // An answer that has not come yet is no QDBusArgument, so the pair is empty and the polling
    // goes on.
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    QString icon, title, text;
    // The parts must be read in the order of the signature: the icon's name, the array of
    // pictures, the title, the text.
    arg.beginStructure();
    arg >> icon;
    arg.beginArray();
    // The pictures are not used, but they have to be read through to get to the title behind them.
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> w >> h >> pixels;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return {title, text};
}

// The part that runs in the second process: it shows the tray icon of a demonstration Store and
// then reads it back over the bus, as a panel would.
void toolTipOfTheItem()
{
    // As the program names itself.
    QCoreApplication::setApplicationName(u"Pelorix"_s);
    // Made before the Store and so destroyed after it, which keeps the temporary home in place for
    // as long as the Store lives.
    TempHome home;
    Store store;
    store.loadDemo();
    QCoreApplication::processEvents();
    MenuBarLabel label(store);
    label.show();
    const QString expected = MenuBarLabel::toolTip(label.model());
    // Makes sure that there are figures under the name; without a second line the last check would
    // have nothing to find.
    ASSERT_TRUE(expected.startsWith(u"Pelorix\n"_s)) << expected.toStdString();
    // The item registers while events run, so its tooltip is asked for again and again until a
    // title arrives.
    ASSERT_TRUE(spinUntil([] { return !itemToolTip().first.isEmpty(); })) << "no item on the bus";
    EXPECT_EQ(itemProperty(u"Title"_s).toString(), u"Pelorix"_s);
    const auto [title, text] = itemToolTip();
    EXPECT_EQ(title, expected) << "Qt hands the whole tooltip over as the title";
    // Everything after the first line must hold the memory figure.
    EXPECT_TRUE(title.section(u'\n', 1).contains(u" ГБ"_s)) << title.toStdString();
}

} // namespace

// Under a StatusNotifier panel the item's tooltip says "Pelorix" above the label's figures and
// the item is titled "Pelorix": read over a bus of the test's own, from a watcher it serves.
TEST(MenuBarTray, TheNotifierItemSaysPelorixAboveTheFigures)
{
    // The test runs in two processes: the first serves the display, the bus and the watcher, then
    // starts this same test again with the variable set, and that second run ends here.
    if (qEnvironmentVariableIsSet(notifierChild))
        return toolTipOfTheItem();
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    // Declared before the watcher's object, so the bus is still running when that object goes
    // away.
    TestBus bus;
    ASSERT_TRUE(bus.failure().isEmpty()) << bus.failure().toStdString();
    QObject service;
    auto* watcher = new NotifierWatcher(&service);
    {
        // The block drops only the local handle; Qt keeps the connection under the name "watcher"
        // until it is closed at the end.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), u"watcher"_s);
        ASSERT_TRUE(connection.registerObject(u"/StatusNotifierWatcher"_s, &service,
                                              QDBusConnection::ExportAdaptors));
        // The name is claimed after the object is registered, so whoever sees the name finds the
        // object behind it.
        ASSERT_TRUE(connection.registerService(u"org.kde.StatusNotifierWatcher"_s));
    }
    QProcessEnvironment variables;
    variables.insert(QString::fromLatin1(notifierChild), u"1"_s);
    // Points the second process at the test's own bus, so the item does not show up in the real
    // session.
    variables.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    bool passed = false;
    // The second process asks the watcher here for the item's name, so this process has to go on
    // answering D-Bus calls while the run lasts.
    const QString output = x.runCurrentTest(variables, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
    EXPECT_EQ(watcher->registered.size(), 1) << "the item made itself known to the watcher";
    // Closed by name while the bus and the exported object still exist.
    QDBusConnection::disconnectFromBus(u"watcher"_s);
}

#include "MenuBarTest.moc"
