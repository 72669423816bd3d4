/*
 * Checks the models behind the specs, CPU and sync cards, which turn a machine's facts and
 * snapshots into tiles, meters and rows. Two builders supply a complete machine and a snapshot,
 * and a test changes only the part it examines. Expected texts are compared in full, as rounding,
 * noun forms and fallbacks for missing data are the point. One test goes through the reader over
 * fixture folders, so it covers reading and wording together.
 */
#include "tabs/CPUCardModel.h"
#include "tabs/SpecsCardModel.h"
#include "tabs/SyncCardModel.h"

#include "collectors/MacSpecsReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 GiB = quint64(1) << 30;
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);

// The memory is exactly 16 GiB. The storage is about 494 billion bytes, or 460 GiB, yet its tile
// is expected to say 512, so that figure is a nominal size and not a plain division.
MacSpecs specs()
{
    return {.model = u"MacBook Air"_s,
            .chip = u"Apple M3"_s,
            .cores = 12,
            .performanceCores = 8,
            .efficiencyCores = 4,
            .memory = 17'179'869'184,
            .storage = 494'384'795'648,
            .os = u"macOS 15.2"_s,
            .memoryKind = u"унифицированная"_s,
            .storageKind = u"SSD"_s};
}

// The load figures are told apart by value: the first feeds the one-minute meter and the 12 the
// fifteen-minute one, while the 2 in between appears in neither. There is one disk, the one
// mounted at "/".
MacSnapshot mac(QList<AppUsage> apps = {})
{
    MacSnapshot m;
    m.apps = apps;
    m.load = {3.4, 2, 12};
    m.cpuCount = 8;
    m.disks = {{u"MacBook"_s, u"/"_s, 460 * GiB, 182 * GiB}};
    return m;
}

} // namespace

TEST(SpecsCardModel, Tiles)
{
    // No specs yet means waiting, with an empty trailing text and not a dash.
    EXPECT_TRUE(SpecsCardModel::build(std::nullopt).waiting);
    EXPECT_EQ(SpecsCardModel::build(std::nullopt).trailing, u""_s);

    const SpecsCardModel m = SpecsCardModel::build(specs());
    EXPECT_EQ(m.trailing, u"MacBook Air"_s);
    EXPECT_EQ(m.chip, u"Apple M3"_s);
    ASSERT_EQ(m.tiles.size(), 4);
    // Title, value and sub of each tile in display order. The system "macOS 15.2" is split, with
    // the version as the value and the name below it.
    const QStringList expected[] = {{u"Память"_s, u"16 ГБ"_s, u"унифицированная"_s},
                                    {u"Диск"_s, u"512 ГБ"_s, u"SSD"_s},
                                    {u"Ядра"_s, u"12"_s, u"8P + 4E"_s},
                                    {u"Система"_s, u"15.2"_s, u"macOS"_s}};
    for (int i = 0; i < 4; ++i) {
        // Comparing the three texts as one list makes a failure print the whole tile.
        EXPECT_EQ(QStringList({m.tiles[i].title, m.tiles[i].value, m.tiles[i].sub}), expected[i]);
        EXPECT_TRUE(m.tiles[i].icon.isEmpty());
    }
}

TEST(SpecsCardModel, CoreKindsAndTheSystemName)
{
    // A core kind that is not known drops out together with the plus sign. With neither known, the
    // tile falls back to a general word so that its last line is not blank.
    const struct {
        std::optional<int> p, e;
        const char16_t* sub;
    } cases[] = {{8, 4, u"8P + 4E"},
                 {8, std::nullopt, u"8P"},
                 {std::nullopt, 4, u"4E"},
                 {std::nullopt, std::nullopt, u"ЦП"}};
    for (const auto& c : cases) {
        MacSpecs s = specs();
        s.performanceCores = c.p;
        s.efficiencyCores = c.e;
        EXPECT_EQ(SpecsCardModel::build(s).tiles[2].sub, QString::fromUtf16(c.sub));
    }
    // On Linux the collector names the distribution; it stands as it is.
    MacSpecs linux = specs();
    linux.os = u"Debian GNU/Linux 12 (bookworm)"_s;
    EXPECT_EQ(SpecsCardModel::build(linux).tiles[3].value, u"Debian GNU/Linux 12 (bookworm)"_s);
}

// What the card says of a machine comes from the machine's own files: its name where the
// firmware gives one, the kind of the disk under "/", the kernel; a kind nothing tells is
// left out rather than guessed.
TEST(SpecsCardModel, FactsFromTheSystemsOwnFiles)
{
    // The two trees lack different facts: one has no memory kind, the other no model name. In both
    // the missing fact must come out as an empty text.
    const struct {
        const char* tree;
        QString model, memory, disk, system, kernel;
    } cases[] = {
        {"nvme", u"Dell XPS 13 9310"_s, QString(), u"SSD"_s, u"Debian GNU/Linux 12"_s,
         u"Linux 6.1"_s},
        {"sata", QString(), u"DDR4"_s, u"HDD"_s, u"Linux"_s, u"Linux 5.10"_s},
    };
    for (const auto& c : cases) {
        // The cores tile, index 2, is not compared below.
        const SpecsCardModel m = SpecsCardModel::build(
            MacSpecsReader::read(fixturePath(u"platform/"_s + QLatin1StringView(c.tree))));
        EXPECT_EQ(m.trailing, c.model) << c.tree;
        const QStringList expected[] = {
            {u"Память"_s, c.memory}, {u"Диск"_s, c.disk}, {u"Система"_s, c.system, c.kernel}};
        EXPECT_EQ(QStringList({m.tiles[0].title, m.tiles[0].sub}), expected[0]) << c.tree;
        EXPECT_EQ(QStringList({m.tiles[1].title, m.tiles[1].sub}), expected[1]) << c.tree;
        // Here the kernel takes the third line of the tile, where the Mac case has the system's
        // name.
        EXPECT_EQ(QStringList({m.tiles[3].title, m.tiles[3].value, m.tiles[3].sub}), expected[2])
            << c.tree;
    }
}

TEST(CPUCardModel, CoreNoun)
{
    // The last digit picks the noun, so 21 reads like 1 and 22 like 2, but 11 and 12 take the form
    // of 8, and so does 0.
    const std::pair<int, const char16_t*> cases[] = {
        {1, u"1 ядро"},   {2, u"2 ядра"},   {4, u"4 ядра"},   {8, u"8 ядер"}, {11, u"11 ядер"},
        {12, u"12 ядер"}, {21, u"21 ядро"}, {22, u"22 ядра"}, {0, u"0 ядер"}};
    for (const auto& [n, text] : cases) {
        MacSnapshot m = mac();
        m.cpuCount = n;
        EXPECT_EQ(CPUCardModel::build(m, {}, false).trailing, QString::fromUtf16(text));
    }
}

TEST(CPUCardModel, LoadMeters)
{
    // The value is load divided by cores and is not held back, so 12 on 8 cores stays 1.5 while
    // the text stops at 100%. The percentage is cut: 7 on 8 cores is 87.5% and reads 87%.
    const struct {
        double load;
        qint64 cores;
        double value;
        const char16_t* text;
    } cases[] = {
        {3.4, 8, 0.425, u"42% · 3,40"},
        // Held at 100 %, as the day's history is (load 12 on 8 cores is 100 there too); the
        // load itself still tells how far above the cores it is.
        {12, 8, 1.5, u"100% · 12,00"},
        {5.2, 1, 5.2, u"100% · 5,20"},
        {8, 8, 1, u"100% · 8,00"},
        {7, 8, 0.875, u"87% · 7,00"},
        {0.5, 0, 0.5, u"50% · 0,50"}, // no cores counted: n is 1
    };
    for (const auto& c : cases) {
        const MeterModel meter = CPUCardModel::loadMeter(u"За минуту"_s, c.load, c.cores);
        EXPECT_DOUBLE_EQ(meter.value, c.value);
        EXPECT_EQ(meter.text, QString::fromUtf16(c.text));
        EXPECT_EQ(meter.warnAt, 0.85);
        // No level is set on the meter itself, even for a load above the cores; it only carries
        // the 0.85 limit.
        EXPECT_FALSE(meter.level);
    }
}

TEST(CPUCardModel, FullAndCompactForms)
{
    // The full form has two meters and the day's history. The second meter is the fifteen-minute
    // load, 12 on the snapshot's 8 cores, hence 100%.
    const CPUCardModel full = CPUCardModel::build(mac(), {1, 2}, false);
    ASSERT_EQ(full.meters.size(), 2);
    EXPECT_EQ(full.meters[0].label, u"За минуту"_s);
    EXPECT_EQ(full.meters[1].label, u"За 15 минут"_s);
    EXPECT_EQ(full.meters[1].text, u"100% · 12,00"_s);
    EXPECT_EQ(full.history.label, u"Нагрузка за сутки"_s);

    // The snapshot has a busy app on purpose, so the empty list of top apps below comes from the
    // compact form and not from a lack of data.
    const CPUCardModel compact = CPUCardModel::build(mac({{u"A"_s, GiB, 50, 1}}), {1, 2}, true);
    EXPECT_TRUE(compact.compact);
    ASSERT_EQ(compact.meters.size(), 1);
    EXPECT_EQ(compact.meters[0].label, u"За минуту"_s);
    EXPECT_TRUE(compact.top.isEmpty());

    // Without a snapshot the card waits and gives no core count, not even "0 ядер".
    EXPECT_TRUE(CPUCardModel::build(std::nullopt, {}, false).waiting);
    EXPECT_EQ(CPUCardModel::build(std::nullopt, {}, false).trailing, u""_s);
}

TEST(CPUCardModel, TopFiveKeepsMemoryOrderOnTies)
{
    // Memory order A..G; B, D and F tie on CPU.
    const QList<AppUsage> apps = {{u"A"_s, 7 * GiB, 1.0, 1},   {u"B"_s, 6 * GiB, 20.0, 1},
                                  {u"C"_s, 5 * GiB, 0.5, 1},   {u"D"_s, 4 * GiB, 20.0, 1},
                                  {u"E"_s, 3 * GiB, 45.25, 1}, {u"F"_s, 2 * GiB, 20.0, 1},
                                  {u"G"_s, GiB / 2, 0.0, 1}};
    // Sorted by CPU, E leads with 45.25; B, D and F share 20 and must keep their incoming order,
    // which needs a stable sort. A takes the fifth place with 1.0, and C and G fall off.
    const CPUCardModel m = CPUCardModel::build(mac(apps), {}, false);
    QStringList names;
    for (const RowModel& row : m.top)
        names << row.title;
    EXPECT_EQ(names, (QStringList{u"E"_s, u"B"_s, u"D"_s, u"F"_s, u"A"_s}));
    EXPECT_EQ(m.top[0].subtitle, u"3,0 ГБ"_s);
    EXPECT_EQ(m.top[0].value, u"45,2%"_s); // the tie goes to even
    EXPECT_EQ(m.top[0].level, Level::ok);

    // Fewer than five apps give just as many rows, with no padding.
    EXPECT_EQ(CPUCardModel::build(mac(apps.first(2)), {}, false).top.size(), 2);
    EXPECT_TRUE(CPUCardModel::build(mac(), {}, false).top.isEmpty());
}

TEST(SyncCardModel, SyncRows)
{
    using State = SyncItem::State;
    // The items cover the states with and without a time and a progress, since the value shown
    // depends on more than the state.
    const QList<SyncItem> items = {
        {u"iCloud Drive"_s, u"icloud"_s, State::syncing, u"выгружается"_s, now.addSecs(-600), 0.62},
        {u"Фото"_s, u"icloud"_s, State::syncing, u"ждёт"_s, std::nullopt, std::nullopt},
        {u"Диск"_s, u"disk"_s, State::paused, u"пауза"_s, std::nullopt, std::nullopt},
        {u"Архив"_s, u"disk"_s, State::error, u"сбой"_s, now.addSecs(-7200), 0.3},
        {u"Прочее"_s, u"disk"_s, State::unknown, u""_s, std::nullopt, std::nullopt},
        {u"Зеркало"_s, u"disk"_s, State::synced, u""_s, std::nullopt, std::nullopt},
        {u"Облако"_s, u"disk"_s, State::unknown, u""_s, now.addSecs(-60), std::nullopt},
        // The Store's own item on a system without iCloud Drive.
        MacSpecsReader::iCloud(u"/nonexistent"_s),
    };
    const SyncCardModel m = SyncCardModel::build(items, {}, std::nullopt, now);
    ASSERT_EQ(m.sync.size(), 8);
    // A known time wins over the state's word, so the failed item reads "2 ч назад" and only its
    // level tells of the failure. Its progress of 0.3 is dropped, while the syncing item keeps
    // 0.62. An unknown state is muted only when there is no time either: the item seen a minute
    // ago is shown as usual.
    const struct {
        Level level;
        const char16_t* value;
        std::optional<double> progress;
        bool muted;
    } expected[] = {{Level::ok, u"10 мин назад", 0.62, false},
                    {Level::ok, u"синхронизируется", {}, false},
                    {Level::warn, u"на паузе", {}, false},
                    {Level::bad, u"2 ч назад", {}, false},
                    {Level::ok, u"нет данных", {}, true},
                    {Level::ok, u"синхронизировано", {}, false},
                    {Level::ok, u"1 мин назад", {}, false},
                    {Level::ok, u"нет данных", {}, true}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.sync[i].row.level, expected[i].level) << i;
        EXPECT_EQ(m.sync[i].row.value, QString::fromUtf16(expected[i].value)) << i;
        EXPECT_EQ(m.sync[i].progress, expected[i].progress) << i;
        EXPECT_EQ(m.sync[i].muted, expected[i].muted) << i;
        // Title and detail pass through unchanged, and the rows keep the order of the items.
        EXPECT_EQ(m.sync[i].row.title, items[i].name);
        EXPECT_EQ(m.sync[i].row.subtitle, items[i].detail);
    }
}

TEST(SyncCardModel, BackupsAndVolumes)
{
    // The level comes with the status and is not worked out from the age. The second backup has no
    // time at all, so its value is a dash and the reason stays in the subtitle.
    const QList<BackupStatus> backups = {
        {u"backup.vault"_s, u"Архив"_s, now.addSecs(-3 * 86400), Level::warn, u"давно"_s},
        {u"backup.tm"_s, u"Time Machine"_s, std::nullopt, Level::bad, u"нет копии"_s}};
    MacSnapshot m = mac();
    SyncCardModel model = SyncCardModel::build({}, backups, m, now);
    ASSERT_EQ(model.backups.size(), 2);
    EXPECT_EQ(model.backups[0].value, u"3 дн назад"_s);
    EXPECT_EQ(model.backups[0].level, Level::warn);
    EXPECT_EQ(model.backups[1].value, u"—"_s);
    EXPECT_EQ(model.backups[1].subtitle, u"нет копии"_s);
    EXPECT_FALSE(model.showVolumes); // one volume: the Mac card shows it

    // Now there are three disks, but two volume rows are expected: the one at "/" is left out of
    // the list.
    m.disks.append({u"Внешний"_s, u"/Volumes/A"_s, 1000 * GiB, 410 * GiB + GiB / 2});
    m.disks.append({u"Флешка"_s, u"/Volumes/B"_s, 64 * GiB, 12 * GiB});
    model = SyncCardModel::build({}, {}, m, now);
    EXPECT_TRUE(model.showVolumes);
    ASSERT_EQ(model.volumes.size(), 2);
    EXPECT_EQ(model.volumes[0].title, u"Внешний"_s);
    EXPECT_EQ(model.volumes[0].subtitle, u"/Volumes/A"_s);
    EXPECT_EQ(model.volumes[0].value, u"свободно 410 ГБ"_s); // 410.5 goes to even
    EXPECT_EQ(model.volumes[1].value, u"свободно 12 ГБ"_s);
    // With no snapshot there are no disks to count, so the section stays hidden.
    EXPECT_EQ(SyncCardModel::build({}, {}, std::nullopt, now).showVolumes, false);
}
