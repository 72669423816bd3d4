#include "platform/Specs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Specs, HybridProcessor)
{
    const QString root = fixturePath(u"platform/hybrid"_s);
    EXPECT_EQ(Specs::model(root), u"HP Laptop 14 Pro"_s);
    EXPECT_EQ(Specs::chip(root), u"13th Gen Intel(R) Core(TM) i7-1360P"_s);
    EXPECT_EQ(Specs::performanceCores(root), 2); // two cores of two threads each
    EXPECT_EQ(Specs::efficiencyCores(root), 4);
    EXPECT_EQ(Specs::os(root), u"Debian GNU/Linux 12"_s);
}

TEST(Specs, SparseAndMissingSources)
{
    const QString plain = fixturePath(u"platform/plain"_s);
    EXPECT_EQ(Specs::model(plain), std::nullopt); // present but empty
    EXPECT_EQ(Specs::chip(plain), std::nullopt);
    EXPECT_EQ(Specs::performanceCores(plain), std::nullopt); // unreadable list
    EXPECT_EQ(Specs::efficiencyCores(plain), std::nullopt);
    EXPECT_EQ(Specs::os(plain), u"Arch Linux"_s);

    EXPECT_EQ(Specs::model(u"/nonexistent"_s), std::nullopt);
    EXPECT_EQ(Specs::os(u"/nonexistent"_s), u"Linux"_s);
    EXPECT_EQ(Specs::kernelName(u"/nonexistent"_s), u"Linux"_s);
    EXPECT_EQ(Specs::kernel(u"/nonexistent"_s), std::nullopt);
    EXPECT_EQ(Specs::storageKind(u"/nonexistent"_s), std::nullopt);
    EXPECT_EQ(Specs::memoryKind(u"/nonexistent"_s), std::nullopt);
}

// The model with its maker, the disk under "/" and the kernel, from trees laid out as sysfs
// and proc lay them out.
TEST(Specs, MachineDiskAndKernel)
{
    const struct {
        const char* tree;
        std::optional<QString> model, storage, memory, kernel;
    } cases[] = {
        // A firmware name without its maker's; "/" on an NVMe partition, by device number.
        {"nvme", u"Dell XPS 13 9310"_s, u"SSD"_s, std::nullopt, u"Linux 6.1"_s},
        // Nothing names the machine; "/" is a btrfs volume, found by its device's name, on a
        // spinning disk; the memory controller lists its modules.
        {"sata", std::nullopt, u"HDD"_s, u"DDR4"_s, u"Linux 5.10"_s},
        // A placeholder in the firmware, the board's device tree instead; "/" on a mapped
        // device over a card and a spinning disk.
        {"mapped", u"Raspberry Pi 4 Model B Rev 1.4"_s, u"HDD"_s, std::nullopt, std::nullopt},
        // "/" on an overlay has no disk of its own.
        {"plain", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // A name that carries its maker already.
        {"hybrid", u"HP Laptop 14 Pro"_s, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString root = fixturePath(u"platform/"_s + QLatin1StringView(c.tree));
        EXPECT_EQ(Specs::model(root), c.model) << c.tree;
        EXPECT_EQ(Specs::storageKind(root), c.storage) << c.tree;
        EXPECT_EQ(Specs::memoryKind(root), c.memory) << c.tree;
        EXPECT_EQ(Specs::kernel(root), c.kernel) << c.tree;
    }
}

// This machine: whatever it is, the kernel is read and the disk kind is one of the two.
TEST(Specs, ThisMachine)
{
    const auto kernel = Specs::kernel();
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(kernel->startsWith(u"Linux "_s)) << kernel->toStdString();
    if (const auto kind = Specs::storageKind()) {
        EXPECT_TRUE(*kind == u"SSD"_s || *kind == u"HDD"_s);
    }
}
