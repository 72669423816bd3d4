#include "platform/UserDefaults.h"

#include "config/StorageGuard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// While storage is read-only a preference changes for the run alone: the file keeps its
// bytes, the run reads what it set and removed, and a later writable run is unaffected.
TEST(UserDefaults, ReadOnlyRunKeepsItsChangesOutOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Pelorix.conf"_s);
    {
        UserDefaults first(path);
        first.setValue(u"theme"_s, u"classic"_s);
        first.setValue(u"dashboardTab"_s, u"mac"_s);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    StorageGuard::readOnly = true;
    {
        UserDefaults demo(path);
        int announced = 0;
        QObject::connect(&demo, &UserDefaults::changed, [&] { ++announced; });
        EXPECT_EQ(demo.value(u"theme"_s).toString(), u"classic"_s);
        demo.setValue(u"dashboardTab"_s, u"sites"_s);
        demo.remove(u"theme"_s);
        EXPECT_EQ(demo.value(u"dashboardTab"_s).toString(), u"sites"_s);
        EXPECT_FALSE(demo.contains(u"theme"_s));
        EXPECT_FALSE(demo.value(u"theme"_s).isValid());
        EXPECT_EQ(announced, 2);
    }
    StorageGuard::readOnly = false;

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    UserDefaults after(path);
    EXPECT_EQ(after.value(u"dashboardTab"_s).toString(), u"mac"_s);
    EXPECT_EQ(after.value(u"theme"_s).toString(), u"classic"_s);
}
