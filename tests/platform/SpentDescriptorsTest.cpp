// The reads of the system's own figures in a process whose descriptors are all taken, as the
// sockets of an outage take them: each says why it could not read, none gives zeros or a
// shorter list, and each reads again once descriptors are back.
#include "platform/Memory.h"
#include "platform/Power.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"

#include "support/SpentDescriptors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Why the read failed, or absent when it read.
template <class T> std::optional<QString> failure(const std::expected<T, QString>& read)
{
    return read ? std::nullopt : std::optional(read.error());
}

} // namespace

TEST(SpentDescriptors, EveryReadSaysWhyAndMakesNoFigure)
{
    const QString processes = fixturePath(u"platform/processes/before/proc"_s);
    const QString volumes = fixturePath(u"platform/volumes"_s);
    const QString power = fixturePath(u"platform/laptop/sys"_s);
    const struct {
        const char* read;
        int spare; // descriptors left free
        std::function<std::optional<QString>()> attempt;
        std::optional<QString> source; // named in the reason; absent when it needs no descriptor
    } cases[] = {
        {"meminfo", 0, [] { return failure(Memory::read()); }, u"/proc/meminfo"_s},
        {"uptime", 0, [] { return failure(SystemInfo::uptime()); }, u"/proc/uptime"_s},
        // The C library asks the kernel with sysinfo(2).
        {"load", 0, [] { return failure(SystemInfo::loadAverages()); }, std::nullopt},
        {"process list, the tree", 0, [] { return failure(Processes::Sampler().read()); },
         u"/proc"_s},
        // The listing starts, and the processes' files cannot be opened: not a shorter list.
        {"process list, its processes", 3, [] { return failure(Processes::Sampler().read()); },
         u"/proc"_s},
        {"process list of a tree, its processes", 2,
         [processes] { return failure(Processes::Sampler().read(processes)); }, processes},
        // statvfs takes no descriptor; the table of mounts does.
        {"mount table", 0, [volumes] { return failure(Volumes::mounted(volumes)); },
         volumes + u"/proc/self/mountinfo"_s},
        {"power supplies", 0, [power] { return failure(Power::read(power)); },
         power + u"/class/power_supply"_s},
        {"a power supply's files", 1, [power] { return failure(Power::read(power)); },
         power + u"/class/power_supply"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        // Read once here first: the child inherits what the sanitizers learnt of the types on
        // the way, which they could not look up without a descriptor.
        ASSERT_EQ(c.attempt(), std::nullopt);
        const auto lines =
            withDescriptorsSpent(c.spare, [&](const std::function<void()>& giveBack) {
                const std::optional<QString> spent = c.attempt();
                giveBack();
                const std::optional<QString> after = c.attempt();
                return QStringList{spent ? *spent : u"read"_s, after ? *after : u"read"_s};
            });
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 2) << lines->join(u'|').toStdString();
        EXPECT_EQ((*lines)[0],
                  c.source ? *c.source + u": "_s + qt_error_string(EMFILE) : u"read"_s);
        EXPECT_EQ((*lines)[1], u"read"_s);
    }
}
