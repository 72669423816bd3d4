/*
 * Checks tilde expansion, whole-file writing and bounded reading against a real file system. A
 * TempHome comes first in each test, because Files::home() has to answer with its path before
 * other paths are built on it. The reading test lays out files, links and a FIFO there, then runs
 * the readers over one table of paths and expected sizes.
 */
#include "common/Files.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Files, ExpandTildeOnlyAtTheStart)
{
    TempHome home;
    EXPECT_EQ(Files::home(), home.path());
    EXPECT_EQ(Files::expandTilde(u"~"_s), home.path());
    EXPECT_EQ(Files::expandTilde(u"~/.ssh/id"_s), home.path() + u"/.ssh/id"_s);
    // A tilde is expanded only when it stands alone or a slash follows it, so the `~` of `~other`
    // stays as text.
    EXPECT_EQ(Files::expandTilde(u"~other/x"_s), u"~other/x"_s);
    EXPECT_EQ(Files::expandTilde(u"/a/~/b"_s), u"/a/~/b"_s);
}

TEST(Files, AtomicWriteReplacesWholeAndCreatesTheFolder)
{
    TempHome home;
    const QString path = home.path() + u"/a/b/state.json"_s;
    ASSERT_TRUE(Files::writeAtomically(path, "first"));
    // This write meets an existing file and must replace all of it: appending would read back as
    // `firstsecond`.
    ASSERT_TRUE(Files::writeAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
}

TEST(Files, AtomicWriteToAFolderPathFails)
{
    TempHome home;
    home.write(u"taken/x"_s, "x");
    EXPECT_FALSE(Files::writeAtomically(home.path() + u"/taken"_s, "data"));
    EXPECT_TRUE(QFileInfo(home.path() + u"/taken"_s).isDir());
}

TEST(Files, ReadsOnlyRegularFilesUpToTheLimit)
{
    TempHome home;
    const QString dir = home.path();
    home.write(u"small"_s, "content");
    home.write(u"empty"_s, {});
    makeFifo(dir + u"/fifo"_s);
    QFile::link(dir + u"/small"_s, dir + u"/link"_s);
    QFile::link(dir + u"/missing"_s, dir + u"/dangling"_s);
    // A link to itself never reaches a file, so opening it has to fail rather than hang.
    QFile::link(dir + u"/loop"_s, dir + u"/loop"_s);
    // The bound is inclusive: a file of maxReadBytes bytes is read, and one byte more is refused.
    for (const auto& [name, size] :
         {std::pair{"limit", Files::maxReadBytes}, std::pair{"over", Files::maxReadBytes + 1}}) {
        QFile f(dir + u'/' + QLatin1StringView(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size)); // sparse: no 64 MiB written
    }

    const struct {
        QString path;
        std::optional<qint64> size; // absent: cannot be read
    } cases[] = {
        {dir + u"/small"_s, 7},
        {dir + u"/empty"_s, 0},
        {dir + u"/link"_s, 7},
        {dir + u"/limit"_s, Files::maxReadBytes},
        {dir + u"/over"_s, std::nullopt},
        {dir + u"/fifo"_s, std::nullopt}, // opened without waiting for a writer
        {dir + u"/dangling"_s, std::nullopt},
        {dir + u"/loop"_s, std::nullopt},
        {dir + u"/missing"_s, std::nullopt},
        {dir, std::nullopt},
        {u"/dev/zero"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bytes = Files::readFile(c.path);
        // Sizes are compared as optionals, which keeps an empty file (0) apart from a failed read
        // (absent).
        EXPECT_EQ(bytes ? std::optional(bytes->size()) : std::nullopt, c.size)
            << c.path.toStdString();
        // Only the file over the bound says so; the rest are unreadable.
        const auto bounded = Files::readBounded(c.path);
        EXPECT_EQ(bounded.has_value(), c.size.has_value()) << c.path.toStdString();
        if (!bounded) {
            EXPECT_EQ(bounded.error(), c.path.endsWith(u"/over")
                                           ? Files::ReadFailure::tooLarge
                                           : Files::ReadFailure::unreadable)
                << c.path.toStdString();
        }
    }
    EXPECT_EQ(Files::readFile(dir + u"/small"_s), "content");

    EXPECT_EQ(Files::readTail(dir + u"/small"_s, 3), "ent");
    EXPECT_EQ(Files::readTail(dir + u"/small"_s, 100), "content");
    // The tail has no upper bound on the file's size: the file that readFile() refuses still gives
    // its last 4 bytes, zeros because nothing was written there.
    EXPECT_EQ(Files::readTail(dir + u"/over"_s, 4), QByteArray(4, '\0'));
    EXPECT_EQ(Files::readTail(dir + u"/fifo"_s, 4), std::nullopt);
    EXPECT_EQ(Files::readTail(u"/dev/zero"_s, 4), std::nullopt);
}
