// The process's table of descriptors, in a child whose table is spent but for a few: claims
// stop short of the reserve, claims held at once never share room, and the limit is raised
// toward the hard one but never lowered.
#include "platform/Descriptors.h"

#include "support/SpentDescriptors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

TEST(Descriptors, ClaimsStopShortOfTheReserveAndNeverShareRoom)
{
    // The child's soft limit is 512 at most: a reserve of 128, and two more left free.
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    ASSERT_GE(limits.rlim_cur, 512u) << "the test needs a soft limit of 512";
    const auto lines = withDescriptorsSpent(130, [](const std::function<void()>& giveBack) {
        QStringList out{QString::number(Descriptors::reserve()),
                        QString::number(Descriptors::left())};
        std::vector<Descriptors::Claim> held;
        while (std::optional<Descriptors::Claim> claim = Descriptors::claim())
            held.push_back(std::move(*claim));
        out << QString::number(held.size());
        // Two at once do not fit where one does.
        held.pop_back();
        out << QString::number(Descriptors::claim(2).has_value())
            << QString::number(Descriptors::claim(1).has_value());
        held.clear();
        giveBack();
        int many = 0;
        while (many < 200 && Descriptors::claim())
            ++many; // each claim ends at once
        out << QString::number(many);
        return out;
    });
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{u"128"_s, u"130"_s, u"2"_s, u"0"_s, u"1"_s, u"200"_s}));
}

TEST(Descriptors, TheSoftLimitIsRaisedTowardTheHardOneAndNeverLowered)
{
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    ASSERT_GE(limits.rlim_max, 2048u) << "the test lowers a hard limit of 2048 at least";
    const auto lines = withDescriptorsSpent(1000, [](const std::function<void()>&) {
        rlimit limits{};
        ::getrlimit(RLIMIT_NOFILE, &limits);
        limits.rlim_cur = 256;
        limits.rlim_max = 2048;
        if (::setrlimit(RLIMIT_NOFILE, &limits) != 0)
            return QStringList{u"not set"_s};
        QStringList out;
        for (const int ceiling : {1024, 4096, 512}) {
            Descriptors::raiseLimit(ceiling);
            out << QString::number(Descriptors::limit());
        }
        return out;
    });
    ASSERT_TRUE(lines);
    // To the ceiling, then to the hard limit, and never down again.
    EXPECT_EQ(*lines, (QStringList{u"1024"_s, u"2048"_s, u"2048"_s}));
}
