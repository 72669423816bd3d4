/*
 * Builds small trees of Codex session logs in temporary folders, sets their modification times and
 * checks what CodexLimits makes of them. A log line passes through parse, which gives a Snapshot
 * or nothing, and then through limit, which turns the Snapshot into labelled windows for a given
 * moment. The read tests cover the steps before that: which day folders and files count, how far
 * back from a file's end a report is found, and what a reader remembers between calls. Most tests
 * share one fixed moment, so ages and resets do not depend on the real clock. Lines in the forms
 * Codex writes are kept in a table near the end, used for parsing alone and for whole logs.
 */
#include "limits/CodexLimits.h"

#include "limits/ISODate.h"

#include "LimitsTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Fixed moment that most tests pass in as the current time. Report timestamps, resets and
// modification times are offsets from it, so changing it moves them all together, but not the
// dates written out as text.
const QDateTime now = QDateTime::fromString(u"2025-06-10T12:00:00Z"_s, Qt::ISODate);

QByteArray windowJson(double used, qint64 minutes, const QDateTime& resets)
{
    // The reset is written in whole seconds, so a moment with milliseconds would not come back
    // equal when a test compares resetsAt.
    return "{\"used_percent\":" + QByteArray::number(used) +
           ",\"window_minutes\":" + QByteArray::number(minutes) +
           ",\"resets_at\":" + QByteArray::number(resets.toSecsSinceEpoch()) + "}";
}

// One rate-limit line as the assistant writes it.
QByteArray report(const QDateTime& at, double primary = 42.5, double secondary = 10,
                  const QByteArray& plan = "pro")
{
    // The line ends in a newline so that reports can be joined into a log with +. Both resets hang
    // on the shared moment and not on the line's own time: two hours after it for the 300-minute
    // window, three days for the 10080-minute one. A report with an old timestamp therefore still
    // has live windows.
    return "{\"timestamp\":\"" + at.toUTC().toString(Qt::ISODateWithMs).toLatin1() +
           "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":null,"
           "\"rate_limits\":{\"primary\":" +
           windowJson(primary, 300, now.addSecs(7200)) +
           ",\"secondary\":" + windowJson(secondary, 10080, now.addDays(3)) + ",\"plan_type\":\"" +
           plan + "\"}}}\n";
}

// Log lines with no rate limits in them, used to put distance between a report and the end of a
// log.
QByteArray chatter(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "{\"timestamp\":\"2025-06-10T11:00:00Z\",\"payload\":{\"type\":\"message\","
               "\"text\":\"hello\"}}\n";
    return out;
}

// Owns a temporary log root that is deleted together with the object, so the tree has to outlive
// each reader that works on its path.
class CodexTree {
public:
    QString root() const { return dir.path(); }
    // A log file in the day folder `daysAgo` calendar days before now.
    QString file(int daysAgo, const QString& name, const QByteArray& content,
                 const QDateTime& modified) const
    {
        // Day folders follow the local calendar, so the moment is converted to local time before
        // its date is taken. Near midnight the UTC date could name another folder.
        const QDate d = now.toLocalTime().date().addDays(-daysAgo);
        const QString path = dir.path() + d.toString(u"/yyyy/MM/dd/"_s) + name;
        writeFile(path, content);
        // Has to come after the write, because writing stamps the file with the real clock, and
        // the order of files by modification time is what several tests depend on.
        setModified(path, modified);
        return path;
    }

private:
    QTemporaryDir dir;
};

} // namespace

// Ten day folders count, today and the nine before it, so a log ten days back is just outside. The
// result is still a complete entry with a default plan and one window that has a note in place of
// a share, so callers need no special case for an empty list.
TEST(CodexLimits, NoLogsInTenDays)
{
    CodexTree tree;
    tree.file(10, u"old.jsonl"_s, report(now.addDays(-10)), now.addDays(-10));
    const AILimit l = CodexLimits(tree.root()).read(now);
    EXPECT_EQ(l.name, u"Codex"_s);
    EXPECT_EQ(l.plan, u"ChatGPT Plus"_s);
    EXPECT_EQ(l.source, u"из логов"_s);
    EXPECT_FALSE(l.asOf);
    ASSERT_EQ(l.windows.size(), 1);
    EXPECT_EQ(l.windows[0].label, u"5 часов"_s);
    EXPECT_FALSE(l.windows[0].used);
    EXPECT_FALSE(l.windows[0].resetsAt);
    EXPECT_EQ(l.windows[0].note, u"нет данных: Codex не запускался 10 дней"_s);
    EXPECT_FALSE(l.windows[0].atLeast);
}

TEST(CodexLimits, ReadsTheLatestReportOfTheNewestFiles)
{
    CodexTree tree;
    const QDateTime at = now.addSecs(-600);
    // The wanted report is neither the first nor the last line that mentions limits. An earlier
    // one with 5 percent stands before it, and a line of another type with an empty rate_limits
    // object comes after it, which must be passed over.
    tree.file(0, u"a.jsonl"_s,
              chatter(3) + report(at.addSecs(-60), 5, 5) + report(at) + chatter(2) +
                  "{\"payload\":{\"type\":\"other\",\"rate_limits\":{}}}\n",
              now);
    tree.file(1, u"notes.txt"_s, report(now), now); // not a log
    // The text file holds a report stamped with the current moment, later than the log's. Were it
    // read, asOf would be that moment and not ten minutes earlier.
    const AILimit l = CodexLimits(tree.root()).read(now);
    EXPECT_EQ(l.plan, u"pro"_s);
    EXPECT_EQ(l.asOf, at);
    ASSERT_EQ(l.windows.size(), 2);
    EXPECT_EQ(l.windows[0].label, u"5 часов"_s);
    // Percent becomes a share of one: 42.5 / 100 = 0.425.
    EXPECT_DOUBLE_EQ(*l.windows[0].used, 0.425);
    EXPECT_EQ(l.windows[0].resetsAt, now.addSecs(7200));
    EXPECT_EQ(l.windows[1].label, u"неделя"_s);
    EXPECT_DOUBLE_EQ(*l.windows[1].used, 0.1);
    EXPECT_EQ(l.windows[1].resetsAt, now.addDays(3));
    for (const LimitWindow& w : l.windows) {
        EXPECT_FALSE(w.note);
        EXPECT_FALSE(w.atLeast);
    }
}

TEST(CodexLimits, ParseRefusesIncompleteReports)
{
    // The unspoiled line has to parse first. Otherwise the refusals below could all come from a
    // mistake in the helper that builds the lines.
    const QByteArray good = report(now).trimmed();
    ASSERT_TRUE(CodexLimits::parse(good));
    const QByteArray w = windowJson(1, 300, now);
    const QByteArray noReset = R"({"used_percent":1,"window_minutes":300})";
    const QByteArray textPercent = R"({"used_percent":"1","resets_at":1749556800})";
    // Builds a line around the given type, limits and timestamp, so that a case can spoil one part
    // and keep the rest valid.
    const auto line = [](const QByteArray& type, const QByteArray& limits,
                         const QByteArray& stamp = "2025-06-10T11:00:00Z") {
        return "{\"timestamp\":\"" + stamp + "\",\"payload\":{\"type\":\"" + type +
               "\",\"rate_limits\":" + limits + "}}";
    };
    // In order: another message type, windows with no reset, a percentage given as text, a
    // timestamp with only a date, one with no zone, limits that are an array, a misspelled key,
    // and text that holds the quoted key but is no JSON. The last shows that finding the key in
    // the line is not enough.
    const QByteArray cases[] = {
        line("agent_message", "{\"primary\":" + w + "}"),
        line("token_count", "{\"primary\":" + noReset + ",\"secondary\":" + noReset + "}"),
        line("token_count", "{\"primary\":" + textPercent + "}"),
        line("token_count", "{\"primary\":" + w + "}", "2025-06-10"),
        line("token_count", "{\"primary\":" + w + "}", "2025-06-10T11:00:00"),
        line("token_count", "[]"),
        "{\"payload\":{\"type\":\"token_count\",\"ratelimits\":{\"primary\":" + w + "}}}",
        "\"rate_limits\" but no JSON",
    };
    for (const QByteArray& c : cases)
        EXPECT_FALSE(CodexLimits::parse(c)) << c.constData();

    // One usable window is enough; the plan is optional.
    const auto one = CodexLimits::parse(line("token_count", "{\"secondary\":" + w + "}"));
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->primary);
    EXPECT_EQ(one->secondary->minutes, 300);
    EXPECT_FALSE(one->plan);
}

TEST(CodexLimits, WindowsFromASnapshot)
{
    const struct {
        qint64 minutes;
        const char* label;
    } labels[] = {{0, "0 дн"},      {60, "1 ч"},       {90, "1 ч"},     {2880, "2 дн"},
                  {300, "5 часов"}, {10080, "неделя"}, {1440, "1 дн"},  {59, "0 ч"},
                  {299, "5 часов"}, {10079, "неделя"}, {285, "5 часов"}, {315, "5 часов"},
                  {284, "4 ч"},     {316, "5 ч"},      {9576, "неделя"}, {10585, "176 ч"}};
    for (const auto& c : labels) {
        const CodexLimits::Snapshot s{now, CodexLimits::Window{20, c.minutes, now.addSecs(60)}};
        EXPECT_EQ(CodexLimits::limit(s, now).windows[0].label, QString::fromUtf8(c.label))
            << c.minutes;
    }

    // Used share capped at full; a window reset since the report reads as empty.
    CodexLimits::Snapshot s{now.addSecs(-60), CodexLimits::Window{150, 300, now.addSecs(60)},
                            CodexLimits::Window{80, 10080, now}, u"plus"_s};
    // 150 percent is capped at 1.0. The second window resets exactly at the current moment, which
    // already counts as reset: its share drops from 0.8 to 0, the reset time goes away and a note
    // takes its place. The plan "plus" is shown under its full name.
    AILimit l = CodexLimits::limit(s, now);
    EXPECT_EQ(l.plan, u"ChatGPT Plus"_s);
    EXPECT_EQ(*l.windows[0].used, 1.0);
    EXPECT_EQ(*l.windows[1].used, 0.0);
    EXPECT_FALSE(l.windows[1].resetsAt);
    EXPECT_EQ(l.windows[1].note, u"окно сброшено"_s);

    // Data older than an hour is a lower bound ("≥"); exactly an hour is not yet.
    const struct {
        qint64 ageMs;
        bool atLeast;
    } ages[] = {{3600 * 1000, false}, {3600 * 1000 + 1, true}, {7200 * 1000, true}};
    for (const auto& c : ages) {
        // Only the age of the report changes here. The resets stay put, so the first window
        // remains live and the second remains reset in each round.
        s.at = now.addMSecs(-c.ageMs);
        l = CodexLimits::limit(s, now);
        EXPECT_EQ(l.windows[0].atLeast, c.atLeast) << c.ageMs;
        EXPECT_FALSE(l.windows[1].atLeast); // the reset window is never stale
    }
    // The share is brought below full first, because a full window is shown without the "≥" even
    // when its data is old.
    s.primary->usedPercent = 42;
    s.at = now.addSecs(-7200);
    EXPECT_EQ(CodexLimits::limit(s, now).windows[0].prefix(), u"≥"_s);
}

TEST(CodexLimits, TailPassesFindReportsUpToEightMiBBeforeTheEnd)
{
    // The log is far longer than the part that may be searched. Reports half a MiB and 3 MiB from
    // the end must be found, and one 9 MiB from the end must not, which brackets the limit from
    // both sides.
    const qsizetype total = 20 * 1024 * 1024;
    const struct {
        qsizetype fromEnd;
        bool found;
    } cases[] = {{512 * 1024, true}, {3 * 1024 * 1024, true}, {9 * 1024 * 1024, false}};
    for (const auto& c : cases) {
        CodexTree tree;
        const QByteArray line = report(now.addSecs(-60));
        const QByteArray pad = chatter(1);
        QByteArray content;
        // Padding goes in whole lines, so the finished log can pass the total by less than one of
        // them. The reserve covers that and avoids copying about 20 MiB while it grows.
        content.reserve(total + pad.size());
        // Stops at the first line end at or past the target, so the report starts within one
        // padding line of the wanted distance.
        while (content.size() < total - c.fromEnd)
            content += pad;
        content += line;
        while (content.size() < total)
            content += pad;
        tree.file(0, u"big.jsonl"_s, content, now);
        const AILimit l = CodexLimits(tree.root()).read(now);
        // A report out of reach gives no asOf at all, the same as having no logs.
        EXPECT_EQ(l.asOf.has_value(), c.found) << c.fromEnd;
    }
}

// Six files modified 0 to 300 seconds ago are spread over three day folders, so the choice has to
// be made across folders and by modification time. The seventh was modified an hour ago and holds
// a report only one second old. Reading it would make asOf one second before the moment, where the
// test wants 3600.
TEST(CodexLimits, OnlySixNewestFilesCount)
{
    CodexTree tree;
    for (int i = 0; i < 6; ++i)
        tree.file(i % 3, u"s%1.jsonl"_s.arg(i), report(now.addSecs(-3600 - i)),
                  now.addSecs(-60 * i));
    // The least recently modified file holds the latest report and is never read.
    tree.file(0, u"seventh.jsonl"_s, report(now.addSecs(-1), 99), now.addSecs(-3600));
    const AILimit l = CodexLimits(tree.root()).read(now);
    EXPECT_EQ(l.asOf, now.addSecs(-3600));
}

// Both reports carry the same timestamp, so only the modification time can decide. The winner lies
// in the older day folder, which shows that the folder's date plays no part: 30 percent wins over
// 70.
TEST(CodexLimits, EqualTimesGoToTheMoreRecentlyModifiedFile)
{
    CodexTree tree;
    const QDateTime at = now.addSecs(-30);
    tree.file(1, u"older.jsonl"_s, report(at, 70), now.addSecs(-120));
    tree.file(2, u"newer.jsonl"_s, report(at, 30), now.addSecs(-60));
    EXPECT_DOUBLE_EQ(*CodexLimits(tree.root()).read(now).windows[0].used, 0.3);
}

TEST(CodexLimits, UnchangedFileIsNotReadAgain)
{
    CodexTree tree;
    const QDateTime modified = now.addSecs(-100);
    const QString path = tree.file(0, u"s.jsonl"_s, report(now.addSecs(-60), 20), modified);
    // One reader serves all three reads, because what it remembers about a file lives in the
    // object. A fresh reader each time would scan the file again and prove nothing.
    CodexLimits reader(tree.root());
    EXPECT_DOUBLE_EQ(*reader.read(now).windows[0].used, 0.2);

    // Same size and date, other bytes: the remembered report stands.
    writeFile(path, report(now.addSecs(-60), 30));
    // The rewrite changed the modification time, so it is put back. With 20 replaced by 30 the
    // length is equal too, which leaves the reader no sign of a change.
    setModified(path, modified);
    EXPECT_DOUBLE_EQ(*reader.read(now).windows[0].used, 0.2);

    // Grown: scanned again.
    appendFile(path, report(now.addSecs(-50), 40));
    // The date is restored again, so the size alone must trigger the new scan. The file now holds
    // 30 percent and, ten seconds later, 40 percent, and the later report wins.
    setModified(path, modified);
    EXPECT_DOUBLE_EQ(*reader.read(now).windows[0].used, 0.4);
}

TEST(CodexLimits, DayFoldersAreCalendarDaysAcrossADaylightSavingChange)
{
    // Central Europe: clocks went forward on 2025-03-30, a day of 23 hours.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Built after the zone is set, since a local time is resolved in the zone in force. Going back
    // in steps of 24 hours from 00:30 on 8 April would give 00:30 on 31 March and then 23:30 on 29
    // March, missing 30 March altogether. Counting calendar days reaches it as the ninth day back.
    const QDateTime justAfter(QDate(2025, 4, 8), QTime(0, 30), Qt::LocalTime);
    QTemporaryDir dir;
    const QString path = dir.path() + u"/2025/03/30/s.jsonl"_s;
    writeFile(path, report(justAfter.addDays(-9)));
    EXPECT_TRUE(CodexLimits(dir.path()).read(justAfter).asOf);
}

namespace {

// Rate-limit lines as Codex writes them, one row per form it has used.
struct CodexLine {
    const char* form;
    QByteArray line;
    // The windows read from it: label, used share, the reset (ms since 1970; the line's time
    // and resets_in_seconds for a relative one).
    QList<std::tuple<QString, double, qint64>> windows;
    std::optional<QString> plan;
};

const QList<CodexLine>& codexLines()
{
    // Built once, so the returned reference stays valid for the whole run. The test on limit
    // families picks rows 2, 3 and 4 by position, so new rows belong at the end. A row with no
    // windows is one that parse must refuse. In the first row the reset is the line's time plus
    // the given seconds: 1759392847153 + 17388000 = 1759410235153 ms.
    static const QList<CodexLine> rows = {
        {"0.41-0.47: a relative reset, windows of 299 and 10079 minutes",
         R"({"timestamp":"2025-10-02T08:14:07.153Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":12886,"cached_input_tokens":9984,"output_tokens":322,"reasoning_output_tokens":192,"total_tokens":13208},"last_token_usage":{"input_tokens":12886,"cached_input_tokens":9984,"output_tokens":322,"reasoning_output_tokens":192,"total_tokens":13208},"model_context_window":272000},"rate_limits":{"primary":{"used_percent":0.0,"window_minutes":299,"resets_in_seconds":17388},"secondary":{"used_percent":7.0,"window_minutes":10079,"resets_in_seconds":491245}}}})",
         {{u"5 часов"_s, 0.0, 1759410235153}, {u"неделя"_s, 0.07, 1759884092153}},
         std::nullopt},
        {"no limit_id: an absolute reset, windows of 300 and 10080 minutes",
         R"({"timestamp":"2025-11-03T10:15:42.118Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"primary":{"used_percent":12.0,"window_minutes":300,"resets_at":1762176942},"secondary":{"used_percent":31.0,"window_minutes":10080,"resets_at":1762690000}}}})",
         {{u"5 часов"_s, 0.12, 1762176942000}, {u"неделя"_s, 0.31, 1762690000000}},
         std::nullopt},
        {"0.100 and later: the account's own \"codex\" family",
         R"({"timestamp":"2026-05-25T09:00:00.000Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"limit_id":"codex","limit_name":null,"primary":{"used_percent":7.0,"window_minutes":300,"resets_at":1779706533},"secondary":{"used_percent":8.0,"window_minutes":10080,"resets_at":1780191944},"credits":null,"plan_type":"pro","rate_limit_reached_type":null}}})",
         {{u"5 часов"_s, 0.07, 1779706533000}, {u"неделя"_s, 0.08, 1780191944000}},
         u"pro"_s},
        {"0.100 and later: a model's own family",
         R"({"timestamp":"2026-05-25T09:20:00.000Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"limit_id":"codex_bengalfox","limit_name":"GPT-5.3-Codex-Spark","primary":{"used_percent":0.0,"window_minutes":300,"resets_at":1779708000},"secondary":{"used_percent":0.0,"window_minutes":10080,"resets_at":1780193000},"credits":null,"plan_type":"pro","rate_limit_reached_type":null}}})",
         {},
         std::nullopt},
        {"0.100 and later: the \"premium\" family",
         R"({"timestamp":"2026-05-25T09:21:00.000Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"limit_id":"premium","limit_name":null,"primary":null,"secondary":null,"credits":{"has_credits":false,"unlimited":false,"balance":null},"plan_type":null,"rate_limit_reached_type":null}}})",
         {},
         std::nullopt},
    };
    return rows;
}

} // namespace

TEST(CodexLimits, RealLinesOfEveryForm)
{
    for (const CodexLine& row : codexLines()) {
        const auto snapshot = CodexLimits::parse(row.line);
        // Stops the test on a mismatch, since the code below relies on both sides agreeing on
        // whether there is anything to compare.
        ASSERT_EQ(snapshot.has_value(), !row.windows.isEmpty()) << row.form;
        if (!snapshot)
            continue;
        // Read ten minutes after the line was written.
        const QDateTime at = snapshot->at;
        // Ten minutes is well under the hour after which data turns stale, and the nearest reset
        // in the table comes 6933 seconds after its line. So no window here may carry a note or a
        // lower-bound mark.
        const AILimit l = CodexLimits::limit(snapshot, at.addSecs(600));
        EXPECT_EQ(at, parseISODate(QJsonDocument::fromJson(row.line)["timestamp"])) << row.form;
        EXPECT_EQ(l.plan, row.plan.value_or(u"ChatGPT Plus"_s)) << row.form;
        ASSERT_EQ(l.windows.size(), row.windows.size()) << row.form;
        for (qsizetype i = 0; i < l.windows.size(); ++i) {
            const auto& [label, used, resetMs] = row.windows[i];
            EXPECT_EQ(l.windows[i].label, label) << row.form;
            EXPECT_NEAR(*l.windows[i].used, used, 1e-9) << row.form;
            // Relative and absolute resets must both end up as a fixed moment, unaffected by the
            // ten minutes that passed before reading.
            EXPECT_EQ(l.windows[i].resetsAt, QDateTime::fromMSecsSinceEpoch(resetMs, Qt::UTC))
                << row.form;
            EXPECT_FALSE(l.windows[i].note) << row.form;
        }
    }
}

// The model's and the premium family's lines come later in the log than the account's own,
// and in a more recently modified log: the account's windows stand.
TEST(CodexLimits, OtherLimitFamiliesNeverReplaceTheAccountsOwn)
{
    // The rows carry their own 2026 dates, so this test sets its own reading time, half an hour
    // after the account's report and before either of its windows resets.
    const QList<CodexLine>& rows = codexLines();
    const QDateTime read = QDateTime::fromString(u"2026-05-25T09:30:00Z"_s, Qt::ISODate);
    QTemporaryDir root;
    const QString day = root.path() + u"/2026/05/25/"_s;
    writeFile(day + u"rollout-2026-05-25T08-59-12-account.jsonl"_s,
              chatter(2) + rows[2].line + '\n' + chatter(1) + rows[3].line + '\n' + rows[4].line +
                  '\n');
    setModified(day + u"rollout-2026-05-25T08-59-12-account.jsonl"_s, read.addSecs(-120));
    writeFile(day + u"rollout-2026-05-25T09-19-40-model.jsonl"_s, rows[3].line + '\n');
    setModified(day + u"rollout-2026-05-25T09-19-40-model.jsonl"_s, read.addSecs(-60));
    // Two shortcuts would fail here: taking the last line with limits in a log, which is the
    // premium one, and taking the most recently modified log, which has only the model's zero
    // shares.
    const AILimit l = CodexLimits(root.path()).read(read);
    EXPECT_EQ(l.asOf, QDateTime::fromString(u"2026-05-25T09:00:00Z"_s, Qt::ISODate));
    ASSERT_EQ(l.windows.size(), 2);
    EXPECT_DOUBLE_EQ(*l.windows[0].used, 0.07);
    EXPECT_DOUBLE_EQ(*l.windows[1].used, 0.08);
}
