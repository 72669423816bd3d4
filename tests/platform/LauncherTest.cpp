// $TERMINAL split into words as the shell splits a command line (checked against /bin/sh
// itself), and the terminal started with its own words, then "-e" and the script.
#include "platform/Launcher.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The words /bin/sh makes of `text` (a fixed text of this test, never outside input).
std::optional<QStringList> shWords(const QString& text)
{
    QProcess sh;
    // The text becomes part of the script, so sh itself splits it into arguments of `p`, which
    // prints each with a NUL behind it. No argument can contain a NUL, so words with blanks or
    // line feeds stay whole.
    sh.start(u"/bin/sh"_s,
             {u"-c"_s, u"p() { for w do printf '%s\\0' \"$w\"; done; }; p "_s + text});
    // An unclosed quote is a syntax error that makes sh exit with a non-zero code, which gives the
    // same empty optional the table expects from shellWords.
    if (!sh.waitForFinished(10000) || sh.exitStatus() != QProcess::NormalExit ||
        sh.exitCode() != 0)
        return std::nullopt;
    // "a\0b\0" splits into "a", "b" and an empty rest. No output at all still splits into one
    // empty string, so removing the last entry is valid and leaves no words.
    QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
    words.removeLast(); // after the last word's end
    return words;
}

// Sets $TERMINAL for one test.
class ScopedTerminal {
public:
    // qgetenv gives an empty value both for an unset variable and for an empty one, so `had`
    // records which it was and the destructor can restore exactly that.
    explicit ScopedTerminal(const QString& value)
        : had(qEnvironmentVariableIsSet("TERMINAL")), previous(qgetenv("TERMINAL"))
    {
        qputenv("TERMINAL", value.toUtf8());
    }
    ~ScopedTerminal()
    {
        if (had)
            qputenv("TERMINAL", previous);
        else
            qunsetenv("TERMINAL");
    }

private:
    bool had;
    QByteArray previous;
};

} // namespace

TEST(Launcher, TerminalWordsAsTheShellSplitsThem)
{
    // No value means the text cannot be split, while an empty list means it holds no words. Inside
    // double quotes a backslash goes only before a character special there, so \" loses it and \d
    // keeps it; outside quotes g\h becomes gh.
    const struct {
        QString text;
        std::optional<QStringList> words;
    } cases[] = {
        {u"kitty -1"_s, QStringList{u"kitty"_s, u"-1"_s}},
        {u"  kitty\t-1 \n"_s, QStringList{u"kitty"_s, u"-1"_s}},
        {u"'/opt/my term/run' --hold"_s, QStringList{u"/opt/my term/run"_s, u"--hold"_s}},
        {u"\"gnome terminal\" --title=\"a b\""_s, QStringList{u"gnome terminal"_s, u"--title=a b"_s}},
        {u"my\\ term -x"_s, QStringList{u"my term"_s, u"-x"_s}},
        {u"\"a\\\"b\\\\c\\d\" 'e\\f' g\\h"_s, QStringList{u"a\"b\\c\\d"_s, u"e\\f"_s, u"gh"_s}},
        {u"x '' y \"\""_s, QStringList{u"x"_s, QString(), u"y"_s, QString()}},
        {u"ab\\\ncd \\\n ef"_s, QStringList{u"abcd"_s, u"ef"_s}},
        {u"a'b'\"c\"d"_s, QStringList{u"abcd"_s}},
        {u"term\\"_s, QStringList{u"term\\"_s}},
        {u"терминал -e2"_s, QStringList{u"терминал"_s, u"-e2"_s}},
        {QString(), QStringList{}},
        {u"   "_s, QStringList{}},
        {u"kitty 'unclosed"_s, std::nullopt},
        {u"kitty \"unclosed"_s, std::nullopt},
        {u"kitty \"open\\\""_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string row = c.text.toStdString();
        EXPECT_EQ(Launcher::shellWords(c.text), c.words) << row;
        // sh is held to the same column, so a wrong expectation in the table shows up too.
        EXPECT_EQ(shWords(c.text), c.words) << "sh: " << row;
    }
}

TEST(Launcher, TheTerminalGetsItsWordsThenTheScriptAndOneThatCannotStartFails)
{
    TempHome home;
    // A stand-in terminal in a folder whose name holds a blank; it writes its arguments down.
    const QString out = home.path() + u"/arguments"_s;
    // The arguments go to a ".part" file that is then renamed, so once `out` exists it is complete
    // and the polling below cannot read half of it.
    const QString terminal = home.write(
        u"my terms/term"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.toUtf8() + ".part'\nmv '" +
                                out.toUtf8() + ".part' '" + out.toUtf8() + "'\n");
    QFile::setPermissions(terminal, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString script = home.path() + u"/login.sh"_s;
    {
        // The quotes keep the blank in the folder's name from splitting the path; -1 is then a
        // word of its own.
        const ScopedTerminal set(u"'"_s + terminal + u"' -1"_s);
        ASSERT_TRUE(Launcher::openInTerminal(script));
        ASSERT_TRUE(spinUntil([&] { return QFile::exists(out); }, 10000));
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(written.readAll()), u"-1\n-e\n"_s + script + u'\n');
    }
    for (const QString& broken : {home.path() + u"/absent -1"_s, u"'"_s + terminal})
    {
        // The first value names a program that does not exist; the second opens a quote and never
        // closes it, so it has no words to start.
        const ScopedTerminal set(broken);
        EXPECT_FALSE(Launcher::openInTerminal(script)) << broken.toStdString();
    }
}
