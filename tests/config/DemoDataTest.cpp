/*
 * Checks the demo data for spark series, site names, local backups, the Mac snapshot and AI limits
 * against known values. Functions that take a clock are run with two different times, which shows
 * that their dates are offsets from the argument and not fixed moments.
 */
#include "config/DemoData.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two clocks a little over a day apart, so every date must move by exactly that much.
const QDateTime firstNow = QDateTime::fromSecsSinceEpoch(1'780'000'000);
// 90,061 seconds is one day, one hour, one minute and one second, so a date rounded to any of
// these units would not match.
const QDateTime laterNow = firstNow.addSecs(90'061);

} // namespace

TEST(DemoData, SparksHoldSeventeenSeriesOfTheWave)
{
    const auto sparks = DemoData::sparks();
    EXPECT_EQ(sparks.size(), 17);
    for (auto it = sparks.cbegin(); it != sparks.cend(); ++it)
        EXPECT_EQ(it.value().size(), 60) << it.key().toStdString();

    const QList<QString>& sites = DemoData::sites();
    ASSERT_EQ(sites.size(), 5);
    // Spot checks at the start, inside and at the end of a series; index 59 is the last of 60
    // samples.
    const struct {
        QString key;
        int index;
        double value;
    } points[] = {
        {u"mac.mem"_s, 0, 62.0},
        {u"mac.cpu"_s, 7, 40.322585230702536},
        {u"vps.cpu"_s, 59, 14.870737162653523},
        {u"site."_s + sites[3] + u".ms"_s, 30, 320.4179468635906},
    };
    for (const auto& p : points) {
        ASSERT_TRUE(sparks.contains(p.key)) << p.key.toStdString();
        EXPECT_NEAR(sparks[p.key][p.index], p.value, 1e-9) << p.key.toStdString();
    }

    // Only the third site (k == 2) has an outage, three samples long at indexes 20 to 22; the
    // other samples are exactly 1.
    for (qsizetype k = 0; k < sites.size(); ++k) {
        const QList<double> up = sparks.value(u"site."_s + sites[k] + u".up"_s);
        ASSERT_EQ(up.size(), 60);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(up[i], k == 2 && i >= 20 && i <= 22 ? 0.0 : 1.0) << k << " " << i;
    }
    // Site names are built into the spark keys, so a duplicate name would make two sites share one
    // series.
    EXPECT_EQ(QSet<QString>(sites.begin(), sites.end()).size(), 5);
    for (const QString& site : sites)
        EXPECT_TRUE(site.endsWith(u".example.org"_s));
}

TEST(DemoData, LocalBackupsUseUnprefixedKeysAndMoveWithNow)
{
    for (const QDateTime& now : {firstNow, laterNow}) {
        const QList<BackupStatus> backups = DemoData::localBackups(now);
        ASSERT_EQ(backups.size(), 2);
        EXPECT_EQ(backups[0].key, u"vault"_s);
        EXPECT_EQ(backups[1].key, u"tm"_s);
        // The offsets are 7 hours (25,200 s) and 26 hours (93,600 s) before now.
        EXPECT_EQ(backups[0].last, now.addSecs(-25'200));
        EXPECT_EQ(backups[1].last, now.addSecs(-93'600));
        EXPECT_EQ(backups, DemoData::localBackups(now));
    }
}

TEST(DemoData, FixedMembersRepeat)
{
    const MacSnapshot mac = DemoData::mac();
    EXPECT_EQ(mac, DemoData::mac());
    EXPECT_EQ(mac.apps.size(), 12);
    EXPECT_EQ(mac.apps.front().name, u"Xcode"_s);
    // 16 GiB in bytes; the cast comes first because shifting a 32-bit int this far would overflow.
    EXPECT_EQ(mac.memory.total, quint64(16) << 30);
    EXPECT_EQ(mac.disks.front().path, u"/"_s);
    // Compares addresses: each call must return a reference to the same list, not a new one.
    EXPECT_EQ(&DemoData::sites(), &DemoData::sites());

    for (const QDateTime& now : {firstNow, laterNow}) {
        const QList<AILimit> ai = DemoData::ai(now);
        ASSERT_EQ(ai.size(), 2);
        EXPECT_EQ(ai[0].name, u"Claude"_s);
        EXPECT_EQ(ai[1].name, u"Codex"_s);
        EXPECT_EQ(ai[0].asOf, now);
        EXPECT_EQ(ai[1].windows[1].resetsAt, now.addSecs(172'800));
        EXPECT_DOUBLE_EQ(ai[1].maxUsed(), 0.58);
    }
}
