/*
 * Pins the raw numbers and the order of Level, and what makes two issues equal. The order matters
 * because the worst of several levels is taken with std::max.
 */
#include "common/Issue.h"
#include "common/Level.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

TEST(Level, FromRawAndOrder)
{
    EXPECT_EQ(levelFromRaw(0), Level::ok);
    EXPECT_EQ(levelFromRaw(1), Level::warn);
    EXPECT_EQ(levelFromRaw(2), Level::bad);
    EXPECT_EQ(levelFromRaw(3), std::nullopt);
    EXPECT_EQ(levelFromRaw(-1), std::nullopt);
    EXPECT_EQ(rawValue(Level::bad), 2);
    EXPECT_LT(Level::ok, Level::warn);
    EXPECT_LT(Level::warn, Level::bad);
    EXPECT_EQ(std::max({Level::warn, Level::bad, Level::ok}), Level::bad);
}

TEST(Issue, EqualityCoversEveryFieldAndFactOrder)
{
    const Issue a{
        u"mac.disk"_s, u"Мало места"_s, Level::warn, {u"Свободно: 10 ГБ"_s, u"Всего: 100 ГБ"_s}};
    Issue reordered = a;
    std::swap(reordered.facts[0], reordered.facts[1]);
    Issue otherLevel = a;
    otherLevel.level = Level::bad;

    EXPECT_EQ(a, Issue(a));
    EXPECT_NE(a, reordered);
    EXPECT_NE(a, otherLevel);
    // The id stays the same when the level changes, so equal ids do not mean equal issues. The set
    // below therefore merges the two copies of `a` but keeps `otherLevel`, which gives 2.
    EXPECT_EQ(a.id(), otherLevel.id());
    EXPECT_EQ(qHash(a), qHash(Issue(a)));
    EXPECT_EQ((QSet<Issue>{a, Issue(a), otherLevel}).size(), 2);

    const Issue bare{u"site.example.org"_s, u"Сайт не отвечает"_s, Level::bad, {}};
    EXPECT_TRUE(bare.facts.isEmpty());
}
