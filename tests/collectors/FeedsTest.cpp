/*
 * Checks how a folder of JSON files is read into a ModuleExtras. The baseline comes in two steps:
 * callerExtras() builds what the caller already knows, and readFull() reads the complete fixture
 * folder over it. The failure tests then read a broken, empty or absent folder over that filled
 * value and compare whole structs, so a field that was wrongly reset shows up as well as one
 * wrongly set. This rests on equality reaching into nested values, which has its own test.
 */
#include "collectors/Feeds.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString full = fixturePath(u"feeds/full"_s);
const QString broken = fixturePath(u"feeds/broken"_s);

// Reduces a list to one string per record, in list order, so a single comparison checks the count,
// the order and the identity of the records.
template <class T, class F> QStringList names(const QList<T>& records, F name)
{
    QStringList result;
    for (const T& record : records)
        result.append(name(record));
    return result;
}

// What the Store hands in: the Mac's specifications and its own iCloud Drive item.
ModuleExtras callerExtras()
{
    ModuleExtras extras;
    // The 1ull keeps the shifts 64 bits wide: 1ull << 34 is 16 GiB and 1ull << 39 is 512 GiB, both
    // beyond a 32-bit int.
    extras.specs =
        MacSpecs{u"Mac15,3"_s, u"Apple M3"_s, 8, 4, 4, 1ull << 34, 1ull << 39, u"macOS 14.5"_s};
    extras.sync = {SyncItem{u"iCloud Drive"_s, u"icloud"_s, SyncItem::State::unknown,
                            u"подключён · ход выгрузки не читается"_s, std::nullopt, std::nullopt}};
    return extras;
}

ModuleExtras readFull()
{
    ModuleExtras extras = callerExtras();
    Feeds::read(extras, full);
    return extras;
}

TEST(Feeds, ReadsEveryFileOfTheFolder)
{
    // The starting value already holds specs and a sync item, so the test can tell a field that is
    // kept from one that is replaced.
    const ModuleExtras extras = readFull();

    EXPECT_EQ(extras.specs, callerExtras().specs);
    // A readable sync.json replaces the caller's iCloud Drive item.
    EXPECT_EQ(names(extras.sync, [](auto& s) { return s.name; }),
              (QStringList{u"Фото"_s, u"NAS"_s}));
    EXPECT_EQ(extras.sync[0].progress, 0.35);

    // ASSERT ends the test here when the network is absent; the lines below dereference the
    // optional.
    ASSERT_TRUE(extras.network);
    EXPECT_EQ(extras.network->router, u"Keenetic Giga"_s);
    ASSERT_EQ(extras.network->devices.size(), 2);
    EXPECT_EQ(extras.network->devices[1].kind, NetDevice::Kind::speaker);
    EXPECT_EQ(extras.network->devices[1].address, std::nullopt);

    EXPECT_EQ(names(extras.agents, [](auto& a) { return a.id; }),
              (QStringList{u"planner"_s, u"coder"_s}));
    // 1742014800 is 2025-03-15 05:00:00 UTC.
    EXPECT_EQ(extras.agents[0].since, QDateTime::fromSecsSinceEpoch(1742014800, Qt::UTC));
    EXPECT_EQ(names(extras.hostings, [](auto& h) { return h.name; }),
              (QStringList{u"blog"_s, u"shop"_s}));
    // Largest first; the two folders of 30 keep their file order.
    EXPECT_EQ(names(extras.folders, [](auto& f) { return f.name; }),
              (QStringList{u"thirty-first"_s, u"thirty-second"_s, u"twenty"_s, u"ten"_s}));
    EXPECT_EQ(names(extras.mailboxes, [](auto& m) { return m.address; }),
              (QStringList{u"me@example.org"_s, u"old@example.org"_s}));
    EXPECT_EQ(names(extras.mailSessions, [](auto& m) { return m.client; }),
              (QStringList{u"iPhone"_s, u"Thunderbird"_s}));
    EXPECT_EQ(names(extras.quotas, [](auto& q) { return q.name; }),
              (QStringList{u"OpenAI"_s, u"Deepgram"_s}));
    EXPECT_EQ(names(extras.scripts, [](auto& s) { return s.name; }),
              (QStringList{u"backup-db"_s, u"rotate-logs"_s}));
    EXPECT_EQ(extras.scripts[0].detail, u"код 2: нет места"_s);

    ASSERT_EQ(extras.botLogs.size(), 2);
    // value() gives an empty list for an unknown unit, so a missing log fails the comparison.
    EXPECT_EQ(names(extras.botLogs.value(u"weather-bot.service"_s), [](auto& l) { return l.text; }),
              (QStringList{u"запущен"_s, u"таймаут API"_s}));
    EXPECT_TRUE(extras.botLogs.contains(u"news-bot.service"_s));

    // The first record of a host stays.
    ASSERT_EQ(extras.vpnNodes.size(), 2);
    EXPECT_EQ(extras.vpnNodes.value(u"nl.example.net"_s).location, u"Амстердам"_s);
    // 3221225472 is 3 GiB, more than a signed 32-bit counter can hold.
    EXPECT_EQ(extras.vpnNodes.value(u"nl.example.net"_s).trafficToday, 3221225472u);
    EXPECT_TRUE(extras.vpnNodes.value(u"de.example.net"_s).protocols.isEmpty());
}

TEST(Feeds, BrokenFilesLeaveTheirFieldsAlone)
{
    // Every file of the broken folder fails in its own way (an array for the network, a
    // missing key, cut-off JSON, a negative size, an object for a list, a date with
    // fractions, a folder in place of a file), scripts.json is missing, and the two files
    // that decode hold empty lists.
    const ModuleExtras before = readFull();
    // Starts from filled fields: with empty ones, a failed file that cleared its field would go
    // unnoticed.
    ModuleExtras extras = before;
    Feeds::read(extras, broken);

    ModuleExtras expected = before;
    // An empty list that decodes is a real answer and replaces the old records, unlike a file that
    // fails.
    expected.quotas.clear();
    expected.sync.clear();
    EXPECT_EQ(extras, expected);
    EXPECT_TRUE(extras.sync.isEmpty());
}

TEST(Feeds, EmptyOrMissingFolderChangesNothing)
{
    const QTemporaryDir empty;
    // The second path lies inside the empty folder and is not created, so it stands for a missing
    // one.
    for (const QString& dir : {empty.path(), empty.filePath(u"absent"_s)}) {
        ModuleExtras extras = readFull();
        Feeds::read(extras, dir);
        EXPECT_EQ(extras, readFull()) << dir.toStdString();
        ModuleExtras fresh = callerExtras();
        Feeds::read(fresh, dir);
        EXPECT_EQ(fresh, callerExtras()) << dir.toStdString();
    }
}

TEST(Feeds, OnlyRegularFilesOfAtMost64MiBAreRead)
{
    const QTemporaryDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // check the file type first could hang here.
    makeFifo(dir.filePath(u"network.json"_s));
    {
        QFile huge(dir.filePath(u"agents.json"_s));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[");
        // 64 << 20 is 67108864 bytes; the extra one puts the file just past the limit.
        ASSERT_TRUE(huge.resize((qint64(64) << 20) + 1));
    }
    EXPECT_EQ(Feeds::loadJson(u"network"_s, dir.path()), std::nullopt);
    EXPECT_EQ(Feeds::loadJson(u"agents"_s, dir.path()), std::nullopt);
    // The same refusal seen through read(): the network and agents already held stay.
    ModuleExtras extras = readFull();
    Feeds::read(extras, dir.path());
    EXPECT_EQ(extras, readFull());
}

TEST(Feeds, EqualityCoversNestedValues)
{
    const ModuleExtras a = readFull();
    EXPECT_EQ(a, readFull());
    EXPECT_NE(a, ModuleExtras());

    // Each block starts again from a and changes one nested value, so no difference can hide
    // behind an earlier one.
    ModuleExtras changed = a;
    changed.agents[0].log[0].level = 2;
    EXPECT_NE(changed, a);
    changed = a;
    changed.vpnNodes[u"de.example.net"_s].connections = 1;
    EXPECT_NE(changed, a);
    changed = a;
    // Adds the two lines of the other bot, so the lists differ in length.
    changed.botLogs[u"news-bot.service"_s].append(a.botLogs.value(u"weather-bot.service"_s));
    EXPECT_NE(changed, a);
    changed = a;
    // An optional without a value must differ from one that is set.
    changed.specs->performanceCores.reset();
    EXPECT_NE(changed, a);
}

TEST(Feeds, DirectoryIsInTheSettingsFolder)
{
    // Must come before directory() is called, as the expected path lies inside this temporary
    // home.
    const TempHome home;
    EXPECT_EQ(Feeds::directory(),
              QDir(home.path()).filePath(u"Library/Application Support/Pelorix/feeds"_s));
    home.write(u"Library/Application Support/Pelorix/feeds/quotas.json"_s,
               R"([{"name": "n", "used": 1, "limit": 4, "unit": "$"}])");
    ModuleExtras extras;
    Feeds::read(extras, Feeds::directory());
    ASSERT_EQ(extras.quotas.size(), 1);
    // The ratio is used over limit: 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(extras.quotas[0].ratio(), 0.25);
}

} // namespace
