/*
 * Checks how MacCardModel::build turns a machine snapshot and a day's memory history into the
 * Russian texts, levels and shares of a card. Most tests copy one sample snapshot, change the
 * fields under test, build a model and compare the result, so a change to the sample reaches many
 * expectations. The tables put values on both sides of a border, since the shown figures are
 * rounded while levels come from the raw ones. No widget is needed: bar widths too are plain
 * numbers.
 */
#include "tabs/MacCardModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The 64-bit type matters: a product such as 460 * GiB would overflow a 32-bit int.
constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;

MacSnapshot sample()
{
    MacSnapshot mac;
    mac.memory = {.total = 16 * GiB,
                  .app = 8 * GiB,
                  .wired = 2 * GiB,
                  .compressed = GiB,
                  .cached = 2 * GiB,
                  .swapTotal = 3 * GiB,
                  .swapUsed = 1229 * MiB,
                  .freePercent = 38};
    mac.apps = {{u"Xcode"_s, 2 * GiB, 34.25, 6}, {u"Safari"_s, GiB, 8.1, 1}};
    mac.disks = {{u"MacBook"_s, u"/"_s, 460 * GiB, 182 * GiB}};
    mac.power = {86, true, true};
    mac.load = {3.14, 2.8, 2.45};
    mac.cpuCount = 8;
    // Three days, four hours and 59 seconds: the uptime text stops at the hours, so the seconds
    // must not show.
    mac.uptime = 3 * 86400 + 4 * 3600 + 59;
    return mac;
}

// Finds a figure by its label, so the order of the stats is free to change. The reference points
// into the model, which must outlive its use; a missing label throws and fails the test instead of
// comparing against a default.
const MacCardModel::Stat& stat(const MacCardModel& m, const QString& label)
{
    for (const auto& s : m.stats)
        if (s.label == label)
            return s;
    throw std::runtime_error("no such stat");
}

} // namespace

TEST(MacCardModel, WaitsForTheFirstSample)
{
    // Without a snapshot the model is marked as waiting and stays empty, so that zeros are not
    // taken for readings.
    const MacCardModel m = MacCardModel::build(std::nullopt, {});
    EXPECT_TRUE(m.waiting);
    EXPECT_EQ(m.trailing, u""_s);
    EXPECT_TRUE(m.tiles.isEmpty());
    EXPECT_TRUE(m.apps.isEmpty());
}

TEST(MacCardModel, MemoryFigures)
{
    const MacCardModel m = MacCardModel::build(sample(), {40, 50});
    EXPECT_FALSE(m.waiting);
    EXPECT_EQ(m.trailing, u"работает 3 дн 4 ч"_s);
    // Used memory is app, wired and compressed together: 8 + 2 + 1 = 11 GiB. The 2 GiB of cached
    // files stay out of it.
    EXPECT_EQ(m.used, u"11,0"_s);
    EXPECT_EQ(m.total, u"из 16 ГБ"_s);
    EXPECT_EQ(stat(m, u"Свободно"_s).value, u"38%"_s);
    // 1229 MiB / 1024 is just over 1.2 GiB. The used part keeps one decimal, the total none.
    EXPECT_EQ(stat(m, u"Подкачка"_s).value, u"1,2 из 3 ГБ"_s);
    EXPECT_EQ(m.memory.label, u"Память за сутки"_s);
    EXPECT_EQ(m.memory.values, (QList<double>{40, 50}));
}

// Figures take the nearest value with ties to even: 14.5 GiB of memory reads "из 14 ГБ".
TEST(MacCardModel, RoundingOfTheMemoryFigures)
{
    struct Case {
        quint64 total, app;
        const char16_t* used;
        const char16_t* of;
    } cases[] = {
        {29 * GiB / 2, 0, u"0,0", u"из 14 ГБ"},
        {31 * GiB / 2, 0, u"0,0", u"из 16 ГБ"},
        {16 * GiB, 1234 * MiB, u"1,2", u"из 16 ГБ"},    // 1.205 GiB
        {16 * GiB, GiB + GiB / 4, u"1,2", u"из 16 ГБ"}, // 1.25 exactly goes to even
    };
    for (const Case& c : cases) {
        MacSnapshot mac = sample();
        mac.memory.total = c.total;
        mac.memory.app = c.app;
        // With these two at zero the used figure equals the app memory of the case, so its
        // rounding is tested by itself.
        mac.memory.wired = mac.memory.compressed = 0;
        const MacCardModel m = MacCardModel::build(mac, {});
        EXPECT_EQ(m.used, QString::fromUtf16(c.used)) << c.total << " " << c.app;
        EXPECT_EQ(m.total, QString::fromUtf16(c.of)) << c.total;
    }
}

TEST(MacCardModel, PressureWords)
{
    // From 30 percent free the pressure is normal, from 15 to 29 raised, and below 15 high. The
    // pairs 30/29 and 15/14 pin both borders, 0 and 100 the ends of the range.
    const std::pair<int, const char16_t*> cases[] = {{30, u"норма"},      {29, u"повышенное"},
                                                     {15, u"повышенное"}, {14, u"высокое"},
                                                     {100, u"норма"},     {0, u"высокое"}};
    for (const auto& [free, word] : cases) {
        MacSnapshot mac = sample();
        mac.memory.freePercent = free;
        EXPECT_EQ(stat(MacCardModel::build(mac, {}), u"Давление памяти"_s).value,
                  QString::fromUtf16(word))
            << free;
    }
}

TEST(MacCardModel, CompositionBarSegments)
{
    const MacCardModel m = MacCardModel::build(sample(), {});
    ASSERT_EQ(m.parts.size(), 4);
    EXPECT_EQ(m.parts[0].legend, u"Приложения"_s);
    EXPECT_EQ(m.parts[1].legend, u"Системная"_s);
    EXPECT_EQ(m.parts[2].legend, u"Сжатая"_s);
    EXPECT_EQ(m.parts[3].legend, u"Кэш файлов"_s);
    // 16 GiB on a 320 pt bar: 8, 2, 1 and 2 GiB are 160, 40, 20, 40 pt, less the 2 pt gap.
    EXPECT_EQ(MacCardModel::widths(m.parts, 320), (QList<double>{158, 38, 18, 38}));

    // A share of 2 pt or less has no width; nothing goes negative.
    MacSnapshot tiny = sample();
    tiny.memory.wired = GiB / 10; // 2 pt of 320
    tiny.memory.compressed = 0;
    // Segments keep their places even when they have no width: index 1 is still the wired part and
    // index 2 the compressed one.
    EXPECT_EQ(MacCardModel::widths(MacCardModel::build(tiny, {}).parts, 320)[1], 0);
    EXPECT_EQ(MacCardModel::widths(MacCardModel::build(tiny, {}).parts, 320)[2], 0);

    // A zero total counts as one byte, so nothing divides by zero.
    MacSnapshot empty;
    empty.memory = {};
    for (double w : MacCardModel::widths(MacCardModel::build(empty, {}).parts, 320))
        EXPECT_EQ(w, 0);
}

TEST(MacCardModel, ApplicationRows)
{
    MacSnapshot mac = sample();
    // The noun follows Russian plural rules: 21 takes the singular and 22 the form for two, but 11
    // and 112 take the form for many despite their last digit. Counts of 0 and 1 give no text at
    // all.
    const std::pair<int, const char16_t*> counts[] = {{1, u""},
                                                      {2, u"2 процесса"},
                                                      {5, u"5 процессов"},
                                                      {11, u"11 процессов"},
                                                      {21, u"21 процесс"},
                                                      {22, u"22 процесса"},
                                                      {112, u"112 процессов"},
                                                      {0, u""}};
    mac.apps.clear();
    for (const auto& [n, text] : counts)
        mac.apps.append({QString::number(n), GiB / 2, 0.05, n});
    // The first application becomes the largest, and shares are measured against it: 1 GiB gives
    // 1.0 and the 512 MiB of the others 0.5. It also keeps the first place, as the loop below
    // compares by index.
    mac.apps.first().rss = GiB;
    const MacCardModel m = MacCardModel::build(mac, {});
    ASSERT_EQ(m.apps.size(), qsizetype(std::size(counts)));
    for (qsizetype i = 0; i < m.apps.size(); ++i)
        EXPECT_EQ(m.apps[i].count, QString::fromUtf16(counts[i].second)) << counts[i].first;
    EXPECT_EQ(m.apps[0].share, 1.0);
    EXPECT_EQ(m.apps[1].share, 0.5);
    EXPECT_EQ(m.apps[0].memory, u"1,0 ГБ"_s);
    // Below one GiB the unit changes to megabytes and the decimal goes.
    EXPECT_EQ(m.apps[1].memory, u"512 МБ"_s);
    EXPECT_EQ(m.apps[1].cpu, u"0,1%"_s);
}

TEST(MacCardModel, DiskTileLevelReadsTheExactBytes)
{
    struct Case {
        quint64 free;
        const char16_t* value;
        Level level;
    } cases[] = {
        {15 * GiB, u"15 ГБ", Level::warn},      {15 * GiB - 1, u"15 ГБ", Level::bad},
        {146 * GiB / 10, u"15 ГБ", Level::bad}, // 14.6 GiB shows 15 in the bad colour
        {30 * GiB - 1, u"30 ГБ", Level::warn},  {30 * GiB, u"30 ГБ", Level::ok},
    };
    // Under 15 GiB free is bad, from 15 up to 30 is a warning, and 30 or more is fine. One byte
    // less than 15 GiB still reads "15 ГБ" but is already bad, so the level cannot be taken from
    // the rounded figure.
    for (const Case& c : cases) {
        MacSnapshot mac = sample();
        mac.disks.first().free = c.free;
        const TileModel tile = MacCardModel::build(mac, {}).tiles[1];
        EXPECT_EQ(tile.title, u"Диск свободен"_s);
        EXPECT_EQ(tile.value, QString::fromUtf16(c.value)) << c.free;
        EXPECT_EQ(tile.sub, u"из 460 ГБ"_s);
        EXPECT_EQ(tile.level, c.level) << c.free;
    }
    // A machine without disks still has the tile at index 1, with a dash for the value and a level
    // that raises no alarm.
    MacSnapshot none = sample();
    none.disks.clear();
    const TileModel tile = MacCardModel::build(none, {}).tiles[1];
    EXPECT_EQ(tile.value, u"—"_s);
    EXPECT_EQ(tile.sub, u""_s);
    EXPECT_EQ(tile.level, Level::ok);
}

TEST(MacCardModel, LoadAndPowerTiles)
{
    MacSnapshot mac = sample();
    MacCardModel m = MacCardModel::build(mac, {});
    EXPECT_EQ(m.tiles[0].value, u"3,1"_s);
    // The small text takes the third load figure; the middle one, 2.8, appears in neither text.
    EXPECT_EQ(m.tiles[0].sub, u"за 15 мин 2,5"_s); // 2.45 is below the tie in binary
    EXPECT_EQ(m.tiles[2].value, u"86%"_s);
    EXPECT_EQ(m.tiles[2].sub, u"сеть · заряд"_s);

    // The first flag chooses between mains and battery, the second adds the charging word to
    // either. An unknown percentage turns the value into a dash, yet the power source is still
    // told.
    const struct {
        PowerInfo power;
        const char16_t* value;
        const char16_t* sub;
    } cases[] = {{{std::nullopt, true, false}, u"—", u"сеть"},
                 {{40, false, false}, u"40%", u"батарея"},
                 {{40, false, true}, u"40%", u"батарея · заряд"}};
    for (const auto& c : cases) {
        mac.power = c.power;
        m = MacCardModel::build(mac, {});
        EXPECT_EQ(m.tiles[2].value, QString::fromUtf16(c.value));
        EXPECT_EQ(m.tiles[2].sub, QString::fromUtf16(c.sub));
    }
}
