/*
 * Checks that reading a machine's specifications from a directory tree takes what the tree offers
 * and otherwise falls back or stays empty. The first test gives several fixture trees and a
 * nonexistent root to the same reader, so differences between the results come from the trees. The
 * second asks about iCloud twice in one temporary home, before and after the folder is created, so
 * its order matters.
 */
#include "collectors/MacSpecsReader.h"

#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacSpecsReader, ReadsTheTreeWithFallbacks)
{
    const MacSpecs hybrid = MacSpecsReader::read(fixturePath(u"platform/hybrid"_s));
    EXPECT_EQ(hybrid.model, u"HP Laptop 14 Pro"_s);
    EXPECT_EQ(hybrid.chip, u"13th Gen Intel(R) Core(TM) i7-1360P"_s);
    EXPECT_EQ(hybrid.performanceCores, 2);
    EXPECT_EQ(hybrid.efficiencyCores, 4);
    EXPECT_EQ(hybrid.os, u"Debian GNU/Linux 12"_s);
    EXPECT_GT(hybrid.storage, 0u);

    // This tree yields no kernel, and the field stays absent rather than taking the running
    // machine's.
    EXPECT_EQ(hybrid.kernel, std::nullopt);

    // Nothing readable: no name rather than a Mac's, the processor's architecture.
    const MacSpecs none = MacSpecsReader::read(u"/nonexistent"_s);
    EXPECT_EQ(none.model, QString());
    EXPECT_EQ(none.chip, QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(none.storageKind, std::nullopt);
    EXPECT_EQ(none.memoryKind, std::nullopt);
    EXPECT_EQ(none.performanceCores, std::nullopt);
    EXPECT_FALSE(none.toJson().contains("efficiencyCores"_L1));
    EXPECT_EQ(none.storage, 0u);
    // Core count and memory fall back to the running machine, so both sides ask the same system.
    EXPECT_EQ(none.cores, SystemInfo::processorCount());
    EXPECT_EQ(none.memory, SystemInfo::physicalMemory());
    EXPECT_GT(none.memory, 0u);

    EXPECT_EQ(MacSpecsReader::read(fixturePath(u"platform/plain"_s)).model, QString());

    const MacSpecs nvme = MacSpecsReader::read(fixturePath(u"platform/nvme"_s));
    EXPECT_EQ(nvme.model, u"Dell XPS 13 9310"_s);
    EXPECT_EQ(nvme.storageKind, u"SSD"_s);
    EXPECT_EQ(nvme.kernel, u"Linux 6.1"_s);
}

TEST(MacSpecsReader, ICloudFollowsTheFolder)
{
    TempHome home;
    const SyncItem off = MacSpecsReader::iCloud(home.path());
    EXPECT_EQ(off.name, u"iCloud Drive"_s);
    EXPECT_EQ(off.kind, u"icloud"_s);
    // iCloud Drive cannot exist here: absent, at level ok, not a paused drive.
    EXPECT_EQ(off.state, SyncItem::State::unknown);
    EXPECT_EQ(off.level(), Level::ok);
    EXPECT_EQ(off.detail, u"недоступен в Linux"_s);
    EXPECT_EQ(off.last, std::nullopt);
    EXPECT_EQ(off.progress, std::nullopt);

    ASSERT_TRUE(QDir(home.path()).mkpath(u"Library/Mobile Documents/com~apple~CloudDocs"_s));
    const SyncItem on = MacSpecsReader::iCloud(home.path());
    // Creating the folder changes the detail text but not the state.
    EXPECT_EQ(on.state, SyncItem::State::unknown);
    EXPECT_EQ(on.detail, u"подключён · ход выгрузки не читается"_s);
}
