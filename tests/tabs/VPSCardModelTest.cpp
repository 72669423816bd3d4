/*
 * Pins the texts, levels and shares that VPSCardModel::build derives from a server snapshot, the
 * last error, the fetch time, the spark histories and the configuration. A test fills a Fixture,
 * changes a few fields and builds again, so a later result depends on what earlier lines of the
 * same test left set. The current time is an argument, so ages are measured from one fixed moment
 * and not from the system clock. The level helpers are also called directly, at the exact byte
 * where the answer changes.
 */
#include "tabs/VPSCardModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 GiB = quint64(1) << 30;
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);

VPSInfo info()
{
    VPSInfo v;
    v.name = u"Основной"_s;
    v.ip = u"203.0.113.7"_s;
    // FourStates sets `fetchedAt` 30 s back, so the "12 с" it expects can come only from this
    // stamp.
    v.generatedAt = now.addSecs(-12);
    v.cpuPercent = 14.56;
    v.cpuCount = 4;
    v.ramTotal = 8 * GiB;
    // 3 GiB and a fifth, which Figures expects rounded to "3,2 из 8,0 ГБ".
    v.ramUsed = 3 * GiB + GiB / 5;
    v.swapTotal = 4 * GiB;
    v.swapUsed = GiB;
    v.diskTotal = 120 * GiB;
    v.diskUsed = 64 * GiB;
    v.uptime = 21 * 86400 + 3600;
    v.sshFailedLastHour = 12;
    v.sshBanned = 3;
    // One service for each form of row: up with a zero count, up with a count of 3, and failed.
    // The Services test reads the rows in this order.
    v.services = {{u"nginx"_s, true, u"active"_s, 0},
                  {u"worker"_s, true, u"active"_s, 3},
                  {u"mail"_s, false, u"failed"_s, 5}};
    return v;
}

AppConfig config()
{
    AppConfig c;
    c.vps.ssh = u"admin@203.0.113.7"_s;
    c.vps.key = u"~/.ssh/id_vps"_s;
    return c;
}

struct Fixture {
    std::optional<VPSInfo> vps;
    std::optional<QString> error;
    std::optional<QDateTime> fetchedAt;
    QHash<QString, QList<double>> sparks;
    std::optional<AppConfig> cfg;

    VPSCardModel build(const QDateTime& at = now) const
    {
        // The braces fill the model's input by position, so the order must follow that struct's
        // fields. The configuration goes in as a pointer into this fixture, or null when there is
        // none.
        return VPSCardModel::build({vps, error, fetchedAt, sparks, cfg ? &*cfg : nullptr}, at);
    }
};

} // namespace

TEST(VPSCardModel, FourStates)
{
    Fixture f;
    VPSCardModel m = f.build();
    EXPECT_EQ(m.title, u"Сервер"_s);
    EXPECT_EQ(m.body, VPSCardModel::Body::connecting);
    EXPECT_EQ(m.trailing, u""_s);
    EXPECT_FALSE(m.error);

    f.error = u"SSH не ответил"_s;
    m = f.build();
    EXPECT_EQ(m.body, VPSCardModel::Body::nothing);
    EXPECT_EQ(m.error, u"SSH: SSH не ответил"_s);
    EXPECT_EQ(m.trailing, u""_s);

    f.error.reset();
    f.vps = info();
    f.fetchedAt = now.addSecs(-30);
    m = f.build();
    EXPECT_EQ(m.title, u"Основной"_s);
    EXPECT_EQ(m.body, VPSCardModel::Body::stats);
    EXPECT_FALSE(m.dim);
    EXPECT_FALSE(m.error);
    EXPECT_EQ(m.trailing, u"203.0.113.7 · 12 с назад"_s);

    // The old snapshot stays set beside the error, which gives the dimmed card instead of the
    // empty one. The age now follows `fetchedAt`: 150 s reads as "2 мин", although `generatedAt`
    // is still only 12 s back.
    f.error = u"не удалось прочитать снимок"_s;
    f.fetchedAt = now.addSecs(-150);
    m = f.build();
    EXPECT_TRUE(m.dim);
    EXPECT_EQ(m.error, u"SSH: не удалось прочитать снимок — показан прошлый снимок"_s);
    EXPECT_EQ(m.trailing, u"203.0.113.7 · данные 2 мин назад"_s);
}

TEST(VPSCardModel, SnapshotAge)
{
    // Seconds run up to 119 and whole minutes start at 120, rounded down: 179 s is still 2
    // minutes. There is no step to hours, so 3600 s reads as 60 minutes.
    const std::pair<qint64, const char16_t*> cases[] = {
        {0, u"0 с"},     {119, u"119 с"},   {120, u"2 мин"},
        {179, u"2 мин"}, {3600, u"60 мин"}, {-40, u"0 с"}}; // stamped ahead of this clock
    for (const auto& [age, text] : cases)
        EXPECT_EQ(VPSCardModel::snapshotAge(now.addSecs(-age), now), QString::fromUtf16(text))
            << age;
}

TEST(VPSCardModel, DiskLevels)
{
    // Two limits meet here: less than 8 GiB free is bad whatever the share, and less than a fifth
    // free is a warning. 7 GiB free of 30 is about 23%, yet bad by the first limit. The sizes are
    // unsigned, so used beyond the total must not be subtracted blindly: 30 − 40 would wrap to a
    // huge free space.
    const struct {
        quint64 total, used;
        Level level;
    } cases[] = {
        {100 * GiB, 92 * GiB, Level::warn},    // exactly 8 GiB free: not bad
        {100 * GiB, 92 * GiB + 1, Level::bad}, // one byte less
        {100 * GiB, 81 * GiB, Level::warn},    // 19 of 100 free
        {100 * GiB, 80 * GiB, Level::ok},      // 20 of 100 free
        {30 * GiB, 23 * GiB, Level::bad},      // 7 free
        {30 * GiB, 40 * GiB, Level::bad},      // used beyond the total
        {30 * GiB, 30 * GiB, Level::bad},      {0, 0, Level::bad},
    };
    // The table lists the total first, while `diskLevel` takes the used bytes first.
    for (const auto& c : cases)
        EXPECT_EQ(VPSCardModel::diskLevel(c.used, c.total), c.level) << c.total << " " << c.used;

    Fixture f;
    f.vps = info();
    // 40 used of 30 gives a share of about 1.33, while the free figure in the text stops at zero.
    f.vps->diskTotal = 30 * GiB;
    f.vps->diskUsed = 40 * GiB;
    const MeterModel disk = f.build().meters[3];
    EXPECT_EQ(disk.label, u"Диск"_s);
    EXPECT_EQ(disk.text, u"свободно 0,0 из 30,0 ГБ"_s);
    EXPECT_EQ(disk.level, Level::bad);
    EXPECT_GT(disk.value, 1.0); // the painter clamps; the share stays true
}

TEST(VPSCardModel, SwapAndZeroTotals)
{
    EXPECT_EQ(VPSCardModel::swapLevel(2 * GiB, 4 * GiB), Level::ok); // exactly half
    EXPECT_EQ(VPSCardModel::swapLevel(2 * GiB + 1, 4 * GiB), Level::warn);
    EXPECT_EQ(VPSCardModel::swapLevel(0, 0), Level::ok);

    Fixture f;
    f.vps = info();
    // `ramUsed` keeps its 3.2 GiB, so the memory meter has a non-zero figure over a zero total,
    // and swap and disk have zero over zero. All three shares must come out as 0, not as infinity
    // or NaN.
    f.vps->swapTotal = f.vps->swapUsed = 0;
    f.vps->ramTotal = 0;
    f.vps->diskTotal = 0;
    f.vps->diskUsed = 0;
    const VPSCardModel m = f.build();
    EXPECT_EQ(m.meters[1].value, 0);
    EXPECT_EQ(m.meters[2].value, 0);
    EXPECT_EQ(m.meters[2].level, Level::ok);
    EXPECT_EQ(m.meters[2].text, u"0,0 из 0,0 ГБ"_s);
    EXPECT_EQ(m.meters[3].value, 0);
}

TEST(VPSCardModel, Figures)
{
    Fixture f;
    f.vps = info();
    // Only the processor has a history. The memory spark must still be there, with its label and
    // no values.
    f.sparks = {{u"vps.cpu"_s, {1, 2}}};
    const VPSCardModel m = f.build();
    ASSERT_EQ(m.meters.size(), 4);
    EXPECT_EQ(m.meters[0].label, u"Процессор"_s);
    EXPECT_EQ(m.meters[0].text, u"14,6% · 4 ядра"_s);
    EXPECT_DOUBLE_EQ(m.meters[0].value, 0.1456);
    // Processor and memory carry no level at all, which is different from `Level::ok`.
    EXPECT_FALSE(m.meters[0].level);
    EXPECT_EQ(m.meters[1].text, u"3,2 из 8,0 ГБ"_s);
    EXPECT_FALSE(m.meters[1].level);
    EXPECT_EQ(m.meters[2].label, u"Подкачка"_s);
    EXPECT_EQ(m.meters[2].text, u"1,0 из 4,0 ГБ"_s);
    EXPECT_EQ(m.meters[3].text, u"свободно 56,0 из 120,0 ГБ"_s);
    EXPECT_EQ(m.meters[3].level, Level::ok);
    ASSERT_EQ(m.sparks.size(), 2);
    EXPECT_EQ(m.sparks[0].label, u"ЦП за сутки"_s);
    EXPECT_EQ(m.sparks[0].values, (QList<double>{1, 2}));
    EXPECT_EQ(m.sparks[1].label, u"Память за сутки"_s);
    EXPECT_TRUE(m.sparks[1].values.isEmpty());
    EXPECT_EQ(m.logins, u"Чужих входов по SSH за час: 12 · в бане: 3 · работает 21 дн 1 ч"_s);

    // An absent ban count drops its part of the line, while a count of 0 is still shown.
    f.vps->sshBanned.reset();
    EXPECT_EQ(f.build().logins, u"Чужих входов по SSH за час: 12 · работает 21 дн 1 ч"_s);
    f.vps->sshBanned = 0;
    EXPECT_EQ(f.build().logins,
              u"Чужих входов по SSH за час: 12 · в бане: 0 · работает 21 дн 1 ч"_s);

    // The noun follows the last digit, except that 11 to 14 in the last two digits take "ядер": 21
    // gives "ядро", but 111 gives "ядер", and 22 gives "ядра", but 12 gives "ядер".
    const std::pair<int, const char16_t*> cores[] = {{1, u"ядро"},  {21, u"ядро"}, {3, u"ядра"},
                                                     {22, u"ядра"}, {12, u"ядер"}, {111, u"ядер"},
                                                     {25, u"ядер"}};
    for (const auto& [n, noun] : cores) {
        f.vps->cpuCount = n;
        // The leading space makes the whole last word match, not just its ending.
        EXPECT_TRUE(f.build().meters[0].text.endsWith(u' ' + QString::fromUtf16(noun))) << n;
    }
}

TEST(VPSCardModel, Services)
{
    Fixture f;
    f.vps = info();
    const QList<RowModel> rows = f.build().services;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (RowModel{Level::ok, u"nginx"_s, std::nullopt, u""_s}));
    EXPECT_EQ(rows[1], (RowModel{Level::ok, u"worker"_s, std::nullopt, u"↻ 3"_s}));
    // A failed service shows its state, and its count of 5 does not appear.
    EXPECT_EQ(rows[2], (RowModel{Level::bad, u"mail"_s, std::nullopt, u"failed"_s}));
    f.vps->services.clear();
    EXPECT_TRUE(f.build().services.isEmpty());
}

TEST(VPSCardModel, ContextMenu)
{
    Fixture f;
    EXPECT_FALSE(f.build().menu); // no configuration: no items

    f.cfg = config();
    VPSCardModel m = f.build();
    EXPECT_TRUE(m.menu);
    EXPECT_EQ(m.sshTarget, u"admin@203.0.113.7"_s);
    EXPECT_EQ(m.sshKey, u"~/.ssh/id_vps"_s);
    EXPECT_EQ(m.address, u"admin@203.0.113.7"_s); // no snapshot yet

    f.vps = info();
    // An address unlike the host in the SSH target, so the result shows which of the two was used.
    f.vps->ip = u"198.51.100.2"_s;
    EXPECT_EQ(f.build().address, u"198.51.100.2"_s);
}
