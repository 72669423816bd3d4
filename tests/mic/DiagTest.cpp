/*
 * Checks the log that Diag::log appends to in the temporary home from LogHome: its place and mode,
 * the UTC stamp before each text, the lines lost when it cannot be written, and whole lines from
 * several writers at once. The tests share that one log, so each calls removeLog() before it logs.
 * The executable is also its own writer process: with PELORIX_TEST_LOG_WRITER set it appends its
 * lines during static initialization and exits.
 */
#include "mic/Diag.h"

#include "LogHome.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int linesPerWriter = 400;
// Must stay above isWriterProcess, whose initializer already uses it: objects at namespace scope
// are set up in the order they stand in the file.
const QByteArray padding(160, 'x');

// Each text is three words, such as "thread-a 0 xxx…", and the reading test splits it at the
// spaces, so a writer's name must hold none.
void writeLines(const QByteArray& writer)
{
    for (int i = 0; i < linesPerWriter; ++i)
        Diag::log(QString::fromLatin1(writer + ' ' + QByteArray::number(i) + ' ' + padding));
}

// The two-process test runs this executable once more; told so by the environment, that run
// appends its lines and leaves before any test starts.
[[maybe_unused]] const bool isWriterProcess = [] {
    const QByteArray writer = qgetenv("PELORIX_TEST_LOG_WRITER");
    if (writer.isEmpty())
        return false;
    writeLines(writer);
    // Ends the process before main; the parent test checks for this code 0.
    std::exit(0);
}();

// Group 1 is the stamp, group 2 the text after exactly one space.
const QRegularExpression stamped(uR"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) (.*)$)"_s);

void removeLog()
{
    // Takes the whole Logs folder, and with it whatever a test has put in the log's place, be it a
    // folder, a plain file or a FIFO.
    QDir(logHome() + u"/Library/Logs"_s).removeRecursively();
}

} // namespace

TEST(Diag, FirstLineMakesTheFolderAndTheFile)
{
    removeLog();
    EXPECT_EQ(Diag::logURL(), logHome() + u"/Library/Logs/Pelorix/mic.log"_s);

    Diag::log(u"старт наблюдения"_s);
    const QByteArrayList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    const auto m = stamped.match(QString::fromUtf8(lines[0]));
    ASSERT_TRUE(m.hasMatch()) << lines[0].constData();
    EXPECT_EQ(m.captured(2), u"старт наблюдения"_s);
    const QDateTime at = QDateTime::fromString(m.captured(1), Qt::ISODate);
    EXPECT_EQ(at.timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTimeUtc())), 5);
    // Only the owner reads the log.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Diag::logURL()).constData(), &st), 0);
    // The mask leaves only the permission bits; st_mode also holds the file's type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Diag, TextsGoInUnchangedAndLinesOnlyAppend)
{
    removeLog();
    Diag::log(u"ждёт "_s);
    Diag::log(QString());
    Diag::log(u"ssh: first\nsecond"_s);
    const QByteArrayList lines = logLines();
    // Three calls give four lines: the line feed inside the last text is written as it is, so
    // "second" stands without a stamp.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("Z ждёт "));
    EXPECT_TRUE(lines[1].endsWith("Z "));
    // 20 characters of stamp and one space: an empty text still gets its line.
    EXPECT_EQ(lines[1].size(), 21);
    EXPECT_TRUE(lines[2].endsWith("Z ssh: first"));
    EXPECT_EQ(lines[3], "second");
}

TEST(Diag, ALogThatCannotBeWrittenLosesTheLineSilently)
{
    const struct {
        const char* what;
        QString blocker; // made a folder where a file belongs, or a file where a folder does
        bool folder;
    } cases[] = {
        {"the log is a folder", u"/Library/Logs/Pelorix/mic.log"_s, true},
        {"its folder is a file", u"/Library/Logs/Pelorix"_s, false},
    };
    for (const auto& c : cases) {
        removeLog();
        const QString path = logHome() + c.blocker;
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            // Only the parent is made, so that a plain file can take the name of the log's folder.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Diag::log(u"lost"_s);
        // logLines() is also empty when the log cannot be opened, as in both cases here.
        EXPECT_TRUE(logLines().isEmpty()) << c.what;
    }
    removeLog();
}

// A FIFO at the log's place with nobody reading it: the line is lost and the caller (the
// Store's start on the main thread, say) does not wait for a reader.
TEST(Diag, AFIFOAtTheLogHoldsNoCaller)
{
    removeLog();
    ASSERT_TRUE(QDir().mkpath(logHome() + u"/Library/Logs/Pelorix"_s));
    // A plain open for writing would block here until a reader came.
    makeFifo(Diag::logURL());
    Diag::log(u"lost"_s);
    struct stat st {};
    // lstat and not logLines(), whose open for reading would itself wait for a writer. The FIFO
    // must still be there, not replaced by a file.
    ASSERT_EQ(::lstat(QFile::encodeName(Diag::logURL()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    removeLog();
}

TEST(Diag, TwoThreadsAndTwoProcessesLoseAndSplitNoLine)
{
    removeLog();
    QList<QProcess*> processes;
    for (const char* writer : {"process-a", "process-b"}) {
        auto* p = new QProcess;
        // The child exits before any test environment is set up, so it can learn of the temporary
        // home only from the environment it inherits.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PELORIX_TEST_LOG_WRITER"_s, QString::fromLatin1(writer));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        processes.append(p);
    }
    // Started while the processes may still be writing, so that all four compete for the file.
    std::thread a(writeLines, QByteArray("thread-a"));
    std::thread b(writeLines, QByteArray("thread-b"));
    a.join();
    b.join();
    for (QProcess* p : processes) {
        EXPECT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }

    // The number expected next from each writer. A new name starts at 0, so a lost, doubled or
    // swapped line breaks the match, and the final value is the writer's count of lines.
    QHash<QByteArray, int> next;
    const QByteArrayList lines = logLines();
    EXPECT_EQ(lines.size(), 4 * linesPerWriter);
    for (const QByteArray& line : lines) {
        const auto m = stamped.match(QString::fromUtf8(line));
        ASSERT_TRUE(m.hasMatch()) << line.constData();
        const QByteArrayList words = m.captured(2).toLatin1().split(' ');
        ASSERT_EQ(words.size(), 3) << line.constData();
        ASSERT_EQ(words[2], padding) << line.constData();
        // Each writer's lines arrive whole and in its own order.
        EXPECT_EQ(words[1].toInt(), next[words[0]]++) << line.constData();
    }
    EXPECT_EQ(next.size(), 4);
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        EXPECT_EQ(it.value(), linesPerWriter) << it.key().constData();
}
