#include "platform/Volumes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Volumes, MountedVolumesOfATree)
{
    const QString root = fixturePath(u"platform/volumes"_s);
    const QList<Volumes::Volume> volumes = Volumes::mounted(root);
    QStringList paths, names;
    for (const auto& v : volumes) {
        paths << v.path;
        names << v.name;
        // Every mount point of the tree lies on the disk the tree is on.
        EXPECT_EQ(v.total, Volumes::totalCapacity(root)) << v.path.toStdString();
        EXPECT_TRUE(v.available);
    }
    // "/" is listed although it is an overlay; proc and tmpfs are not; the second mount on
    // /mnt/Data hides the first.
    EXPECT_EQ(paths, (QStringList{u"/"_s, u"/media/usb"_s, u"/run/media/owner/My Photos"_s,
                                  u"/home"_s, u"/mnt/alpha"_s, u"/mnt/Data"_s}));
    EXPECT_EQ(names,
              (QStringList{QString(), u"USB KEY"_s, QString(), QString(), u"Zeta"_s, QString()}));
    EXPECT_TRUE(Volumes::mounted(u"/nonexistent"_s).isEmpty());
}

TEST(Volumes, OnlyWantedMountsAreListedAndMeasured)
{
    const QString root = fixturePath(u"platform/volumes"_s);
    QStringList asked;
    const QList<Volumes::Volume> volumes = Volumes::mounted(root, [&](QStringView path) {
        asked << path.toString();
        return path == u"/" || Volumes::isExtraPlace(path);
    });
    QStringList paths;
    for (const auto& v : volumes) {
        paths << v.path;
        EXPECT_TRUE(v.total) << v.path.toStdString();
    }
    EXPECT_EQ(paths, (QStringList{u"/"_s, u"/media/usb"_s, u"/run/media/owner/My Photos"_s,
                                  u"/mnt/alpha"_s, u"/mnt/Data"_s}));
    // Asked before anything else about each real mount, pseudo file systems never.
    EXPECT_TRUE(asked.contains(u"/home"_s));
    EXPECT_FALSE(asked.contains(u"/proc"_s));
}

TEST(Volumes, ThisMachineHasItsRoot)
{
    const auto volumes = Volumes::mounted();
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [](const auto& v) { return v.path == u"/"_s && v.total > 0; }));
}

TEST(Volumes, ExtraPlaces)
{
    for (const auto& [path, extra] : QList<std::pair<QString, bool>>{{u"/media/usb"_s, true},
                                                                     {u"/run/media/u/X"_s, true},
                                                                     {u"/mnt/Data"_s, true},
                                                                     {u"/mnt"_s, false},
                                                                     {u"/home"_s, false},
                                                                     {u"/"_s, false}})
        EXPECT_EQ(Volumes::isExtraPlace(path), extra) << path.toStdString();
}
