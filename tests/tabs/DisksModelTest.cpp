/*
 * Checks how DisksModel turns disk sizes into labels, bar fractions and warning levels, for the
 * Mac's volumes, for servers and hostings, and for folders. The cases sit on the limits, one byte
 * to either side, and on input that cannot be right, such as more free than total, a total of zero
 * or a percentage that is not a number. The last test starts from a JSON file, so it covers the
 * way from the feed through ModuleExtras to the rows.
 */
#include "tabs/DisksModel.h"

#include "collectors/Feeds.h"
#include "collectors/Print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
// The cast makes the products below 64-bit; with a plain int, 500 * GiB would overflow.
constexpr quint64 GiB = quint64(1) << 30;

MacSnapshot macWith(QList<DiskInfo> disks)
{
    MacSnapshot mac;
    mac.disks = disks;
    return mac;
}

// Leaves the Mac out, so the volumes list plays no part and the servers list holds only what is
// passed here.
DisksModel::Volumes servers(std::optional<VPSInfo> vps, QList<ProbeResult> vpn = {},
                            QMap<QString, NodeState> nodes = {},
                            QList<HostingAccount> hostings = {})
{
    return DisksModel::volumes(std::nullopt, vps, vpn, nodes, hostings);
}

VPSInfo vpsDisk(quint64 used, quint64 total)
{
    VPSInfo vps;
    vps.name = u"VPS"_s;
    vps.diskUsed = used;
    vps.diskTotal = total;
    return vps;
}

} // namespace

TEST(DisksModel, VolumeTiles)
{
    // On the first volume 30 GiB free is still ok and one byte less is warn; 15 GiB is still warn
    // and one byte less is bad. At position 1 even 1 GiB free is ok.
    const struct {
        quint64 free;
        qsizetype position;
        Level level;
    } cases[] = {
        {15 * GiB, 0, Level::warn}, {15 * GiB - 1, 0, Level::bad}, {30 * GiB, 0, Level::ok},
        {30 * GiB - 1, 0, Level::warn}, {1 * GiB, 1, Level::ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisksModel::volumeLevel({u"d"_s, u"/"_s, 500 * GiB, c.free}, c.position), c.level)
            << c.free << " at " << c.position;

    // An ordinary volume, one of size zero and one that claims more free than it has.
    const auto model = DisksModel::volumes(
        macWith({{u"MacBook"_s, u"/"_s, 494 * GiB, 82 * GiB},
                 {u"Пустой"_s, u"/Volumes/Zero"_s, 0, 0},
                 {u"Странный"_s, u"/Volumes/Odd"_s, 10 * GiB, 12 * GiB}}),
        std::nullopt, {}, {}, {});
    ASSERT_EQ(model.volumes.size(), 3);
    EXPECT_EQ(model.volumes[0].free, u"82"_s);
    EXPECT_EQ(model.volumes[0].detail, u"занято 412 из 494 ГБ · 84%"_s); // rounded up, as df
    // The bar keeps the exact share, about 0.834, while the text above rounds it up to 84%.
    EXPECT_NEAR(model.volumes[0].value, 412.0 / 494.0, 1e-12);
    EXPECT_EQ(model.volumes[1].value, 0);
    EXPECT_EQ(model.volumes[1].detail, u"занято 0 из 0 ГБ · 0%"_s);
    EXPECT_EQ(model.volumes[2].value, 0); // more free than total: nothing used
    EXPECT_TRUE(model.servers.isEmpty());
    EXPECT_TRUE(DisksModel::volumes(std::nullopt, std::nullopt, {}, {}, {}).volumes.isEmpty());

    // The blocks kept for root are neither used nor free: df reads 23G used, 73G available, 24%.
    const auto reserved = DisksModel::volumes(
        macWith({{u"MacBook"_s, u"/"_s, 252 * GiB, 73 * GiB, 156 * GiB}}), std::nullopt, {}, {},
        {});
    ASSERT_EQ(reserved.volumes.size(), 1);
    EXPECT_EQ(reserved.volumes[0].free, u"73"_s);
    EXPECT_EQ(reserved.volumes[0].detail, u"занято 23 из 252 ГБ · 24%"_s);
    // Used is 252 − 73 − 156 = 23, and the share is taken of 23 + 73 = 96, not of 252: 23.96%,
    // shown as 24%.
    EXPECT_NEAR(reserved.volumes[0].value, 23.0 / 96.0, 1e-12);
}

TEST(DisksModel, VPSMeter)
{
    // 23 of 30 is 77% used, less than the 79% of the first row, yet it is bad: the share alone
    // does not decide the level. With 120 used of 100 the free space stops at 0, where an unsigned
    // difference would wrap to a huge number.
    const struct {
        quint64 used, total;
        Level level;
        const char* text;
    } cases[] = {
        {79 * GiB, 100 * GiB, Level::ok, "свободно 21 из 100 ГБ"},
        {81 * GiB, 100 * GiB, Level::warn, "свободно 19 из 100 ГБ"},
        {23 * GiB, 30 * GiB, Level::bad, "свободно 7 из 30 ГБ"},
        {120 * GiB, 100 * GiB, Level::bad, "свободно 0 из 100 ГБ"},
        {0, 0, Level::bad, "свободно 0 из 0 ГБ"},
    };
    for (const auto& c : cases) {
        const auto meter = servers(vpsDisk(c.used, c.total)).servers[0];
        EXPECT_EQ(meter.level, c.level) << c.used;
        EXPECT_EQ(meter.text, QString::fromUtf8(c.text));
        // The mark on the bar stays at 0.85 whatever the level is.
        EXPECT_EQ(meter.warnAt, 0.85);
        EXPECT_EQ(meter.label, u"VPS"_s);
    }
    // Whole gigabytes round printf-style: 20.5 free gives 20.
    EXPECT_EQ(servers(vpsDisk(GiB * 59 / 2, 50 * GiB)).servers[0].text, u"свободно 20 из 50 ГБ"_s);
}

TEST(DisksModel, NodeAndHostingMeters)
{
    // The second field is the key into the nodes map below; the first is only the label.
    const QList<ProbeResult> vpn = {{u"NL"_s, u"nl"_s, true, std::nullopt, 1},
                                    {u"DE"_s, u"de"_s, true, std::nullopt, 1},
                                    {u"Без ответа"_s, u"xx"_s, false, std::nullopt, std::nullopt}};
    // One value just under the limit and one on it; the third probe has no entry.
    QMap<QString, NodeState> nodes = {{u"nl"_s, {u"nl"_s, 0, 0, 89.9, {}}},
                                      {u"de"_s, {u"de"_s, 0, 0, 90, {}}}};
    // 3 GiB and two fifths give the "3,4" below. The second hosting has a limit of zero with 5
    // bytes used.
    const auto model = servers(std::nullopt, vpn, nodes,
                               {{u"Хостинг"_s, u"p"_s, u"plan"_s, 3 * GiB + 2 * GiB / 5, 10 * GiB, 1,
                                 std::nullopt, std::nullopt, true},
                                {u"Ноль"_s, u"p"_s, u"plan"_s, 5, 0, 1, std::nullopt,
                                 std::nullopt, true}});
    ASSERT_EQ(model.servers.size(), 4); // the node that did not answer has no meter
    EXPECT_EQ(model.servers[0].label, u"NL"_s);
    // 89.9 is cut to 89, not rounded to 90, so the text does not show the limit while the level is
    // still ok.
    EXPECT_EQ(model.servers[0].text, u"занято 89%"_s);
    EXPECT_EQ(model.servers[0].shown(), Level::ok);
    EXPECT_EQ(model.servers[1].text, u"занято 90%"_s);
    EXPECT_EQ(model.servers[1].shown(), Level::bad);
    EXPECT_EQ(model.servers[2].text, u"3,4 из 10 ГБ"_s);
    EXPECT_EQ(model.servers[2].warnAt, 0.9);
    // Hosting meters carry no level of their own, unlike the VPS meter, whose level is set.
    EXPECT_FALSE(model.servers[2].level);
    // 5 of 0 gives an empty bar, not an infinite one.
    EXPECT_EQ(model.servers[3].value, 0);

    // A figure that is not a number must reach neither the text nor the bar.
    nodes[u"nl"_s].diskPercent = std::numeric_limits<double>::quiet_NaN();
    // Copied out, because the model it is taken from is gone at the end of this statement.
    const auto odd = servers(std::nullopt, vpn, nodes).servers[0];
    EXPECT_EQ(odd.text, u"занято —"_s);
    EXPECT_EQ(odd.value, 0);
}

TEST(DisksModel, FoldersKindsAndTotals)
{
    // "project" and "Project" differ only in case, and the match is exact: the first gets a
    // translated chip, the second is shown as it came.
    const QList<StorageFolder> folders = {
        {u"a"_s, u"project"_s, 5 * GiB, u"MacBook"_s, now.addSecs(-7200)},
        {u"b"_s, u"Project"_s, 3 * GiB, std::nullopt, std::nullopt},
        {u"c"_s, u"media"_s, 2 * GiB, std::nullopt, now.addSecs(-60)},
    };
    const auto model = DisksModel::folders(folders, now);
    EXPECT_EQ(model.trailing, u"всего 10,0 ГБ"_s);
    // Only folder a counts: 5 GiB, not 8, because "Project" is another kind.
    EXPECT_EQ(model.tiles[0].value, u"5,0 ГБ"_s);
    EXPECT_EQ(model.tiles[1].value, u"0 МБ"_s);
    EXPECT_EQ(model.tiles[2].value, u"0 МБ"_s);
    EXPECT_EQ(model.rows[0].chip, u"проект"_s);
    EXPECT_EQ(model.rows[1].chip, u"Project"_s);
    EXPECT_EQ(model.rows[2].chip, u"медиа"_s);
    EXPECT_EQ(model.rows[0].detail, u"MacBook · изменена 2 ч назад"_s);
    // With neither an owner nor a time there is nothing to join, and the detail is empty.
    EXPECT_EQ(model.rows[1].detail, QString());
    EXPECT_EQ(model.rows[2].detail, u"изменена 1 мин назад"_s);
    // Bars are relative to the largest folder: 3 of 5.
    EXPECT_DOUBLE_EQ(model.rows[1].value, 0.6);

    const auto zero = DisksModel::folders({{u"z"_s, u"vm"_s, 0, {}, {}}}, now);
    EXPECT_EQ(zero.rows[0].value, 0); // scale 1, never a division by zero
    // An empty list brings the feed notice, and the trailing total is left out instead of showing
    // zero.
    EXPECT_EQ(DisksModel::folders({}, now).notice,
              (FeedNotice{u"размеры папок"_s, u"folders"_s}));
    EXPECT_EQ(DisksModel::folders({}, now).trailing, QString());

    const quint64 max = std::numeric_limits<quint64>::max();
    const auto totals = DisksModel::folderTotalsByKind(
        {{u"x"_s, u"vm"_s, max - 1, {}, {}}, {u"y"_s, u"vm"_s, 5, {}, {}}});
    EXPECT_EQ(totals.value(u"vm"_s), max); // saturates instead of wrapping to 3
    // A kind without folders has no entry, so readers need a default; the tiles above show "0 МБ"
    // for it.
    EXPECT_FALSE(totals.contains(u"cache"_s));
}

TEST(DisksModel, FoldersFromTheFeedComeLargestFirst)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"folders.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The sizes are out of order on purpose, and two are equal.
    file.write(R"([
        {"name": "small", "kind": "cache", "size": 10},
        {"name": "big", "kind": "vm", "size": 300},
        {"name": "mid", "kind": "project", "size": 100},
        {"name": "mid2", "kind": "project", "size": 100}
    ])");
    // Closing writes out what QFile still buffers, before the feed is read from disk.
    file.close();
    ModuleExtras extras;
    Feeds::read(extras, dir.path());
    const auto model = DisksModel::folders(extras.folders, now);
    QStringList order;
    for (const auto& row : model.rows)
        order.append(row.name);
    // The two folders of 100 keep the order they have in the file.
    EXPECT_EQ(order, (QStringList{u"big"_s, u"mid"_s, u"mid2"_s, u"small"_s}));
    // 100 of the largest, 300.
    EXPECT_DOUBLE_EQ(model.rows[1].value, 1.0 / 3.0);
}
