/*
 * Checks that the search for the tool goes through the absolute folders of PATH and passes over
 * relative and empty entries, even when the current folder holds a matching executable.
 * PathAndFolder saves both process-wide settings before the test changes them.
 */
#include "platform/AntigravityTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// PATH and the working folder for one test, put back afterwards.
class PathAndFolder {
public:
    PathAndFolder() : path(qgetenv("PATH")), folder(QDir::currentPath()) {}
    ~PathAndFolder()
    {
        qputenv("PATH", path);
        QDir::setCurrent(folder);
    }

private:
    QByteArray path;
    QString folder;
};

} // namespace

TEST(AntigravityTools, OnlyAbsoluteFoldersOfThePathAreSearched)
{
    PathAndFolder restore;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"bin"_s)));
    // One copy lies where "." would find it and one where "bin" would, so searching a relative
    // entry shows up as a wrong hit.
    for (const QString& place :
         {dir.filePath(u"antigravity-tools"_s), dir.filePath(u"bin/antigravity-tools"_s)}) {
        QFile tool(place);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const struct {
        QByteArray path;
        QString found;
    } cases[] = {
        {".", QString()},
        {"bin:.:", QString()},
        {"", QString()},
        {".:" + QFile::encodeName(dir.filePath(u"bin"_s)),
         dir.filePath(u"bin/antigravity-tools"_s)},
        {"/nonexistent:" + QFile::encodeName(dir.path()), dir.filePath(u"antigravity-tools"_s)},
    };
    // In the fourth case the current folder comes first and holds a copy, yet the one in bin must
    // be found.
    for (const auto& c : cases) {
        qputenv("PATH", c.path);
        EXPECT_EQ(AntigravityTools::executable(), c.found) << c.path.constData();
    }
}
