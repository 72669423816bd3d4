/*
 * Checks how the quota is found: first from a running hub asked over local HTTP, and failing that
 * from refusals in the client's log files. A Gemini object holds a temporary folder with daemon
 * files, which give a hub's pid, port and token, and with logs; HttpServer plays the hub and keeps
 * the requests it got. The source text of the result tells which of the two ways gave it. read()
 * takes the present moment as an argument, so tests can move time without waiting, but pids are
 * checked against real processes and file ages have to be set to suit that moment. The parsers for
 * the hub's answer, a log line and a duration are also tried alone.
 */
#include "limits/AntigravityLimits.h"

#include "LimitsTestSupport.h"
#include "support/HttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Cut to whole seconds, because iso() writes no milliseconds and a reset time read back could not
// equal a finer value.
const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);

// remaining is the share left, and a window shows the share used: 0.25 left is 0.75 used. With
// nullopt the key is left out, which the reader takes as nothing left.
QJsonObject model(const QString& label, const QString& reset, std::optional<double> remaining)
{
    QJsonObject quota{{"resetTime"_L1, reset}};
    if (remaining)
        quota.insert("remainingFraction"_L1, *remaining);
    return QJsonObject{
        {"label"_L1, label}, {"modelOrAlias"_L1, QJsonObject{}}, {"quotaInfo"_L1, quota}};
}

// The models are inserted last, so they replace a cascadeModelConfigData that extra might hold.
QByteArray answer(const QJsonArray& models, const QJsonObject& extra = {})
{
    QJsonObject user = extra;
    user.insert("cascadeModelConfigData"_L1, QJsonObject{{"clientModelConfigs"_L1, models}});
    return QJsonDocument(QJsonObject{{"userStatus"_L1, user}}).toJson(QJsonDocument::Compact);
}

QString iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// Two clients keep their files in sibling folders, and cli picks between them. The defaults
// differ: daemon files go to antigravity, logs to antigravity-cli. The folder is deleted with the
// object, so it has to outlive the reads.
class Gemini {
public:
    QString path() const { return dir.path(); }
    void daemon(const QString& name, const QJsonObject& o, bool cli = false) const
    {
        writeFile(dir.path() + (cli ? u"/antigravity-cli/daemon/"_s : u"/antigravity/daemon/"_s) +
                      name,
                  QJsonDocument(o).toJson());
    }
    // The default pid is that of the test itself, a process sure to be alive; a hub whose process
    // has ended is not asked.
    void hub(const QString& name, const HttpServer& server, bool cli = false,
             qint64 pid = QCoreApplication::applicationPid()) const
    {
        daemon(name, {{"pid"_L1, pid}, {"httpPort"_L1, server.port()}, {"csrfToken"_L1, token}},
               cli);
    }
    // Returns the path so that the caller can set the file's modification time, which decides
    // whether the log is scanned.
    QString log(const QString& name, const QByteArray& content, bool cli = true) const
    {
        const QString p =
            dir.path() + (cli ? u"/antigravity-cli/log/"_s : u"/antigravity/log/"_s) + name;
        writeFile(p, content);
        return p;
    }

    const QString token = u"9f0c-secret-token"_s;

private:
    QTemporaryDir dir;
};

// Uses now while it is being built, so it has to stay below it: variables like these are
// initialised in the order they are defined in a file.
const QByteArray oneModel = answer({model(u"Nova 3 Pro (High)"_s, iso(now.addSecs(3600)), 0.25)},
                                   {{"userTier"_L1, QJsonObject{{"name"_L1, u"Ultra"_s}}}});

// The stamp follows the letter without a space, as in "E0103 10:00:00.000000". The full stop after
// the duration is part of the test: the parser has to take "1h." as one hour.
QByteArray hitLine(const char* stamp, const char* duration = "1h")
{
    return QByteArray("E") + stamp +
           " 1234 client.go:88] request failed: RESOURCE_EXHAUSTED (code 429): Resets in " +
           duration + ".\n";
}

} // namespace

TEST(AntigravityHub, AsksTheHubOverLoopbackWithItsToken)
{
    HttpServer server;
    server.answer(200, oneModel);
    Gemini gemini;
    gemini.hub(u"hub.json"_s, server);
    const AILimit l = AntigravityLimits(gemini.path()).read(now);
    EXPECT_EQ(l.source, u"от хаба Antigravity"_s);
    EXPECT_EQ(l.plan, u"Ultra"_s);
    EXPECT_EQ(l.asOf, now);
    ASSERT_EQ(l.windows.size(), 1);
    // Version number and bracketed variant are dropped from "Nova 3 Pro (High)".
    EXPECT_EQ(l.windows[0].label, u"Nova Pro"_s);
    EXPECT_DOUBLE_EQ(*l.windows[0].used, 0.75);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpServer::Request& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/exa.language_server_pb.LanguageServerService/GetUserStatus");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("x-codeium-csrf-token"), gemini.token.toUtf8());
    // Compared byte by byte, so the order of the keys counts. A QJsonObject would write
    // extensionName before ideName.
    EXPECT_EQ(
        r.body,
        R"({"metadata":{"ideName":"antigravity","extensionName":"antigravity","locale":"en"}})");
    EXPECT_EQ(r.body.size(), 82);
}

TEST(AntigravityHub, NextHubWhenOneRefusesOrNeverAnswers)
{
    HttpServer refusing, silent, good;
    // The 403 carries a usable answer, so the status alone must turn it down.
    refusing.answer(403, oneModel);
    silent.answerNever();
    good.answer(200, oneModel);
    Gemini gemini;
    gemini.hub(u"a.json"_s, refusing);
    gemini.hub(u"b.json"_s, silent);
    gemini.hub(u"c.json"_s, good, true);
    const AILimit l = AntigravityLimits(gemini.path()).read(now);
    EXPECT_EQ(l.source, u"от хаба Antigravity"_s);
    EXPECT_EQ(refusing.requests().size(), 1);
    EXPECT_EQ(silent.requests().size(), 1);
    // The first good answer ends the search. As all three were asked, the two failing hubs came
    // before this one, which lies in the antigravity-cli folder.
    EXPECT_EQ(good.requests().size(), 1);
}

TEST(AntigravityHub, OneDeadlineCoversTheWholeSearch)
{
    // Each silent hub would hold a read for its 4 s request time-out.
    HttpServer silent[3];
    HttpServer good;
    good.answer(200, oneModel);
    Gemini gemini;
    for (int i = 0; i < 3; ++i) {
        silent[i].answerNever();
        gemini.hub(u"a%1.json"_s.arg(i), silent[i]);
    }
    gemini.hub(u"b.json"_s, good);
    QElapsedTimer clock;
    clock.start();
    const AILimit l = AntigravityLimits(gemini.path()).read(now);
    // Three silent hubs at 4 s each would take 12 s. The first uses up its 4 s, the shared
    // deadline cuts the second short, and the rest are not asked, not even the one that would have
    // answered.
    EXPECT_LT(clock.elapsed(), 6500);
    EXPECT_EQ(l.source, u"из логов, хаб не запущен"_s);
    EXPECT_EQ(silent[0].requests().size(), 1);
    EXPECT_EQ(silent[1].requests().size(), 1);
    EXPECT_TRUE(silent[2].requests().isEmpty());
    EXPECT_TRUE(good.requests().isEmpty());
}

// The hub's answer is a small JSON object, read whole in chunks as well; one that never ends,
// a close without an answer and one that is not HTTP give nothing and the log fallback. Each
// hub gets its one request, however it answers.
TEST(AntigravityHub, EachHubGetsOneRequestWhateverItAnswers)
{
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // HTTP gives chunk sizes in hex, so a full piece of 100 bytes is announced as 64. The last
    // piece may be shorter, and the chunk of size 0 ends the body.
    for (qsizetype at = 0; at < oneModel.size(); at += 100) {
        const QByteArray piece = oneModel.mid(at, 100);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const struct {
        const char* peer;
        // Holds the lambdas and the plain member functions alike; a member function is called on
        // the server passed in.
        std::function<void(HttpServer&)> behave;
        bool answered;
    } cases[] = {
        {"answers in chunks", [&](HttpServer& s) { s.answerRaw(chunked); }, true},
        {"answers without end", [](HttpServer& s) { s.answerEndlessly(); }, false},
        {"answers chunks without end", [](HttpServer& s) { s.answerEndlessly(true); }, false},
        {"reads the request and closes", &HttpServer::answerByClosing, false},
        {"answers garbage", &HttpServer::answerNotHttp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        HttpServer server;
        c.behave(server);
        Gemini gemini;
        gemini.hub(u"hub.json"_s, server);
        const AILimit l = AntigravityLimits(gemini.path()).read(now);
        EXPECT_EQ(l.source, c.answered ? u"от хаба Antigravity"_s : u"из логов, хаб не запущен"_s);
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST(AntigravityHub, DaemonFilesThatNameNoLiveHub)
{
    HttpServer server;
    server.answer(200, oneModel);
    Gemini gemini;

    // A process that has run and ended gives a real pid that is no longer alive. The pid is read
    // before the wait, because processId() gives 0 once the process is gone, and that would only
    // repeat the zero case below.
    QProcess gone;
    gone.start(u"/bin/true"_s, {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    const qint64 me = QCoreApplication::applicationPid();
    const QJsonValue port = server.port();
    const QJsonValue token = gemini.token;
    // Each file spoils one thing and keeps the rest valid, so that nothing else can explain the
    // missing request. The big port is 65536 above the real one: cut to 16 bits it would be the
    // real port, and the request would arrive.
    const struct {
        const char* name;
        QJsonObject file;
    } cases[] = {
        {"dead.json", {{"pid"_L1, deadPid}, {"httpPort"_L1, port}, {"csrfToken"_L1, token}}},
        {"zero.json", {{"pid"_L1, 0}, {"httpPort"_L1, port}, {"csrfToken"_L1, token}}},
        {"minus.json", {{"pid"_L1, -1}, {"httpPort"_L1, port}, {"csrfToken"_L1, token}}},
        {"textpid.json",
         {{"pid"_L1, QString::number(me)}, {"httpPort"_L1, port}, {"csrfToken"_L1, token}}},
        {"notoken.json", {{"pid"_L1, me}, {"httpPort"_L1, port}}},
        {"port0.json", {{"pid"_L1, me}, {"httpPort"_L1, 0}, {"csrfToken"_L1, token}}},
        {"bigport.json",
         {{"pid"_L1, me}, {"httpPort"_L1, 65536 + server.port()}, {"csrfToken"_L1, token}}},
        {"caps.JSON", {{"pid"_L1, me}, {"httpPort"_L1, port}, {"csrfToken"_L1, token}}},
    };
    for (const auto& c : cases)
        gemini.daemon(QString::fromLatin1(c.name), c.file);
    writeFile(gemini.path() + u"/antigravity/daemon/broken.json"_s, "{\"pid\":");

    const AILimit l = AntigravityLimits(gemini.path()).read(now);
    EXPECT_EQ(l.source, u"из логов, хаб не запущен"_s);
    // With neither a hub nor a log the result still has one window, which stands for the missing
    // figures.
    ASSERT_EQ(l.windows.size(), 1);
    EXPECT_EQ(l.windows[0].label, u"квота"_s);
    EXPECT_EQ(l.windows[0].note, u"нет данных"_s);
    EXPECT_TRUE(server.requests().isEmpty()); // the token never left
}

TEST(AntigravityHub, OutcomeIsKeptForFiveMinutes)
{
    HttpServer server;
    server.answer(200, oneModel);
    Gemini gemini;
    gemini.hub(u"hub.json"_s, server);
    AntigravityLimits reader(gemini.path());

    // An answer 299 s old is used again, one of 300 s is not. Going back to 0 lies before the last
    // asking at 300, so the hub is asked at once instead of the answer being kept until the clock
    // catches up.
    const struct {
        qint64 at; // s after now
        qsizetype requests;
    } reads[] = {{0, 1}, {299, 1}, {300, 2}, {599, 2}, {0, 3} /* clock set back */, {1, 3}};
    for (const auto& r : reads) {
        EXPECT_EQ(reader.read(now.addSecs(r.at)).source, u"от хаба Antigravity"_s) << r.at;
        EXPECT_EQ(server.requests().size(), r.requests) << r.at;
    }

    // No result is remembered as well.
    server.answer(403);
    // A new reader, because the first still holds its good answer. Its failed try is the fourth
    // request; 299 s later the failure is taken from memory and the count stays at four.
    AntigravityLimits refused(gemini.path());
    EXPECT_EQ(refused.read(now).source, u"из логов, хаб не запущен"_s);
    EXPECT_EQ(refused.read(now.addSecs(299)).source, u"из логов, хаб не запущен"_s);
    EXPECT_EQ(server.requests().size(), 4);
    server.answer(200, oneModel);
    EXPECT_EQ(refused.read(now.addSecs(300)).source, u"от хаба Antigravity"_s);
}

TEST(AntigravityStatus, GroupsModelsByResetAndFraction)
{
    const QString soon = iso(now.addSecs(3600));
    // Every label of one group: the worked example.
    auto l = AntigravityLimits::parseStatus(
        answer({model(u"Nova 3 Pro (High)"_s, soon, 0.5), model(u"Nova 3 Pro (Low)"_s, soon, 0.5),
                model(u"Nova 3 Flash"_s, soon, 0.5), model(u"Vega Sonnet 4.5"_s, soon, 0.5),
                model(u"Vega Sonnet 4.5 (Thinking)"_s, soon, 0.5),
                model(u"Orion-X 120B (Medium)"_s, soon, 0.5)}),
        now);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->windows.size(), 1);
    // The three Nova models share just their first word, so Pro and Flash go. Both Vega models
    // keep "Vega Sonnet", and "120B" is dropped like a version number.
    EXPECT_EQ(l->windows[0].label, u"Nova, Vega Sonnet, Orion-X"_s);
    EXPECT_EQ(l->windows[0].resetsAt, now.addSecs(3600));
    EXPECT_FALSE(l->windows[0].note);
    // The answer names no plan here, so this is the one used in its place.
    EXPECT_EQ(l->plan, u"Pro"_s);

    // Fractions clamp; a reset group sorts after every used one; no quota comes last.
    l = AntigravityLimits::parseStatus(
        answer({QJsonObject{{"label"_L1, u"Lone"_s}}, model(u"Full 1"_s, soon, 1.0),
                model(u"Quarter"_s, soon, 0.25), model(u"Over"_s, soon, 1.5),
                model(u"Under"_s, soon, -0.2), model(u"Done"_s, iso(now), 0.1),
                model(u"Missing"_s, soon, std::nullopt), model(u"Bad date"_s, u"soon"_s, 0.5),
                QJsonObject{{"quotaInfo"_L1, QJsonObject{}}},
                model(u"Same Z"_s, u"2099-01-01T00:00:00Z"_s, 0.5),
                model(u"Same offset"_s, u"2099-01-01T00:00:00+00:00"_s, 0.5),
                model(u"Fraction"_s, iso(now.addSecs(60)).replace(u"Z"_s, u".250Z"_s), 0.9)},
               {{"planStatus"_L1,
                 QJsonObject{{"planInfo"_L1, QJsonObject{{"planName"_L1, u"Team"_s}}}}}}),
        now);
    ASSERT_TRUE(l);
    // No userTier in this answer, so the name comes from planStatus.
    EXPECT_EQ(l->plan, u"Team"_s);
    // Windows run from most to least used, and equal ones keep the order of the answer. Groups are
    // made from the values as they came: Full with 1.0 left and Over with 1.5 both show 0 used but
    // stay apart, and so do the two spellings of the same moment in 2099. The model with an empty
    // quotaInfo and no label leaves no trace.
    const struct {
        const char* label;
        std::optional<double> used;
        const char* note;
    } want[] = {{"Under", 1.0, nullptr},       {"Missing", 1.0, nullptr},
                {"Quarter", 0.75, nullptr},    {"Same Z", 0.5, nullptr},
                {"Same offset", 0.5, nullptr}, {"Fraction", 0.1, nullptr},
                {"Full", 0.0, nullptr},        {"Over", 0.0, nullptr},
                {"Done", 0.0, "сброшена"},     {"Lone, Bad date", std::nullopt, "нет данных"}};
    ASSERT_EQ(l->windows.size(), qsizetype(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i) {
        const LimitWindow& w = l->windows[qsizetype(i)];
        EXPECT_EQ(w.label, QString::fromUtf8(want[i].label)) << i;
        ASSERT_EQ(w.used.has_value(), want[i].used.has_value()) << i;
        if (w.used) {
            // One minus 0.9 is not exactly 0.1 in binary, hence the tolerance.
            EXPECT_NEAR(*w.used, *want[i].used, 1e-12) << i;
        }
        EXPECT_EQ(w.note,
                  want[i].note ? std::optional(QString::fromUtf8(want[i].note)) : std::nullopt)
            << i;
        // used is tested for having a value, not for being above zero: Full with 0.0 keeps its
        // reset time, while Done, whose reset has come, loses it.
        EXPECT_EQ(w.resetsAt.has_value(), want[i].used && !want[i].note) << i;
    }
}

TEST(AntigravityStatus, AnswersThatGiveNothing)
{
    // The last answer does hold a model, but without a label or quota figures it makes no window,
    // so the whole answer counts as empty.
    const QByteArray cases[] = {
        "not json",
        "[]",
        R"({"userStatus":{}})",
        R"({"userStatus":{"cascadeModelConfigData":{"clientModelConfigs":{}}}})",
        answer({}),
        answer({QJsonObject{{"quotaInfo"_L1, QJsonObject{}}}}),
    };
    for (const QByteArray& c : cases)
        EXPECT_FALSE(AntigravityLimits::parseStatus(c, now)) << c.constData();

    // Only models without a quota: their window alone.
    const auto l = AntigravityLimits::parseStatus(
        answer({QJsonObject{{"label"_L1, u"Nova 3"_s}}, QJsonObject{{"label"_L1, u"Nova 2"_s}}}),
        now);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->windows.size(), 1);
    // "Nova 3" and "Nova 2" shorten to the same name, which is listed once.
    EXPECT_EQ(l->windows[0].label, u"Nova"_s);
    EXPECT_EQ(l->windows[0].note, u"нет данных"_s);
}

TEST(AntigravityLog, GoDuration)
{
    // Parts add up and a unit may come twice: 1h1h is 7200 s. Digits on one side of the dot are
    // enough, but each number needs a unit and each unit a number. Empty text is zero, not a
    // failure. The digit in the last case is one that QChar::isDigit() accepts, yet it is refused
    // here.
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {{"1h30m", 5400},
                 {"2.5m", 150},
                 {"45s", 45},
                 {"1h1h", 7200},
                 {"", 0},
                 {"0.5s", 0.5},
                 {"3.h", 10800},
                 {".5m", 30},
                 {"5", std::nullopt},
                 {"5x", std::nullopt},
                 {"h", std::nullopt},
                 {"1.2.3s", std::nullopt},
                 {".h", std::nullopt},
                 {"1h 2m", std::nullopt},
                 {"٣s", std::nullopt}};
    for (const auto& c : cases) {
        const auto got = AntigravityLimits::goDuration(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
        }
    }
}

TEST(AntigravityLog, ParseLine)
{
    // The sign in such a zone name is reversed: MSK-3 lies three hours ahead of UTC, so 14:03:22
    // in a line is 11:03:22 UTC.
    ScopedTimeZone zone("MSK-3");
    const auto utc = [](const char* t) {
        return QDateTime::fromString(QString::fromLatin1(t), Qt::ISODateWithMs);
    };
    // The lines carry no year; it comes from the argument, so 29 February fails in 2025.
    // Microseconds are cut to milliseconds, and 2h30m15s is 7200 + 1800 + 15 = 9015 s. The two
    // phrases may come in either order but must match in case. Two blanks after "Resets in" make
    // an empty duration, so that hit resets at once, while 1x and 5. are no durations and void the
    // line.
    const struct {
        const char* line;
        std::optional<QDateTime> at;
        double seconds;
    } cases[] = {
        {"E0115 14:03:22.123456 77 RESOURCE_EXHAUSTED: quota. Resets in 2h30m15s.",
         utc("2025-01-15T11:03:22.123Z"), 9015},
        {"W0301 00:00:00.000000 Resets in 90s then RESOURCE_EXHAUSTED",
         utc("2025-02-28T21:00:00.000Z"), 90},
        {"E0115 14:03:22.123456 RESOURCE_EXHAUSTED Resets in  soon",
         utc("2025-01-15T11:03:22.123Z"), 0},
        {"E0115 14:03:22.123456 resource_exhausted Resets in 1h", std::nullopt, 0},
        {"E0115 14:03:22.123456 RESOURCE_EXHAUSTED resets in 1h", std::nullopt, 0},
        {"E0115 14:03:22.123456 RESOURCE_EXHAUSTED Resets in 1x", std::nullopt, 0},
        {"E0115 14:03:22.123456 RESOURCE_EXHAUSTED Resets in 5.", std::nullopt, 0},
        {"E0229 14:03:22.123456 RESOURCE_EXHAUSTED Resets in 1h", std::nullopt, 0},
        {"E1315 14:03:22.123456 RESOURCE_EXHAUSTED Resets in 1h", std::nullopt, 0},
        {"E0115 14-03-22.123456 RESOURCE_EXHAUSTED Resets in 1h", std::nullopt, 0},
        {"E0115 14:03:22.1234 RESOURCE_EXHAUSTED Resets in 1h", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto hit = AntigravityLimits::parse(QString::fromLatin1(c.line), 2025);
        ASSERT_EQ(hit.has_value(), c.at.has_value()) << c.line;
        if (hit) {
            EXPECT_EQ(hit->at, *c.at) << c.line;
            EXPECT_EQ(hit->at.msecsTo(hit->resetsAt), qint64(c.seconds * 1000)) << c.line;
        }
    }
}

TEST(AntigravityLog, ScansTheClientLogs)
{
    ScopedTimeZone zone("MSK-3");
    const auto local = [](int y, int m, int d) {
        return QDateTime(QDate(y, m, d), QTime(10, 0), Qt::LocalTime);
    };
    // The lines have a month and a day but no year, so the year is taken from the file name. A
    // file whose name gives no year, ends in .LOG or starts otherwise is passed over.
    const struct {
        const char* name;
        QByteArray content;
        std::optional<QDateTime> at; // of the file's hit
    } cases[] = {
        // Lines of a December log that go on into January belong to the next year.
        {"cli-202412-a.log", hitLine("1230 10:00:00.000000") + hitLine("0103 10:00:00.000000"),
         local(2025, 1, 3)},
        {"cli-202412-b.log", hitLine("0103 10:00:00.000000") + hitLine("1230 10:00:00.000000"),
         local(2024, 12, 30)},
        // No month in the name: nothing moves to the next year.
        {"cli-2025.log", hitLine("0103 10:00:00.000000"), local(2025, 1, 3)},
        {"cli-2024x.log", hitLine("0103 10:00:00.000000"), local(2024, 1, 3)},
        // The last hit in the file wins, whatever its time.
        {"cli-202501.log",
         hitLine("0120 10:00:00.000000", "9h") + "I0120 10:00:00.000000 ok\n" +
             hitLine("0110 10:00:00.000000", "1h") + "\xff\xfe RESOURCE_EXHAUSTED Resets in 1h\n",
         local(2025, 1, 10)},
        {"cli-abcd.log", hitLine("0103 10:00:00.000000"), std::nullopt},
        {"cli-202501.LOG", hitLine("0103 10:00:00.000000"), std::nullopt},
        {"server-202501.log", hitLine("0103 10:00:00.000000"), std::nullopt},
    };
    for (const auto& c : cases) {
        Gemini gemini;
        const QString path = gemini.log(QString::fromLatin1(c.name), c.content);
        // Files are chosen by their modification time, so it is set close to now although the hits
        // inside are much older.
        setModified(path, now.addSecs(-60));
        const AILimit l = AntigravityLimits(gemini.path()).read(now);
        EXPECT_EQ(l.asOf, c.at) << c.name;
    }
}

TEST(AntigravityLog, BestHitOfTheRecentFiles)
{
    ScopedTimeZone zone("UTC0");
    Gemini gemini;
    // A fixed moment: the file names carry its year and month, which the clock must not cross.
    const QDateTime base = QDateTime::fromString(u"2025-06-10T12:00:00Z"_s, Qt::ISODate);
    const auto stamp = [](const QDateTime& t) {
        // The log stamp has six digits after the second. zzz gives three of them and the zeros are
        // copied as they stand.
        return t.toString(u"MMdd HH:mm:ss.zzz000"_s).toLatin1();
    };
    const int year = base.date().year();
    const QString name = u"cli-%1%2.log"_s.arg(year).arg(base.date().month(), 2, 10, QChar(u'0'));
    // The hit that resets last wins, across both log folders.
    const QString a = gemini.log(u"cli-%1-a.log"_s.arg(year),
                                 hitLine(stamp(base.addSecs(-7200)).constData(), "3h"), false);
    const QString b = gemini.log(name, hitLine(stamp(base.addSecs(-600)).constData(), "1h"));
    const QString old = gemini.log(u"cli-%1-old.log"_s.arg(year),
                                   hitLine(stamp(base.addSecs(-60)).constData(), "9h"));
    for (const QString& p : {a, b})
        setModified(p, base.addSecs(-60));
    // Two hours before base plus 3h gives a reset at base + 3600 s for the first file; ten minutes
    // before plus 1h gives base + 3000 s for the second. The hit in this third file would reset
    // last of all, but the file is eight days old and is not scanned.
    setModified(old, base.addDays(-8));

    AntigravityLimits reader(gemini.path());
    AILimit l = reader.read(base);
    EXPECT_EQ(l.source, u"из логов, хаб не запущен"_s);
    // The name used when the figures come from the logs; it differs from the "Pro" given for a hub
    // answer without a plan.
    EXPECT_EQ(l.plan, u"Google AI Pro"_s);
    EXPECT_EQ(l.asOf, base.addSecs(-7200));
    EXPECT_EQ(l.windows[0].used, 1.0);
    EXPECT_EQ(l.windows[0].note, u"исчерпана"_s);
    EXPECT_EQ(l.windows[0].resetsAt, base.addSecs(3600));

    // Later the same hit has reset (the hub is asked again after five minutes).
    l = reader.read(base.addSecs(3600));
    EXPECT_FALSE(l.windows[0].used);
    EXPECT_FALSE(l.windows[0].resetsAt);
    EXPECT_EQ(l.windows[0].note, u"сброшена"_s);
}
