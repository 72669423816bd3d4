#include "platform/Specs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Specs, HybridProcessor)
{
    const QString root = fixturePath(u"platform/hybrid"_s);
    EXPECT_EQ(Specs::model(root), u"Laptop 14 Pro"_s);
    EXPECT_EQ(Specs::chip(root), u"13th Gen Intel(R) Core(TM) i7-1360P"_s);
    EXPECT_EQ(Specs::performanceCores(root), 2); // two cores of two threads each
    EXPECT_EQ(Specs::efficiencyCores(root), 4);
    EXPECT_EQ(Specs::os(root), u"Debian GNU/Linux 12"_s);
}

TEST(Specs, SparseAndMissingSources)
{
    const QString plain = fixturePath(u"platform/plain"_s);
    EXPECT_EQ(Specs::model(plain), QString()); // present but empty
    EXPECT_EQ(Specs::chip(plain), std::nullopt);
    EXPECT_EQ(Specs::performanceCores(plain), std::nullopt); // unreadable list
    EXPECT_EQ(Specs::efficiencyCores(plain), std::nullopt);
    EXPECT_EQ(Specs::os(plain), u"Arch Linux"_s);

    EXPECT_EQ(Specs::model(u"/nonexistent"_s), std::nullopt);
    EXPECT_EQ(Specs::os(u"/nonexistent"_s), u"Linux"_s);
}
