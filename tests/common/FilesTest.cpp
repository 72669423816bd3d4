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
    EXPECT_EQ(Files::expandTilde(u"~other/x"_s), u"~other/x"_s);
    EXPECT_EQ(Files::expandTilde(u"/a/~/b"_s), u"/a/~/b"_s);
}

TEST(Files, AtomicWriteReplacesWholeAndCreatesTheFolder)
{
    TempHome home;
    const QString path = home.path() + u"/a/b/state.json"_s;
    ASSERT_TRUE(Files::writeAtomically(path, "first"));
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
