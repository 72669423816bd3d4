/*
 * Checks how the five-hour and the weekly window are put together from two sources: a status file
 * with percentages, and refusal lines in *.jsonl logs, which tell that a limit was hit and until
 * when. A status figure is used for its window while its reset lies ahead; otherwise the logs
 * decide. Logs are read piece by piece: a reader remembers the refusals and how far it got in each
 * file, and saves both in a cache for the next reader. Calling home.reader() again therefore
 * stands for a new run of the program, while a reader kept in a variable shows what is held in
 * memory.
 */
#include "limits/ClaudeUsage.h"

#include "config/StorageGuard.h"

#include "LimitsTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Log files are judged by their real modification time, so the tests run at the real now.
const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);

// The time is written with a fraction of .7, while the tests expect whole seconds, so the fraction
// has to be cut off, not rounded. The line break at the end matters: a line without one counts as
// unfinished.
QByteArray refusal(const char* type, const QDateTime& resets)
{
    return R"({"type":"assistant","isApiErrorMessage":true,"apiErrorParams":{"rate_limit_info":)"
           R"({"rateLimitType":")" +
           QByteArray(type) + R"(","resetsAt":)" + QByteArray::number(resets.toSecsSinceEpoch()) +
           ".7}}}\n";
}

// Valid log lines that mention rate limits in their text but are no refusals.
QByteArray chatter(int n = 1)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += R"({"type":"user","message":{"role":"user","content":"rate limits?"}})"
               "\n";
    return out;
}

// Percentages go in from 0 to 100, while the windows hold shares from 0 to 1.
QByteArray statusFile(double fivePercent, const QDateTime& fiveResets, double weekPercent,
                      const QDateTime& weekResets)
{
    return "{\"model\":{\"id\":\"x\"},\"rate_limits\":{\"five_hour\":{\"used_percentage\":" +
           QByteArray::number(fivePercent) +
           ",\"resets_at\":" + QByteArray::number(fiveResets.toSecsSinceEpoch()) +
           "},\"seven_day\":{\"used_percentage\":" + QByteArray::number(weekPercent) +
           ",\"resets_at\":" + QByteArray::number(weekResets.toSecsSinceEpoch()) + "}}}";
}

class ClaudeHome {
public:
    QString root() const { return dir.path() + u"/projects"_s; }
    QString cache() const { return dir.path() + u"/settings/claude-usage-cache.json"_s; }
    QString status() const { return dir.path() + u"/settings/claude-statusline.json"_s; }
    QString log(const QString& name) const { return root() + u'/' + name; }
    // A new object on each call, with nothing in memory: what one call passes on to the next goes
    // through the cache file.
    ClaudeUsage reader() const { return ClaudeUsage(root(), cache(), status()); }
    QJsonObject cacheJson() const { return QJsonDocument::fromJson(readFile(cache())).object(); }

private:
    QTemporaryDir dir;
};

// The reference points into l. With the temporary that read() returns it lasts to the end of the
// full expression, so compare at once and do not keep it.
const LimitWindow& window(const AILimit& l, int i)
{
    return l.windows.at(i);
}

} // namespace

TEST(ClaudeUsage, StatusFileFiguresWinAndAreCapped)
{
    ClaudeHome home;
    // This refusal would make the window full until an hour from now; the status figure of 37 %
    // has to win over it.
    writeFile(home.log(u"p/a.jsonl"_s), refusal("five_hour", now.addSecs(3600)));
    writeFile(home.status(), statusFile(37, now.addSecs(7200), 80, now.addDays(3)));
    AILimit l = home.reader().read(now);
    EXPECT_EQ(l.name, u"Claude"_s);
    EXPECT_EQ(l.plan, u"Max"_s);
    EXPECT_EQ(l.source, u"statusline Claude Code"_s);
    EXPECT_FALSE(l.asOf);
    ASSERT_EQ(l.windows.size(), 2);
    EXPECT_EQ(window(l, 0).label, u"5 часов"_s);
    EXPECT_DOUBLE_EQ(*window(l, 0).used, 0.37);
    EXPECT_EQ(window(l, 0).resetsAt, now.addSecs(7200));
    EXPECT_EQ(window(l, 1).label, u"неделя"_s);
    EXPECT_DOUBLE_EQ(*window(l, 1).used, 0.8);
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(3));
    for (const LimitWindow& w : l.windows) {
        EXPECT_FALSE(w.note);
        EXPECT_FALSE(w.atLeast);
    }

    // 130 % is capped at 1.0, and 0 % is a figure, not a missing one.
    writeFile(home.status(), statusFile(130, now.addSecs(7200), 0, now.addDays(3)));
    l = home.reader().read(now);
    EXPECT_EQ(*window(l, 0).used, 1.0);
    EXPECT_EQ(*window(l, 1).used, 0.0);
}

TEST(ClaudeUsage, PassedStatusResetFallsBackToTheLogsForThatWindowOnly)
{
    ClaudeHome home;
    writeFile(home.log(u"p/a.jsonl"_s), refusal("five_hour", now.addSecs(3600)));
    writeFile(home.status(), statusFile(37, now.addSecs(-1), 80, now.addDays(3)));
    const AILimit l = home.reader().read(now);
    // The weekly figure still comes from the status file, and one such window is enough for this
    // source.
    EXPECT_EQ(l.source, u"statusline Claude Code"_s);
    EXPECT_EQ(*window(l, 0).used, 1.0);
    EXPECT_EQ(window(l, 0).resetsAt, now.addSecs(3600));
    EXPECT_EQ(window(l, 0).note, u"лимит исчерпан"_s);
    EXPECT_DOUBLE_EQ(*window(l, 1).used, 0.8);

    // Broken or all-reset status files give the log-only source.
    for (const QByteArray& bad :
         {QByteArray("{\"rate_limits\":"), QByteArray("{\"rate_limits\":[]}"),
          statusFile(1, now, 2, now.addSecs(-5)),
          QByteArray(R"({"rate_limits":{"five_hour":{"used_percentage":"5","resets_at":9e9}}})")}) {
        // In the third file one reset is at now itself, which already counts as passed. In the
        // last the percentage is text, so the window is not used.
        writeFile(home.status(), bad);
        EXPECT_EQ(home.reader().read(now).source, u"только упор в лимит"_s) << bad.constData();
    }
}

TEST(ClaudeUsage, RefusalsFromTheLogs)
{
    ClaudeHome home;
    // opus_weekly resets later than the seven_day refusal below, but the weekly window does not
    // take it.
    writeFile(home.log(u"p/a.jsonl"_s), chatter(2) + refusal("five_hour", now.addSecs(1800)) +
                                            refusal("opus_weekly", now.addDays(9)) + chatter());
    // Logs are found at depth and in hidden folders. The refusal that ended a minute ago no longer
    // counts.
    writeFile(home.log(u"q/deep/.hidden/b.jsonl"_s), refusal("five_hour", now.addSecs(5400)) +
                                                         refusal("five_hour", now.addSecs(-60)) +
                                                         refusal("seven_day", now.addDays(2)));
    // The latest five-hour reset of all, in a file that is no .jsonl and so is not read.
    writeFile(home.log(u"q/c.json"_s), refusal("five_hour", now.addDays(1)));
    const AILimit l = home.reader().read(now);
    EXPECT_EQ(l.source, u"только упор в лимит"_s);
    EXPECT_EQ(window(l, 0).resetsAt, now.addSecs(5400)); // the later of the two ahead
    EXPECT_EQ(window(l, 0).note, u"лимит исчерпан"_s);
    EXPECT_EQ(*window(l, 1).used, 1.0);
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(2));
}

TEST(ClaudeUsage, LogsReadTogetherGiveTheWholeState)
{
    // More logs than are read at once, of very different sizes, so the reads finish out of
    // order; every refusal and every offset still lands.
    ClaudeHome home;
    QHash<QString, qint64> sizes;
    // The factor scatters the lengths: log 0 starts with no chatter, log 1 with 1919 lines, log 2
    // with 838. Five-hour resets grow with i while weekly ones shrink, so the two latest come from
    // opposite ends of the list.
    for (int i = 0; i < 13; ++i) {
        const QString log = home.log(u"p%1/s%2.jsonl"_s.arg(i % 3).arg(i));
        writeFile(log, chatter((i * 7919) % 3000) + refusal("five_hour", now.addSecs(60 * (i + 1))) +
                           refusal("seven_day", now.addDays(13 - i)) + chatter(i % 2));
        sizes.insert(log, readFile(log).size());
    }
    const AILimit l = home.reader().read(now);
    EXPECT_EQ(window(l, 0).resetsAt, now.addSecs(60 * 13));
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(13));

    const QJsonObject saved = home.cacheJson();
    // The cache keeps all 13 five-hour resets, but of the weekly ones just the latest, which is
    // from log 0.
    EXPECT_EQ(saved.value("fiveHour"_L1).toArray().size(), 13);
    EXPECT_EQ(saved.value("weekly"_L1).toArray(),
              QJsonArray{now.addDays(13).toSecsSinceEpoch()});
    const QJsonObject offsets = saved.value("offsets"_L1).toObject();
    EXPECT_EQ(offsets.size(), 13);
    // Every log ends with a line break, so each offset is the full size of its file.
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        EXPECT_EQ(offsets.value(it.key()).toInteger(), it.value()) << it.key().toStdString();
}

TEST(ClaudeUsage, ParseNeedsTheWholeRefusal)
{
    const auto r = ClaudeUsage::parse(refusal("seven_day", now).trimmed());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (ClaudeUsage::Rejection{u"seven_day"_s, now.toSecsSinceEpoch()}));
    // Each line breaks one condition: a missing time, a time as text, a type as a number, no
    // apiErrorParams around it, an array for the details, a key in other spelling. The last
    // contains the words rate_limit_info in valid JSON, so finding the text is not enough.
    for (
        const QByteArray& line : {
            QByteArray(R"({"apiErrorParams":{"rate_limit_info":{"rateLimitType":"five_hour"}}})"),
            QByteArray(
                R"({"apiErrorParams":{"rate_limit_info":{"rateLimitType":"five_hour","resetsAt":"1"}}})"),
            QByteArray(
                R"({"apiErrorParams":{"rate_limit_info":{"rateLimitType":5,"resetsAt":1}}})"),
            QByteArray(R"({"rate_limit_info":{"rateLimitType":"five_hour","resetsAt":1}})"),
            QByteArray(R"({"apiErrorParams":{"rate_limit_info":[]}})"),
            QByteArray(
                R"({"apiErrorParams":{"rateLimitInfo":{"rateLimitType":"five_hour","resetsAt":1}}})"),
            QByteArray(R"(["rate_limit_info"])"),
        })
        EXPECT_FALSE(ClaudeUsage::parse(line)) << line.constData();
}

TEST(ClaudeUsage, WindowsWithoutStatus)
{
    const qint64 t = now.toSecsSinceEpoch();
    const qint64 day = 86400;
    // Nothing known.
    auto w = ClaudeUsage::windows({}, {}, now, {});
    for (const LimitWindow& x : w) {
        EXPECT_FALSE(x.used);
        EXPECT_FALSE(x.resetsAt);
        EXPECT_EQ(x.note, u"нет данных"_s);
    }
    // Five-hour resets all passed: nothing known.
    w = ClaudeUsage::windows({t - 10, t}, {}, now, {});
    EXPECT_FALSE(w[0].used);

    // A weekly reset in the past is projected to the next whole week after now.
    const struct {
        qint64 ago;
        qint64 projected; // after the reset time
    } cases[] = {{10 * day, 14 * day},
                 {7 * day, 14 * day},
                 {0, 7 * day},
                 {1, 7 * day},
                 {20 * day, 21 * day}};
    for (const auto& c : cases) {
        // A reset 10 days ago gives 3 days ago after one week and 4 days ahead after two, hence
        // 14. One of 7 days ago lands on now itself after a week, which is not after now, so it
        // also takes two. The older entry must lose to the later one; 50 days are no whole number
        // of weeks, so starting from it would give another date.
        w = ClaudeUsage::windows({}, {t - c.ago - 50 * day, t - c.ago}, now, {});
        EXPECT_FALSE(w[1].used) << c.ago;
        EXPECT_EQ(w[1].note, u"нет данных"_s);
        EXPECT_EQ(w[1].resetsAt, QDateTime::fromSecsSinceEpoch(t - c.ago + c.projected, Qt::UTC))
            << c.ago;
    }
}

TEST(ClaudeUsage, EachCompleteLineIsReadOnce)
{
    ClaudeHome home;
    const QString log = home.log(u"p/a.jsonl"_s);
    // The padding makes this line long enough for a refusal to fit over it.
    const QByteArray first = "{\"pad\":\"" + QByteArray(200, '.') + "\"}\n";
    writeFile(log, first);
    ClaudeUsage reader = home.reader();
    EXPECT_EQ(window(reader.read(now), 0).note, u"нет данных"_s);

    // Bytes already read are not read again: a refusal written over them stays unseen ...
    QByteArray over = refusal("five_hour", now.addSecs(600)).trimmed();
    ASSERT_LE(over.size(), first.size() - 1);
    // Filled up to the exact length of the first line. A shorter file would be read again from the
    // start, and a longer one would show new bytes; spaces after the object leave it valid JSON.
    over = over.leftJustified(first.size() - 1, ' ') + '\n';
    writeFile(log, over);
    // ... while a half-written new line waits until it is complete.
    const QByteArray fresh = refusal("five_hour", now.addSecs(900));
    appendFile(log, fresh.left(40));
    EXPECT_EQ(window(reader.read(now), 0).note, u"нет данных"_s);
    appendFile(log, fresh.mid(40));
    AILimit l = reader.read(now);
    EXPECT_EQ(window(l, 0).resetsAt, now.addSecs(900));

    // A file found shorter than its offset is read again from the start.
    writeFile(log, refusal("seven_day", now.addDays(1)));
    // One refusal is shorter than the padded line and the fresh one together, and that is how the
    // change is noticed.
    l = reader.read(now);
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(1));

    // So is one emptied in between: what is written after that counts from its first byte.
    writeFile(log, {});
    // This read has to see the empty file. The next content is longer than the old offset, so
    // without it the reader would go on from the middle and miss the refusal at the start.
    reader.read(now);
    writeFile(log, refusal("seven_day", now.addDays(2)) + chatter(20));
    l = reader.read(now);
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(2));
}

TEST(ClaudeUsage, CacheCarriesOffsetsAcrossRuns)
{
    ClaudeHome home;
    const QString log = home.log(u"p/a.jsonl"_s);
    writeFile(log, refusal("five_hour", now.addSecs(600)) + chatter());
    EXPECT_EQ(*window(home.reader().read(now), 0).used, 1.0);
    const QJsonObject saved = home.cacheJson();
    EXPECT_EQ(saved.value("offsets"_L1).toObject().value(log).toInteger(), readFile(log).size());

    // A later run starts where the last one stopped: the refusal is remembered, not reread.
    QJsonObject noRefusals = saved;
    // The offsets still point to the end of the log. If it were read again, the refusal would be
    // back.
    noRefusals.insert("fiveHour"_L1, QJsonArray());
    writeFile(home.cache(), QJsonDocument(noRefusals).toJson());
    EXPECT_EQ(window(home.reader().read(now), 0).note, u"нет данных"_s);

    // A cache with a member missing or of the wrong type is ignored as a whole.
    for (const char* key : {"weekly", "fiveHour", "offsets"}) {
        // Built on the cache without refusals, so a full window proves that the cache was dropped
        // and the log read from its start.
        QJsonObject broken = noRefusals;
        broken.remove(QLatin1StringView(key));
        writeFile(home.cache(), QJsonDocument(broken).toJson());
        EXPECT_EQ(*window(home.reader().read(now), 0).used, 1.0) << key;
    }
    QJsonObject fraction = noRefusals;
    // The times must be whole numbers; one fraction spoils the cache just like a missing member.
    fraction.insert("weekly"_L1, QJsonArray{1.5});
    writeFile(home.cache(), QJsonDocument(fraction).toJson());
    EXPECT_EQ(*window(home.reader().read(now), 0).used, 1.0);
}

TEST(ClaudeUsage, CacheIsSavedAtMostEveryFiveMinutesAndOnlyWhenChanged)
{
    ClaudeHome home;
    const QString log = home.log(u"p/a.jsonl"_s);
    writeFile(log, chatter() + "{\"unfinished");
    ClaudeUsage reader = home.reader();
    reader.read(now);
    ASSERT_TRUE(QFile::exists(home.cache()));

    // New bytes: kept in memory until more than 300 s after the last save.
    QFile::remove(home.cache());
    appendFile(log, "\"}\n{\"again");
    reader.read(now.addSecs(300));
    EXPECT_FALSE(QFile::exists(home.cache()));
    reader.read(now.addSecs(301));
    ASSERT_TRUE(QFile::exists(home.cache()));
    // The seven bytes of {"again follow the last line break, so they are not counted as read.
    EXPECT_EQ(home.cacheJson().value("offsets"_L1).toObject().value(log).toInteger(),
              readFile(log).size() - 7);

    // Nothing new, only the unfinished line read again: no write, however long after.
    QFile::remove(home.cache());
    reader.read(now.addSecs(2000));
    EXPECT_FALSE(QFile::exists(home.cache()));
}

// Only regular files named *.jsonl are logs: never a link to one, a pipe or another name, but
// a log inside a folder whose name ends in .jsonl is.
TEST(ClaudeUsage, OnlyRegularJsonlFilesAreRead)
{
    ClaudeHome home;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(u"target.jsonl"_s);
    writeFile(outside, refusal("five_hour", now.addSecs(900)));
    writeFile(home.log(u"p/real.jsonl"_s), chatter());
    ASSERT_TRUE(QFile::link(outside, home.log(u"p/link.jsonl"_s)));
    // Opening a pipe that has no writer blocks, so a reader that tried would hang the test.
    makeFifo(home.log(u"p/pipe.jsonl"_s));
    // The link and these names lead to five-hour refusals, while the log inside the folder has a
    // weekly one. A figure in the first window would mean that a wrong file was read.
    for (const QString& name : {u"p/x.JSONL"_s, u"p/jsonl"_s, u"p/y.jsonl.bak"_s})
        writeFile(home.log(name), refusal("five_hour", now.addSecs(1200)));
    writeFile(home.log(u"p/folder.jsonl/inner.jsonl"_s), refusal("seven_day", now.addDays(3)));

    const AILimit l = home.reader().read(now);
    EXPECT_EQ(window(l, 0).note, u"нет данных"_s);
    EXPECT_EQ(window(l, 1).resetsAt, now.addDays(3));
    // The offsets name each file that was read, so real.jsonl shows up although it holds no
    // refusal.
    QStringList read = home.cacheJson().value("offsets"_L1).toObject().keys();
    read.sort();
    EXPECT_EQ(read, (QStringList{home.log(u"p/folder.jsonl/inner.jsonl"_s),
                                 home.log(u"p/real.jsonl"_s)}));
}

TEST(ClaudeUsage, OldLogsAreForgotten)
{
    ClaudeHome home;
    const QString log = home.log(u"p/old.jsonl"_s);
    writeFile(log, refusal("five_hour", now.addSecs(600)));
    writeFile(home.log(u"p/new.jsonl"_s), chatter());
    home.reader().read(now);
    ASSERT_TRUE(home.cacheJson().value("offsets"_L1).toObject().contains(log));

    // One second past fifteen days is too old. The content is unchanged, so age alone drops the
    // offset. The new reader can save at once, while the first would have to wait out its five
    // minutes.
    setModified(log, now.addDays(-15).addSecs(-1));
    home.reader().read(now);
    EXPECT_FALSE(home.cacheJson().value("offsets"_L1).toObject().contains(log));
    // Modified again, it is read from the start.
    setModified(log, now);
    EXPECT_EQ(*window(home.reader().read(now), 0).used, 1.0);
}

TEST(ClaudeUsage, ReadOnlyRunNeverWritesTheCache)
{
    ClaudeHome home;
    writeFile(home.log(u"p/a.jsonl"_s), refusal("five_hour", now.addSecs(600)));
    // The flag is shared by the whole process. It is put back before the last two checks; an
    // ASSERT in between could leave the test early and keep later tests read-only.
    StorageGuard::readOnly = true;
    ClaudeUsage reader = home.reader();
    EXPECT_EQ(*window(reader.read(now), 0).used, 1.0);
    // Long past the five minutes between saves, so nothing but the flag holds the write back.
    reader.read(now.addSecs(1000));
    StorageGuard::readOnly = false;
    EXPECT_FALSE(QFileInfo::exists(home.cache()));
    // The settings folder must not be created either; nothing else in this test writes into it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(home.cache()).path()));
}
