#include "limits/LineReader.h"

#include "LimitsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const Read r = readAll(path, 0);
    ASSERT_EQ(r.lines.size(), 3);
    EXPECT_EQ(r.lines[1], longLine);
    EXPECT_EQ(r.lines[2], "end");
    EXPECT_EQ(r.consumed, quint64(longLine.size()) + 10);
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
    EXPECT_EQ(consumed, quint64(2 + maxLineBytes + 1 + maxLineBytes + 3 + 2));
}
