#include "limits/LineReader.h"

#include "LimitsTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Read {
    QList<QByteArray> lines;
    quint64 consumed = 0;
};

Read readAll(const QString& path, quint64 offset, qint64 chunk = lineChunkSize)
{
    Read r;
    r.consumed = readLines(path, offset, chunk,
                           [&](QByteArrayView line) { r.lines.append(line.toByteArray()); });
    return r;
}

Read readKeyed(LineReader& reader, const QString& path, quint64 offset, QByteArrayView key)
{
    Read r;
    r.consumed = reader.read(path, offset, key,
                             [&](QByteArrayView line) { r.lines.append(line.toByteArray()); });
    return r;
}

// What a read from `offset` must give, worked out on the whole text: the complete non-empty
// lines holding `key`, and the bytes up to the last line feed.
Read expected(const QByteArray& text, qsizetype offset, QByteArrayView key)
{
    Read r;
    const qsizetype end = text.lastIndexOf('\n') + 1;
    if (end <= offset)
        return r;
    r.consumed = quint64(end - offset);
    for (const QByteArray& line : text.mid(offset, end - offset - 1).split('\n'))
        if (!line.isEmpty() && line.contains(key))
            r.lines.append(line);
    return r;
}

} // namespace

TEST(ReadLines, HandsOverCompleteLinesAndCountsOnlyThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    writeFile(path, "a\n\nb\nc");

    Read r = readAll(path, 0);
    EXPECT_EQ(r.lines, (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(r.consumed, 5u);

    // The unfinished "c" is picked up once its line feed arrives.
    appendFile(path, "\n");
    r = readAll(path, 5);
    EXPECT_EQ(r.lines, (QList<QByteArray>{"c"}));
    EXPECT_EQ(r.consumed, 2u);
}

TEST(ReadLines, SameLinesWhateverTheChunkSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    writeFile(path, "first\r\n\n\nsecond line\nx\n\nthird\ntail");
    const QList<QByteArray> want{"first\r", "second line", "x", "third"};
    for (qint64 chunk : {1, 2, 3, 5, 7, 64, 8 * 1024 * 1024}) {
        const Read r = readAll(path, 0, chunk);
        EXPECT_EQ(r.lines, want) << chunk;
        EXPECT_EQ(r.consumed, 30u) << chunk;
    }
}

TEST(ReadLines, StartingMidLineHandsOverTheRestOfThatLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    writeFile(path, "abcdef\nghi\n");
    const Read r = readAll(path, 3);
    EXPECT_EQ(r.lines, (QList<QByteArray>{"def", "ghi"}));
    EXPECT_EQ(r.consumed, 8u);
}

TEST(ReadLines, NothingFromMissingFilesOrOffsetsAtOrPastTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    writeFile(path, "one\ntwo\n");
    const struct {
        QString path;
        quint64 offset;
    } cases[] = {
        {dir.filePath("missing"), 0}, {path, 8}, {path, 9}, {path, 1u << 30}, {dir.path(), 0}};
    for (const auto& c : cases) {
        const Read r = readAll(c.path, c.offset);
        EXPECT_TRUE(r.lines.isEmpty()) << c.offset;
        EXPECT_EQ(r.consumed, 0u) << c.offset;
    }
}

TEST(ReadLines, LineLongerThanTheChunkArrivesWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    QByteArray longLine(20 * 1024 * 1024, 'x');
    longLine[12345] = 'y';
    writeFile(path, "head\n" + longLine + "\nend\n");
    for (const qint64 chunk : {lineChunkSize, qint64(8) << 20}) {
        const Read r = readAll(path, 0, chunk);
        ASSERT_EQ(r.lines.size(), 3) << chunk;
        EXPECT_EQ(r.lines[1], longLine) << chunk;
        EXPECT_EQ(r.lines[2], "end") << chunk;
        EXPECT_EQ(r.consumed, quint64(longLine.size()) + 10) << chunk;
    }
}

TEST(ReadLines, LinesOverTheLimitAreSkippedAndTheReadGoesOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    const QByteArray longest(maxLineBytes, 'x');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a\n");
        f.write(longest); // exactly at the limit: still handed over
        f.write("\n");
        f.write(longest);
        f.write("yy\nb\n"); // past it: skipped whole, the next line still comes
        f.write(longest);
        f.write("z"); // unfinished and too long: neither handed over nor counted
    }
    // Read again for a key that the long lines hold too.
    LineReader reader;
    const Read withX = readKeyed(reader, path, 0, "xx");
    const quint64 total = quint64(2 + maxLineBytes + 1 + maxLineBytes + 3 + 2);
    quint64 calls = 0;
    QList<QByteArray> shortLines;
    qsizetype longestSeen = 0;
    const quint64 consumed = readLines(path, 0, lineChunkSize, [&](QByteArrayView line) {
        ++calls;
        longestSeen = std::max(longestSeen, line.size());
        if (line.size() < 16)
            shortLines.append(line.toByteArray());
    });
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(shortLines, (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(longestSeen, maxLineBytes);
    EXPECT_EQ(consumed, total);

    ASSERT_EQ(withX.lines.size(), 1);
    EXPECT_EQ(withX.lines[0].size(), maxLineBytes);
    EXPECT_EQ(withX.consumed, total);

    // The unfinished long line ends: read on from where the last read stopped, it is skipped
    // and the line after it comes, the count reaching the end of the file.
    appendFile(path, "\nc \"key\"\n");
    for (const QByteArrayView key : {QByteArrayView(), QByteArrayView("\"key\"")}) {
        const Read rest = readKeyed(reader, path, total, key);
        EXPECT_EQ(rest.lines, QList<QByteArray>{"c \"key\""});
        EXPECT_EQ(rest.consumed, quint64(maxLineBytes + 2 + 8));
    }
}

// Every chunk size and every start cuts some line, and some key, in two somewhere: a key across
// chunks, a key in a line carried over, in the first and last bytes of a line, twice in a line,
// in the unfinished last line.
TEST(LineReader, KeyedReadHandsOverTheLinesHoldingTheKeyWhereverTheChunksFall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    const QByteArray text = "{\"a\":1}\n\"key\" first\nno\n\n\"ke\"y\" broken\r\n"
                            "middle \"key\" and \"key\" twice\nlast \"key\"\n\n"
                            "plain line that is rather longer than the others\n"
                            "\"key\"\ntail \"key\" unfinished";
    writeFile(path, text);
    for (const QByteArray& key : {QByteArray("\"key\""), QByteArray("k"), QByteArray("")}) {
        for (const qint64 chunk : {1, 2, 3, 4, 5, 7, 11, 16, 64, 1 << 20}) {
            LineReader reader(chunk);
            for (qsizetype offset = 0; offset <= text.size(); ++offset) {
                const Read r = readKeyed(reader, path, quint64(offset), key);
                const Read want = expected(text, offset, key);
                ASSERT_EQ(r.lines, want.lines)
                    << key.data() << " chunk " << chunk << " at " << offset;
                ASSERT_EQ(r.consumed, want.consumed)
                    << key.data() << " chunk " << chunk << " at " << offset;
            }
        }
    }
}

// The test's own writer appends to the log at every line the reader hands over, more than it
// was handed: the read ends where the file ended at its open, its unfinished line
// included, and the next read takes up the rest from there.
TEST(LineReader, ALogWrittenOnWhileItIsReadEndsWhereItEndedAtTheOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    const QByteArray start = "one \"key\"\ntwo\nthree \"key\"\nunfini";
    // A bound only for a reader that would never stop.
    constexpr int maxAppends = 20000;
    for (const QByteArrayView key : {QByteArrayView(), QByteArrayView("\"key\"")}) {
        for (const qint64 chunk : {qint64(1), qint64(5), lineChunkSize}) {
            writeFile(path, start);
            QFile writer(path);
            ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));
            int appends = 0;
            LineReader reader(chunk);
            Read r;
            r.consumed = reader.read(path, 0, key, [&](QByteArrayView line) {
                r.lines.append(line.toByteArray());
                // Twice what was handed over: the first finishes the unfinished line.
                if (appends++ < maxAppends)
                    writer.write(appends == 1 ? "shed \"key\"\n" : "later \"key\"\nand on\n");
                writer.flush();
            });
            const std::string where =
                std::string(key.data() ? "keyed" : "all") + " chunk " + std::to_string(chunk);
            ASSERT_LT(appends, maxAppends) << where;
            ASSERT_EQ(r.consumed, quint64(start.lastIndexOf('\n') + 1)) << where;
            EXPECT_EQ(r.lines, expected(start, 0, key).lines) << where;

            // Nothing written meanwhile is lost: the next read starts with the finished line.
            writer.close();
            const QByteArray whole = readFile(path);
            const Read next = readKeyed(reader, path, r.consumed, key);
            EXPECT_EQ(next.lines, expected(whole, qsizetype(r.consumed), key).lines) << where;
            ASSERT_FALSE(next.lines.isEmpty()) << where;
            EXPECT_EQ(next.lines.first(), "unfinished \"key\"") << where;
        }
    }
}

// The log is cut short or renamed and replaced while it is read, from within the handler after
// the first line: the read ends, and hands over only whole lines of the file it opened, in
// their order and none twice, its count their bytes. A cut file's next read is nothing past its
// new end; a renamed one's bytes stay those of the file opened, never the new file's.
TEST(LineReader, ALogCutOrReplacedWhileItIsReadHandsOverOnlyItsOwnLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i) + (i % 3 ? " \"key\"\n" : "\n");
    enum Change { cutToNothing, cutMidLine, renamed };
    for (const Change change : {cutToNothing, cutMidLine, renamed}) {
        for (const QByteArrayView key : {QByteArrayView(), QByteArrayView("\"key\"")}) {
            for (const qint64 chunk : {qint64(1), qint64(7), qint64(1000), lineChunkSize}) {
                writeFile(path, text);
                bool changed = false;
                LineReader reader(chunk);
                Read r;
                r.consumed = reader.read(path, 0, key, [&](QByteArrayView line) {
                    r.lines.append(line.toByteArray());
                    if (std::exchange(changed, true))
                        return;
                    if (change == renamed) {
                        ASSERT_TRUE(QFile::rename(path, dir.filePath("log.1")));
                        writeFile(path, "new \"key\"\n");
                    } else {
                        ASSERT_TRUE(QFile::resize(path, change == cutToNothing ? 0 : 1234));
                    }
                });
                const std::string where = std::to_string(int(change)) +
                                          (key.data() ? " keyed" : " all") + " chunk " +
                                          std::to_string(chunk);
                ASSERT_TRUE(changed) << where;
                // Whole lines from the start, as far as the count goes.
                EXPECT_EQ(r.lines, expected(text.first(qsizetype(r.consumed)), 0, key).lines)
                    << where;
                if (change == renamed) {
                    EXPECT_EQ(r.consumed, quint64(text.size())) << where;
                    QFile::remove(dir.filePath("log.1"));
                } else {
                    // The pieces read before the change, from the one holding the first line's
                    // end, are read on; past them the file ends at its new size.
                    const QByteArray first = expected(text, 0, key).lines.first() + '\n';
                    const qsizetype lf = text.indexOf(first) + first.size() - 1;
                    const qsizetype read = std::min(text.size(), (lf / chunk + 1) * chunk);
                    const qsizetype left = change == cutToNothing ? 0 : 1234;
                    EXPECT_EQ(r.consumed,
                              quint64(text.lastIndexOf('\n', std::max(read, left) - 1) + 1))
                        << where;
                    const Read next = readKeyed(reader, path, r.consumed, key);
                    EXPECT_EQ(
                        next.lines,
                        expected(readFile(path), std::min(qsizetype(r.consumed), left), key).lines)
                        << where;
                }
            }
        }
    }
}

// One reader for many files: nothing of one file's unfinished line or long line reaches the next.
TEST(LineReader, OneReaderReadsFileAfterFileAsFreshOnesDo)
{
    QTemporaryDir dir;
    const QByteArray longLine = "\"key\"" + QByteArray(5 * 1024 * 1024, 'x');
    const QList<QByteArray> texts{"one \"key\"\nunfinished \"ke", "y\" and more\n\"key\" end\n",
                                  "a\n" + longLine + "\n\"key\" after\n" + longLine,
                                  "\"key\" short\n"};
    LineReader shared(1024 * 1024);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString path = dir.filePath(QString::number(i));
        writeFile(path, texts[i]);
        LineReader fresh(1024 * 1024);
        const Read once = readKeyed(fresh, path, 0, "\"key\"");
        const Read reused = readKeyed(shared, path, 0, "\"key\"");
        EXPECT_EQ(reused.lines, once.lines) << i;
        EXPECT_EQ(reused.consumed, once.consumed) << i;
        EXPECT_EQ(once.lines, expected(texts[i], 0, "\"key\"").lines) << i;
    }
}

// What stands in a log's place may be no file to read: a FIFO (whose blocking open waits for a
// writer), a link to /dev/zero or to /proc/self/pagemap (whose reads go on and on), a link even
// to a good log.
TEST(LineReader, NothingFromMissingFilesFoldersOrOffsetsPastTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    writeFile(path, "\"key\"\n");
    makeFifo(dir.filePath("fifo"));
    QFile::link(u"/dev/zero"_s, dir.filePath("zero"));
    QFile::link(u"/proc/self/pagemap"_s, dir.filePath("pagemap"));
    QFile::link(path, dir.filePath("link"));
    LineReader reader;
    for (const auto& [file, offset] : {std::pair{dir.filePath("missing"), quint64(0)},
                                       {dir.filePath("fifo"), quint64(0)},
                                       {dir.filePath("zero"), quint64(0)},
                                       {dir.filePath("pagemap"), quint64(0)},
                                       {dir.filePath("link"), quint64(0)},
                                       {dir.path(), quint64(0)},
                                       {path, quint64(6)},
                                       {path, quint64(1) << 62},
                                       {path, quint64(1) << 63}}) {
        const Read r = readKeyed(reader, file, offset, "\"key\"");
        EXPECT_TRUE(r.lines.isEmpty()) << offset;
        EXPECT_EQ(r.consumed, 0u) << offset;
    }
}
