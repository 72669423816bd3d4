/*
 * Checks the models of two server cards: hosting accounts with their payment terms, and the other
 * servers seen through probes and node states. Payment is counted in two ways that can disagree:
 * whole 24-hour blocks set the level, while dates of the local calendar choose the words. That is
 * why the tests fix the time zone as well as the moment. The server rows join each probe to a node
 * by host name.
 */
#include "tabs/HostingsCardModel.h"
#include "tabs/OtherServersCardModel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// The 64-bit type matters: 15 of these would not fit a 32-bit integer.
constexpr quint64 GiB = quint64(1) << 30;
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);

// A healthy account with every optional figure present: 6.25 of 15 GiB used, four sites, 9.8% of
// CPU, paid 41 days ahead. Tests change only the fields they are about.
HostingAccount hosting()
{
    return {u"Сайты"_s, u"Виртуальный хостинг"_s, u"Blog"_s, 6 * GiB + GiB / 4, 15 * GiB, 4,
            9.8,        now.addSecs(41 * 86400),  true};
}

} // namespace

TEST(HostingsCardModel, PaymentDaysAndLevels)
{
    // The words depend on local dates, so without a fixed zone the same offsets could cross a
    // different number of midnights.
    ScopedTimeZone zone("UTC0"); // `now` is 15:06:40 on 15 June
    // The levels change between 3 and 4 days, from bad to warn, and between 7 and 8, from warn to
    // ok. In the first case 3.9 days ahead falls on the fourth date from now but holds only three
    // full blocks, so the words say 4 and the level is bad.
    const struct {
        qint64 secondsAhead;
        qint64 days;
        Level level;
        const char16_t* text;
    } cases[] = {
        // Three whole days for the level, four dates away for the words.
        {qint64(3.9 * 86400), 3, Level::bad, u"оплачен ещё 4 дня"},
        {4 * 86400, 4, Level::warn, u"оплачен ещё 4 дня"},
        {7 * 86400, 7, Level::warn, u"оплачен ещё 7 дней"},
        {8 * 86400, 8, Level::ok, u"оплачен ещё 8 дней"},
        {2 * 86400, 2, Level::bad, u"оплачен ещё 2 дня"},
        {21 * 86400, 21, Level::ok, u"оплачен ещё 21 день"},
        // Tomorrow, today and past are phrases of their own, never "ещё" with the day word.
        {86400 + 3600, 1, Level::bad, u"оплачен до завтра"},
        {86400, 1, Level::bad, u"оплачен до завтра"},
        {3600, 0, Level::bad, u"оплачен до сегодня"},
        {0, 0, Level::bad, u"оплачен до сегодня"},
        {-7200, -1, Level::bad, u"срок оплаты прошёл"},
        {-30 * 86400, -30, Level::bad, u"срок оплаты прошёл"},
    };
    for (const auto& c : cases) {
        HostingAccount h = hosting();
        h.paidUntil = now.addSecs(c.secondsAhead);
        // Days are rounded down, not towards zero: two hours late is -1, which keeps a missed
        // payment apart from one due later today, which is 0.
        EXPECT_EQ(HostingsCardModel::paidDays(*h.paidUntil, now), c.days) << c.secondsAhead;
        const auto block = HostingsCardModel::build({h}, now).blocks.first();
        EXPECT_EQ(block.paidLevel, c.level) << c.secondsAhead;
        EXPECT_EQ(block.paid, QString::fromUtf16(c.text)) << c.secondsAhead;
    }
}

// The words count the dates of the local calendar: the same moments read differently in Moscow
// and eight hours behind UTC, around either zone's midnight. The level keeps counting whole
// 24-hour blocks, whatever the zone.
TEST(HostingsCardModel, PaymentWordsFollowTheLocalCalendar)
{
    const auto utc = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
    };
    // Take 20:30 on the 10th to 21:30 on the 18th. In Moscow that is 23:30 to 00:30 on the 19th,
    // nine dates on; eight hours behind UTC it is 12:30 to 13:30 on the 18th, eight dates on. Both
    // hold eight full days, so one level serves both zones.
    const struct {
        QDateTime now, paidUntil;
        const char16_t* moscow; // UTC+3
        const char16_t* behind; // UTC−8
        Level level;
    } cases[] = {
        // 15:50 in Moscow, paid until 15:00 tomorrow: 23 hours, but tomorrow's date.
        {utc(10, 12, 50), utc(11, 12, 0), u"оплачен до завтра", u"оплачен до завтра", Level::bad},
        // Three dates away, not quite three days.
        {utc(10, 12, 50), utc(13, 12, 0), u"оплачен ещё 3 дня", u"оплачен ещё 3 дня", Level::bad},
        // A minute before Moscow's midnight to a minute after it.
        {utc(10, 20, 59), utc(10, 21, 1), u"оплачен до завтра", u"оплачен до сегодня", Level::bad},
        // Moscow's midnight to the last minute of its day.
        {utc(10, 21, 0), utc(11, 20, 59), u"оплачен до сегодня", u"оплачен до завтра", Level::bad},
        // A minute before midnight eight hours behind UTC to midnight itself.
        {utc(10, 7, 59), utc(10, 8, 0), u"оплачен до сегодня", u"оплачен до завтра", Level::bad},
        {utc(10, 12, 0), utc(10, 12, 0), u"оплачен до сегодня", u"оплачен до сегодня", Level::bad},
        // A minute past the moment is past, though its date is still today.
        {utc(10, 21, 1), utc(10, 21, 0), u"срок оплаты прошёл", u"срок оплаты прошёл", Level::bad},
        {utc(10, 12, 0), utc(14, 12, 0), u"оплачен ещё 4 дня", u"оплачен ещё 4 дня", Level::warn},
        {utc(10, 20, 30), utc(18, 21, 30), u"оплачен ещё 9 дней", u"оплачен ещё 8 дней", Level::ok},
        {utc(1, 10, 0), utc(22, 10, 0), u"оплачен ещё 21 день", u"оплачен ещё 21 день", Level::ok},
    };
    // POSIX rules count the offset westwards, so "MSK-3" is three hours ahead of UTC and "<-08>8"
    // is eight behind. The angle brackets allow a zone name with a sign and digits.
    for (const char* rule : {"MSK-3", "<-08>8"}) {
        ScopedTimeZone zone(rule);
        const bool moscow = std::string_view(rule) == "MSK-3";
        for (const auto& c : cases) {
            HostingAccount h = hosting();
            h.paidUntil = c.paidUntil;
            // The case brings its own current moment, which replaces the file's `now`.
            const auto block = HostingsCardModel::build({h}, c.now).blocks.first();
            const auto trace = rule + (u" "_s + c.now.toString(Qt::ISODate) + u" → "_s +
                                       c.paidUntil.toString(Qt::ISODate))
                                          .toStdString();
            EXPECT_EQ(block.paid, QString::fromUtf16(moscow ? c.moscow : c.behind)) << trace;
            EXPECT_EQ(block.paidLevel, c.level) << trace;
        }
    }
}

TEST(HostingsCardModel, Blocks)
{
    // No accounts still gives a count, "0", and no blocks.
    EXPECT_EQ(HostingsCardModel::build({}, now).trailing, u"0"_s);
    EXPECT_TRUE(HostingsCardModel::build({}, now).blocks.isEmpty());

    HostingAccount h = hosting();
    auto m = HostingsCardModel::build({h}, now);
    EXPECT_EQ(m.trailing, u"1"_s);
    const auto& b = m.blocks.first();
    EXPECT_EQ(b.name, u"Сайты"_s);
    EXPECT_EQ(b.status, Level::ok);
    EXPECT_EQ(b.plan, u"Blog"_s);
    // The CPU share is cut, not rounded: 9.8 reads as 9%.
    EXPECT_EQ(b.detail, u"Виртуальный хостинг · 4 сайта · ЦП 9%"_s);
    EXPECT_EQ(b.disk.label, u"Диск"_s);
    EXPECT_EQ(b.disk.text, u"6,2 из 15,0 ГБ"_s); // 6.25 goes to even
    EXPECT_EQ(b.disk.warnAt, 0.9);
    // No level is forced on the meter, which leaves its value and the warning limit of 0.9.
    EXPECT_FALSE(b.disk.level);

    // Takes away everything optional at once. The payment line goes, the CPU part leaves no stray
    // separator, and a total of zero must give a meter value of 0 instead of a division by zero.
    h.online = false;
    h.paidUntil.reset();
    h.cpuPercent.reset();
    h.diskTotal = 0;
    const auto off = HostingsCardModel::build({h}, now).blocks.first();
    EXPECT_EQ(off.status, Level::bad);
    EXPECT_FALSE(off.paid);
    EXPECT_EQ(off.detail, u"Виртуальный хостинг · 4 сайта"_s);
    EXPECT_EQ(off.disk.value, 0);

    // Russian picks the noun by the last digit, so 21 goes with 1 and 24 with 3, but 11 and 12 are
    // exceptions and take the form of 25.
    const std::pair<int, const char16_t*> sites[] = {
        {1, u"1 сайт"},     {21, u"21 сайт"},   {3, u"3 сайта"},   {24, u"24 сайта"},
        {11, u"11 сайтов"}, {12, u"12 сайтов"}, {25, u"25 сайтов"}};
    for (const auto& [n, text] : sites) {
        // `h` still has no CPU figure from the step above, so the site count is the end of the
        // detail line, as endsWith needs.
        h.sites = n;
        EXPECT_TRUE(HostingsCardModel::build({h}, now).blocks.first().detail.endsWith(
            QString::fromUtf16(text)))
            << n;
    }
}

TEST(OtherServersCardModel, Rows)
{
    const NodeState healthy{u"a.example.net"_s, 4.9, 41.2, 38.99, {}};
    const NodeState missing{u"b.example.net"_s, 7, 36, 52, {u"xray"_s}};
    const NodeState full{u"c.example.net"_s, 7, 36, 85.5, {}};
    // Keyed by host, since that is what a probe has in common with a node.
    QMap<QString, NodeState> nodes;
    for (const NodeState& n : {healthy, missing, full})
        nodes.insert(n.host, n);
    // One probe for each outcome: no node known, no answer, an answer from a node with an entry in
    // its missing list, and an answer without a delay from a node with a nearly full disk.
    const QList<ProbeResult> vpn = {
        {u"Без узла"_s, u"x.example.net"_s, true, std::nullopt, 64},
        {u"Молчит"_s, u"a.example.net"_s, false, std::nullopt, std::nullopt},
        {u"Без службы"_s, u"b.example.net"_s, true, std::nullopt, 81},
        {u"Полный диск"_s, u"c.example.net"_s, true, std::nullopt, std::nullopt},
    };
    const QList<RowModel> rows = OtherServersCardModel::build(vpn, nodes);
    ASSERT_EQ(rows.size(), 4);
    // With no node to describe, the subtitle falls back to the host name.
    EXPECT_EQ(rows[0], (RowModel{Level::ok, u"Без узла"_s, u"x.example.net"_s, u"64 мс"_s}));
    // A probe without an answer is bad even though its node is healthy. The node's figures still
    // show, cut to whole numbers: 4.9 becomes 4 and 38.99 becomes 38.
    EXPECT_EQ(rows[1].level, Level::bad);
    EXPECT_EQ(rows[1].subtitle, u"ЦП 4%  ОЗУ 41%  диск 38%"_s);
    EXPECT_EQ(rows[1].value, u"нет ответа"_s);
    // The probe answered in 81 ms, yet the entry in the node's list makes the row bad.
    EXPECT_EQ(rows[2].level, Level::bad);
    EXPECT_EQ(rows[2].value, u"81 мс"_s);
    // A disk at 85.5% is enough for a warning. The probe succeeded without a delay, so the value
    // is a dash and not the "no answer" text.
    EXPECT_EQ(rows[3].level, Level::warn);
    EXPECT_EQ(rows[3].value, u"—"_s);
    // Rows come from the probes alone; nodes without a probe add none.
    EXPECT_TRUE(OtherServersCardModel::build({}, nodes).isEmpty());
}
