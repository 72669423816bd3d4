#include "platform/Volumes.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

TEST(Volumes, MountedVolumesOfATree)
{
    const QString root = fixturePath(u"platform/volumes"_s);
    const QList<Volumes::Volume> volumes = Volumes::mounted(root).value();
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
    const auto none = Volumes::mounted(u"/nonexistent"_s);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), u"/nonexistent/proc/self/mountinfo: "_s + qt_error_string(ENOENT));
}

TEST(Volumes, OnlyWantedMountsAreListedAndMeasured)
{
    const QString root = fixturePath(u"platform/volumes"_s);
    QStringList asked;
    const auto read = Volumes::mounted(root, [&](QStringView path) {
        asked << path.toString();
        return path == u"/" || Volumes::isExtraPlace(path);
    });
    ASSERT_TRUE(read);
    const QList<Volumes::Volume>& volumes = *read;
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
    const QList<Volumes::Volume> volumes = Volumes::mounted().value();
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

namespace {

QStringList pathsOf(const std::expected<QList<Volumes::Volume>, QString>& volumes)
{
    if (!volumes)
        return {u"(unreadable) "_s + volumes.error()};
    QStringList out;
    for (const auto& v : *volumes)
        out << v.path;
    return out;
}

QStringList openFiles()
{
    QStringList out;
    for (const QFileInfo& fd :
         QDir(u"/proc/self/fd"_s)
             .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        out << fd.symLinkTarget();
    return out;
}

// A copy of the fixture's tree that a test may change.
QString copyOfTheTree(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(u"root"_s);
    std::error_code error;
    std::filesystem::copy(fixturePath(u"platform/volumes"_s).toStdString(), root.toStdString(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks,
                          error);
    return error ? QString() : root;
}

// The paths mounted() lists for `table` read afresh, under a root it has never seen.
QStringList freshPaths(const QByteArray& table)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(u"proc/self"_s));
    QFile file(dir.filePath(u"proc/self/mountinfo"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size())
        return {u"(not written)"_s};
    file.close();
    return pathsOf(Volumes::mounted(dir.path()));
}

// A shell in a mount namespace of its own that runs the commands it is given.
class MountNamespace {
public:
    MountNamespace()
    {
        shell.start(u"unshare"_s,
                    {u"-rm"_s, u"sh"_s, u"-c"_s,
                     u"echo ready; while read -r c; do eval \"$c\" && echo ok || echo failed; "
                     u"done"_s});
        ready = shell.waitForReadyRead(10000) && shell.readLine() == "ready\n";
    }
    ~MountNamespace()
    {
        shell.closeWriteChannel();
        if (!shell.waitForFinished(5000))
            shell.kill();
    }
    bool run(const QString& command)
    {
        shell.write(command.toUtf8() + '\n');
        return shell.waitForReadyRead(10000) && shell.readLine() == "ok\n";
    }
    QString proc() const { return u"/proc/"_s + QString::number(shell.processId()); }
    QByteArray table() const
    {
        QFile file(proc() + u"/mountinfo"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool ready = false;

private:
    QProcess shell;
};

} // namespace

// A live mount table, read through a kept descriptor: what each call lists is the table as it
// is then, mounts stacked and taken away again included. The table is a child's in a mount
// namespace of its own, reached through a root whose proc/self is that child's.
TEST(Volumes, FollowsALiveMountTable)
{
    MountNamespace ns;
    if (!ns.ready)
        GTEST_SKIP() << "no mount namespace here";
    QTemporaryDir root, place;
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"proc"_s)));
    ASSERT_TRUE(QFile::link(ns.proc(), root.filePath(u"proc/self"_s)));
    // Any folder on the disk the sources are on: a bind mount has its file system's type.
    const QString source = fixturePath(u"platform/volumes/home"_s);
    const QString target = place.path();

    const QString table = ns.proc() + u"/mountinfo"_s;
    const QStringList before = pathsOf(Volumes::mounted(root.path()));
    EXPECT_EQ(before, freshPaths(ns.table()));
    EXPECT_FALSE(before.contains(target));
    EXPECT_EQ(openFiles().count(table), 1); // kept open

    const QString mount = u"mount --bind '"_s + source + u"' '"_s + target + u"'"_s,
                  unmount = u"umount '"_s + target + u"'"_s, nothing = u"true"_s;
    const struct {
        const QString& command;
        int listed; // times the place is listed
    } steps[] = {
        {mount, 1},   {nothing, 1}, {mount, 1}, // a second mount hides the first
        {unmount, 1}, {unmount, 0}, {mount, 1}, {unmount, 0},
    };
    for (const auto& [command, listed] : steps) {
        ASSERT_TRUE(ns.run(command)) << command.toStdString();
        const QStringList fresh = freshPaths(ns.table());
        if (listed && !fresh.contains(target))
            GTEST_SKIP() << "the sources are on a file system left out";
        const QStringList paths = pathsOf(Volumes::mounted(root.path()));
        EXPECT_EQ(paths, fresh) << command.toStdString();
        EXPECT_EQ(paths.count(target), listed) << command.toStdString();
        EXPECT_EQ(openFiles().count(table), 1);
    }
}

// A tree whose mount table is a plain file is read at every call, so a changed file shows at
// once; a label added or renamed shows in the folder's times.
TEST(Volumes, ATreeThatChanges)
{
    QTemporaryDir dir;
    const QString root = copyOfTheTree(dir);
    ASSERT_FALSE(root.isEmpty());
    const QString labels = root + u"/dev/disk/by-label"_s;
    const auto nameOf = [&](const QString& path) {
        const QList<Volumes::Volume> volumes = Volumes::mounted(root).value();
        for (const auto& v : volumes)
            if (v.path == path)
                return v.name;
        return u"(none)"_s;
    };
    // udev's links change long after the call that read them; the folder's times say so.
    qint64 age = 3600;
    const auto agedFolder = [&] {
        const timespec then[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        age += 60;
        return ::utimensat(AT_FDCWD, QFile::encodeName(labels).constData(), then, 0) == 0;
    };
    ASSERT_TRUE(agedFolder());

    // The table holds every mount whatever the first call wanted.
    EXPECT_EQ(pathsOf(Volumes::mounted(root, [](QStringView p) { return p == u"/"; })),
              QStringList{u"/"_s});
    EXPECT_EQ(nameOf(u"/mnt/alpha"_s), u"Zeta"_s);

    QFile table(root + u"/proc/self/mountinfo"_s);
    ASSERT_TRUE(table.open(QIODevice::Append));
    table.write("47 28 8:81 / /media/new rw - ext4 /dev/sde1 rw\n");
    table.close();
    EXPECT_EQ(pathsOf(Volumes::mounted(root)).last(), u"/media/new"_s);
    EXPECT_EQ(nameOf(u"/media/new"_s), u"Zeta"_s);

    for (const QString& name : {u"Omega"_s, u"Psi"_s}) {
        const QString old = nameOf(u"/mnt/alpha"_s);
        ASSERT_TRUE(QFile::rename(labels + u'/' + old, labels + u'/' + name));
        ASSERT_TRUE(agedFolder());
        EXPECT_EQ(nameOf(u"/mnt/alpha"_s), name);
        EXPECT_EQ(nameOf(u"/media/usb"_s), u"USB KEY"_s);
    }
    ASSERT_TRUE(QFile::remove(labels + u"/Psi"_s));
    ASSERT_TRUE(agedFolder());
    EXPECT_EQ(nameOf(u"/mnt/alpha"_s), QString());

    ASSERT_TRUE(QFile::remove(root + u"/proc/self/mountinfo"_s));
    EXPECT_FALSE(Volumes::mounted(root));
}

// Calls from several threads at once, on this machine's table and a fixture's, all get the
// same answers, and the machine's table is held open once.
TEST(Volumes, AnyThreadMayAsk)
{
    const QString tree = fixturePath(u"platform/volumes"_s);
    const QStringList machine = pathsOf(Volumes::mounted()),
                      fixture = pathsOf(Volumes::mounted(tree));
    const QStringList files = openFiles();
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                wrong += pathsOf(Volumes::mounted()) != machine ||
                         pathsOf(Volumes::mounted(tree)) != fixture;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(openFiles(), files);
}
