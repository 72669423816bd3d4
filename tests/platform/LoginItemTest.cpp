/*
 * Checks that LoginItem writes, reads back and removes an autostart entry, and how it reports what
 * it cannot do. The fixture points XDG_CONFIG_HOME into a temporary home before each test and puts
 * the old value back afterwards, so the user's own autostart folder is left alone. The tests then
 * compare LoginItem's answers with the file at that place, or put a file there themselves and ask
 * for the status.
 */
#include "platform/LoginItem.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// XDG_CONFIG_HOME pointed into a temporary home for one test.
class LoginItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Kept apart from the value, since an unset variable and an empty one both read as empty
        // and TearDown has to tell them apart.
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_s).toUtf8());
    }
    void TearDown() override
    {
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Built without LoginItem, so the test can hold LoginItem::path() against it.
    QString entry() const { return home.path() + u"/config/autostart/pelorix.desktop"_s; }
    QByteArray read() const
    {
        QFile f(entry());
        // A missing file reads as empty, so the checks on its content fail instead of stopping the
        // test here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempHome home;
    bool hadConfigHome = false;
    QByteArray previous;
};

} // namespace

TEST_F(LoginItemTest, RegisteringWritesAnAutostartEntryForThisExecutable)
{
    const QString self = LoginItem::executable();
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(self, QCoreApplication::applicationFilePath());
    EXPECT_EQ(LoginItem::path(), entry());

    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(LoginItem::registerItem());
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::enabled);
    const QByteArray written = read();
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n")) << written.constData();
    // The line feeds on both sides tie the match to a whole line, so a longer key or value would
    // not pass.
    EXPECT_TRUE(written.contains("\nExec=" + LoginItem::execValue(self).toUtf8() + "\n"));
    EXPECT_TRUE(written.contains("\nType=Application\n"));

    // Switched off by the desktop without deleting it.
    home.write(u"config/autostart/pelorix.desktop"_s,
               "[Desktop Entry]\nType=Application\nExec=/x\nHidden = true\n");
    // Blanks around the equals sign are allowed, so this still counts as hidden.
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    home.write(u"config/autostart/pelorix.desktop"_s,
               "[Desktop Entry]\nExec=/x\nHidden=false\n[Desktop Action x]\nHidden=true\n");
    // Only the [Desktop Entry] group decides: the Hidden=true here belongs to an action's group.
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::enabled);

    ASSERT_TRUE(LoginItem::unregisterItem());
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(LoginItem::unregisterItem()); // nothing there is no failure
}

TEST_F(LoginItemTest, FailuresAndAMissingExecutable)
{
    const QString gone = home.path() + u"/no/such/program"_s;
    EXPECT_EQ(LoginItem::status(gone), LoginItem::Status::notFound);
    EXPECT_EQ(LoginItem::status(QString()), LoginItem::Status::notFound);
    const auto missing = LoginItem::registerItem(gone);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), u"не найден исполняемый файл программы");

    // The autostart folder is a file: nothing can be written there.
    home.write(u"config/autostart"_s, "not a folder");
    // The executable is found this time, so the failure comes from writing, and the status below
    // is notRegistered rather than notFound.
    const auto blocked = LoginItem::registerItem();
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().startsWith(u"не удалось записать ")) << blocked.error().toStdString();
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
}

TEST(LoginItem, ExecQuotesTheReservedCharacters)
{
    // Two layers of escaping add up: a quote, dollar or backtick gets a backslash, and that
    // backslash is doubled as in any desktop entry string. So /a"b is written with two backslashes
    // before the quote, and one backslash in a path becomes four. A percent sign is doubled
    // because a single one starts a field code.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/pelorix", "\"/usr/bin/pelorix\""},
        {"/opt/My Apps/pelorix", "\"/opt/My Apps/pelorix\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/p", "\"/100%%/p\""},
        {"/a\nb", "\"/a\\nb\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
}
