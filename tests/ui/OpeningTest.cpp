/*
 * Runs the code that opens a terminal login or a web page against a fake desktop, then reads back
 * what the launched programs were given. Each test creates a Desktop first, because it sets the
 * environment in which programs are looked up and run. Those programs finish in their own time, so
 * their results travel through files in a temporary folder, which await polls. The refusal tests
 * look for files that must not appear.
 */
#include "ui/Opening.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Stand-ins for the desktop's programs, first on PATH: the terminal runs the script with
// /bin/sh, ssh writes its arguments NUL-separated, xdg-open its one argument.
class Desktop {
public:
    Desktop()
    {
        // The runtime folder gets mode 0700, as a desktop session's has, so a refusal in a test
        // comes from the folder inside it.
        runtime = QDir(dir.path()).filePath(u"run"_s);
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        const QString bin = dir.filePath(u"bin"_s);
        QDir().mkpath(bin);
        // Drops a leading -e, so the stub works whether the script comes after that option or
        // alone.
        stub(bin + u"/x-terminal-emulator"_s, "[ \"$1\" = -e ] && shift\nexec /bin/sh \"$1\"\n");
        stub(bin + u"/other-terminal"_s, "echo other > \"$PELORIX_STUB_DIR/terminal\"\n[ \"$1\" = "
                                         "-e ] && shift\nexec /bin/sh \"$1\"\n");
        // Written under a temporary name and then renamed, so await cannot read half a list. NUL
        // separators keep spaces and quotes inside an argument intact.
        stub(bin + u"/ssh"_s,
             "for a; do printf '%s\\0' \"$a\"; done > \"$PELORIX_STUB_DIR/ssh.tmp\"\n"
             "mv \"$PELORIX_STUB_DIR/ssh.tmp\" \"$PELORIX_STUB_DIR/ssh\"\n");
        stub(bin + u"/xdg-open"_s,
             "printf '%s' \"$1\" > \"$PELORIX_STUB_DIR/open.tmp\"\n"
             "mv \"$PELORIX_STUB_DIR/open.tmp\" \"$PELORIX_STUB_DIR/open\"\n");
        // The login script runs clear before ssh; this stub does nothing, so no real terminal is
        // needed.
        stub(bin + u"/clear"_s, "");
        // Read before anything is changed; the destructor restores by position: PATH,
        // XDG_RUNTIME_DIR, TERMINAL.
        saved = {qgetenv("PATH"), qgetenv("XDG_RUNTIME_DIR"), qgetenv("TERMINAL")};
        // The old PATH stays behind the stubs because they call the real mv.
        qputenv("PATH", (bin + u':').toUtf8() + saved[0]);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("PELORIX_STUB_DIR", dir.path().toUtf8());
        // Otherwise the terminal chosen by whoever runs the tests could be started in place of the
        // stub.
        qunsetenv("TERMINAL");
    }
    ~Desktop()
    {
        qputenv("PATH", saved[0]);
        qputenv("XDG_RUNTIME_DIR", saved[1]);
        qputenv("TERMINAL", saved[2]);
        // qgetenv gives an empty value for an unset variable, so an empty one is removed again.
        if (saved[2].isEmpty())
            qunsetenv("TERMINAL");
    }

    // What a stub wrote, once it has written it; empty after a wait of a few seconds.
    QByteArray await(const QString& name, int ms = 5000) const
    {
        QElapsedTimer clock;
        clock.start();
        const QString path = dir.filePath(name);
        while (clock.elapsed() < ms) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                return f.readAll();
            QThread::msleep(20);
        }
        return {};
    }
    // Desktop does not create this folder, so finding it means the code under test did.
    QString folder() const { return runtime + u"/Pelorix"_s; }
    bool exists(const QString& name) const { return QFileInfo::exists(dir.filePath(name)); }
    // Needed before a second launch: await returns as soon as the file opens, so it would take the
    // earlier result for the new one.
    void forget(const QString& name) const { QFile::remove(dir.filePath(name)); }

    TempHome home;

private:
    static void stub(const QString& path, const char* body)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("#!/bin/sh\n") + body);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QTemporaryDir dir;
    QString runtime;
    QList<QByteArray> saved;
};

QList<QByteArray> argv(const QByteArray& nulSeparated)
{
    // A NUL ends each argument, so "-i\0/k\0" splits into "-i", "/k" and an empty piece. Only that
    // last piece is dropped; an empty argument in the middle stays.
    QList<QByteArray> out = nulSeparated.split('\0');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

int mode(const QString& path)
{
    // Zeroed, so a failed stat reads as mode 0, which matches none of the expected modes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Masks off the file type: 0100700 becomes 0700.
    return int(st.st_mode & 07777);
}

} // namespace

TEST(OpenSSH, RunsSshWithTheKeyAndTargetUnchanged)
{
    Desktop desktop;
    // The key path tests two things at once: "~" must become the home folder, and the quote must
    // survive the shell script.
    openSSHInTerminal(u"root@host"_s, u"~/.ssh/id'x"_s);
    const QString script = desktop.folder() + u"/ssh-root_host.command"_s;
    ASSERT_TRUE(QFileInfo::exists(script));
    EXPECT_EQ(mode(script), 0700);
    EXPECT_EQ(mode(desktop.folder()), 0700);
    const QList<QByteArray> expected{"-i", (desktop.home.path() + u"/.ssh/id'x"_s).toUtf8(), "--",
                                     "root@host"};
    EXPECT_EQ(argv(desktop.await(u"ssh"_s)), expected);

    // A second login to the same target rewrites the one file.
    desktop.forget(u"ssh"_s);
    openSSHInTerminal(u"root@host"_s, u"/keys/other"_s);
    EXPECT_EQ(argv(desktop.await(u"ssh"_s)),
              (QList<QByteArray>{"-i", "/keys/other", "--", "root@host"}));
    EXPECT_EQ(QDir(desktop.folder()).entryList(QDir::Files).size(), 1);
}

TEST(OpenSSH, TargetsOutsideTheSafeCharactersWriteNothing)
{
    Desktop desktop;
    for (const QString& target :
         {u"a b"_s, u"a;b"_s, u"a'b"_s, u"a/b"_s, u""_s, u"a\nb"_s, u"$(id)"_s}) {
        EXPECT_FALSE(SSHLogin::targetAllowed(target)) << target.toStdString();
        openSSHInTerminal(target, u"~/.ssh/id"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(desktop.folder())); // not even the folder

    // Letters of any script, digits and "@.-_:" pass.
    openSSHInTerminal(u"юзер@хост-1"_s, u"/k"_s);
    EXPECT_TRUE(QFileInfo::exists(desktop.folder() + u"/ssh-юзер_хост-1.command"_s));
    EXPECT_EQ(argv(desktop.await(u"ssh"_s)),
              (QList<QByteArray>{"-i", "/k", "--", u"юзер@хост-1"_s.toUtf8()}));
    EXPECT_TRUE(SSHLogin::targetAllowed(u"deploy_1@10.0.0.1:22"_s));
    // ssh takes a target that starts with "-" as a target, after "--".
    EXPECT_EQ(SSHLogin::script(u"-oProxyCommand"_s, u"/k"_s),
              u"#!/bin/sh\nclear\nexec ssh -i '/k' -- '-oProxyCommand'\n"_s);
}

TEST(OpenSSH, TheTerminalFromTheEnvironmentWins)
{
    Desktop desktop;
    qputenv("TERMINAL", "other-terminal");
    openSSHInTerminal(u"root@host"_s, u"/k"_s);
    // The stub writes this mark before it runs the script, so the ssh result can only come later.
    EXPECT_EQ(desktop.await(u"terminal"_s).trimmed(), "other");
    EXPECT_FALSE(desktop.await(u"ssh"_s).isEmpty());
}

TEST(OpenSSH, AFolderOthersCouldTouchIsRefused)
{
    Desktop desktop;
    const QString folder = desktop.folder();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_TRUE(SSHLogin::prepareFolder(folder).has_value());
    openSSHInTerminal(u"root@host"_s, u"/k"_s);
    // No wait is needed: the script file is written before the call returns, as the first test
    // also relies on.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(mode(folder), 0777); // refused, not repaired

    // A link in place of the folder.
    QDir(folder).removeRecursively();
    const QString elsewhere = folder + u"-elsewhere"_s;
    // The link's target has the right owner and mode, so only the link itself can cause the
    // refusal.
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    QFile::link(elsewhere, folder);
    EXPECT_TRUE(SSHLogin::prepareFolder(folder).has_value());
    openSSHInTerminal(u"root@host"_s, u"/k"_s);
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    // Removes the link, not its target, and frees the name for a real folder.
    QFile::remove(folder);

    // Owned by someone else: only a superuser can set that up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";
    // The mode is correct this time, which leaves the owner as the only reason to refuse.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_TRUE(SSHLogin::prepareFolder(folder).has_value());
    openSSHInTerminal(u"root@host"_s, u"/k"_s);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(OpenSite, OnlyAPlainHttpsAddress)
{
    Desktop desktop;
    openSite(u"example.org"_s);
    EXPECT_EQ(desktop.await(u"open"_s), "https://example.org");
    for (const QString& host : {u"exa mple.org"_s, u""_s, u"user@example.org"_s, u"a\nb"_s}) {
        desktop.forget(u"open"_s);
        openSite(host);
        // With no file, await runs its full time, so a short limit keeps the four hosts to about
        // 1.2 seconds instead of 20.
        EXPECT_TRUE(desktop.await(u"open"_s, 300).isEmpty()) << host.toStdString();
    }
}
