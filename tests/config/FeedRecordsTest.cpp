/*
 * Checks how feed records are read from JSON, written back and turned into display values.
 * T::fromJson yields either a whole record or the path of the field that stopped it, and the
 * helpers build on that: parse makes the JSON value, outcome reduces a decode to a string for
 * table tests, and expectRoundTrip sends a record through toJson and fromJson. The remaining tests
 * cover the strict date format, the ids and the values computed from the fields.
 */
#include "config/APIQuota.h"
#include "config/AgentInfo.h"
#include "config/FeedCoding.h"
#include "config/HomeNetwork.h"
#include "config/HostingAccount.h"
#include "config/LogLine.h"
#include "config/MailSession.h"
#include "config/Mailbox.h"
#include "config/ScriptJob.h"
#include "config/StorageFolder.h"
#include "config/SyncItem.h"
#include "config/VPNNodeExtra.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

// googletest finds PrintTo by argument-dependent lookup, so it has to sit in the global namespace
// next to QString and not in the unnamed namespace below. With it, failed comparisons show
// readable text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Keeps an array root as an array, so a test can hand a record the wrong JSON type. Malformed text
// is reported as a failure but does not stop the test; the result is then an empty object.
QJsonValue parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QDateTime utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The path that failed to decode, or "ok".
template <class T> QString outcome(const char* json)
{
    // The error is a path such as "log[1].at". An empty path means that the value itself was not
    // an object.
    const std::expected<T, QString> record = T::fromJson(parse(json));
    return record ? u"ok"_s : record.error();
}

// A record read from its JSON form, written back and read again stays the same.
template <class T> void expectRoundTrip(const T& record)
{
    // Relies on T having operator==, so a field that toJson forgets shows up as a difference as
    // long as the record passed in gives it a value other than its default.
    const QJsonObject json = record.toJson();
    const std::expected<T, QString> back = T::fromJson(json);
    // ASSERT returns from this helper only; the calling test goes on with its next record.
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, record) << QJsonDocument(json).toJson().toStdString();
}

// Shared by the decoding and the round-trip test. It carries one key that no field uses, and
// writes the log time with a +03:00 offset to show that offsets are applied.
constexpr const char* agentJson = R"({
    "id": "lead", "name": "Ведущий", "role": "планирует", "model": "gpt", "status": "busy",
    "task": "обзор", "progress": 0.5, "since": "2025-03-15T08:30:00Z",
    "handsTo": ["coder", "tester"],
    "log": [{"at": "2025-03-15T11:30:00+03:00", "text": "старт", "level": 0}],
    "color": "unlisted keys are ignored"
})";

TEST(FeedRecords, ValidDocumentsDecodeEveryField)
{
    const std::expected<AgentInfo, QString> agent = AgentInfo::fromJson(parse(agentJson));
    ASSERT_TRUE(agent) << agent.error().toStdString();
    // Both times must become 1742027400: "since" is 08:30 UTC, and the log's 11:30 at +03:00 is
    // the same moment.
    const AgentInfo expected{u"lead"_s,
                             u"Ведущий"_s,
                             u"планирует"_s,
                             u"gpt"_s,
                             AgentInfo::Status::busy,
                             u"обзор"_s,
                             0.5,
                             utc(1742027400),
                             {u"coder"_s, u"tester"_s},
                             {LogLine{utc(1742027400), u"старт"_s, 0}}};
    EXPECT_EQ(*agent, expected);

    const std::expected<HomeNetwork, QString> network = HomeNetwork::fromJson(parse(R"({
        "router": "Keenetic", "uplink": "оптика 500", "downMbps": 480.5, "wanOnline": true,
        "firmware": null,
        "devices": [{"name": "MacBook", "kind": "laptop", "address": "192.168.1.20",
                     "link": "Wi-Fi 6 · 5 ГГц", "online": true, "signal": -52, "rateMbps": 1200,
                     "lastSeen": "2025-03-15T08:30:00Z"},
                    {"name": "ТВ", "kind": "tv", "link": "кабель", "online": false}]})"));
    ASSERT_TRUE(network) << network.error().toStdString();
    // The firmware is null in the document and the fifth member has no key there at all; both must
    // end up as nullopt. The second device does the same for each of its optional members.
    const HomeNetwork expectedNetwork{
        u"Keenetic"_s,
        std::nullopt,
        u"оптика 500"_s,
        480.5,
        std::nullopt,
        true,
        {NetDevice{u"MacBook"_s, NetDevice::Kind::laptop, u"192.168.1.20"_s, u"Wi-Fi 6 · 5 ГГц"_s,
                   true, -52, 1200, utc(1742027400)},
         NetDevice{u"ТВ"_s, NetDevice::Kind::tv, std::nullopt, u"кабель"_s, false, std::nullopt,
                   std::nullopt, std::nullopt}}};
    EXPECT_EQ(*network, expectedNetwork);

    // The diskUsed value is 2^64 - 2048, the largest double below 2^64, so it passes through a
    // double without rounding. A neighbouring integer would come back changed.
    const std::expected<HostingAccount, QString> hosting = HostingAccount::fromJson(parse(R"({
        "name": "main", "provider": "Beget", "plan": "Blog", "diskUsed": 18446744073709549568,
        "diskTotal": 10737418240, "sites": 3, "cpuPercent": 12, "paidUntil": "2026-01-01T00:00:00Z",
        "online": true})"));
    ASSERT_TRUE(hosting) << hosting.error().toStdString();
    EXPECT_EQ(hosting->diskTotal, 10737418240u);
    // The document has 12 without a fraction; a whole number is accepted where the field is a
    // double.
    EXPECT_EQ(hosting->cpuPercent, 12.0);
    EXPECT_EQ(hosting->paidUntil, utc(1767225600));
    // Beyond 2^63 the JSON reader keeps a double; whole values below 2^64 still read.
    EXPECT_EQ(hosting->diskUsed, 18446744073709549568u);
}

TEST(FeedRecords, OptionalFieldsMayBeMissingOrNull)
{
    const SyncItem expected{u"Фото"_s,      u"photos"_s,  SyncItem::State::paused,
                            u"ждёт сети"_s, std::nullopt, std::nullopt};
    // The two documents must give equal records: the first leaves out "last" and "progress", the
    // second sets them to null and adds an unknown key.
    for (const char* json :
         {R"({"name":"Фото","kind":"photos","state":"paused","detail":"ждёт сети"})",
          R"({"name":"Фото","kind":"photos","state":"paused","detail":"ждёт сети",
                                 "last":null,"progress":null,"extra":1})"}) {
        const std::expected<SyncItem, QString> item = SyncItem::fromJson(parse(json));
        ASSERT_TRUE(item) << json;
        EXPECT_EQ(*item, expected) << json;
    }
}

TEST(FeedRecords, StrictDecodingRefusesWholeRecord)
{
    struct Case {
        const char* what;
        // Points at an instance of outcome, which lets one table mix different record types.
        QString (*decode)(const char*);
        const char* json;
        const char* result; // the failing path, or "ok"
    };
    // A single bad field refuses the whole record, and the path says where: dots join members, and
    // brackets hold a zero-based index, so "log[1].at" is the second log line. Integers are judged
    // by value, not spelling: 2.0 and 1e1 read as 2 and 10, while 1.5 fails. The overflow rows use
    // the first values out of range, 2^64 for unsigned and 2^63 for signed.
    const Case cases[] = {
        {"state word in capitals", outcome<SyncItem>,
         R"({"name":"a","kind":"k","state":"Synced","detail":""})", "state"},
        {"state word outside the list", outcome<SyncItem>,
         R"({"name":"a","kind":"k","state":"done","detail":""})", "state"},
        {"required key null", outcome<SyncItem>,
         R"({"name":null,"kind":"k","state":"synced","detail":""})", "name"},
        {"required key missing", outcome<SyncItem>, R"({"kind":"k","state":"synced","detail":""})",
         "name"},
        {"text as a number", outcome<SyncItem>,
         R"({"name":1,"kind":"k","state":"synced","detail":""})", "name"},
        {"array instead of object", outcome<SyncItem>, R"([])", ""},
        {"network without devices", outcome<HomeNetwork>, R"({"router":"r","wanOnline":true})",
         "devices"},
        {"flag as text", outcome<HomeNetwork>, R"({"router":"r","wanOnline":"true","devices":[]})",
         "wanOnline"},
        {"vpn node without protocols", outcome<VPNNodeExtra>, R"({"host":"h"})", "protocols"},
        {"log level as text", outcome<LogLine>,
         R"({"at":"2025-03-15T08:30:00Z","text":"x","level":"2"})", "level"},
        {"quota used as text", outcome<APIQuota>, R"({"name":"n","used":"1","limit":2,"unit":"$"})",
         "used"},
        {"script ok missing", outcome<ScriptJob>, R"({"name":"n","host":"h","schedule":"s"})",
         "ok"},
        {"folder size as text", outcome<StorageFolder>, R"({"name":"n","kind":"vm","size":"10"})",
         "size"},
        {"date with fractions", outcome<SyncItem>,
         R"({"name":"a","kind":"k","state":"synced","detail":"","last":"2025-03-15T08:30:00.5Z"})",
         "last"},
        {"date without zone", outcome<SyncItem>,
         R"({"name":"a","kind":"k","state":"synced","detail":"","last":"2025-03-15T08:30:00"})",
         "last"},
        {"date as a number", outcome<SyncItem>,
         R"({"name":"a","kind":"k","state":"synced","detail":"","last":1742027400})", "last"},
        {"agent without handsTo", outcome<AgentInfo>,
         R"({"id":"a","name":"A","role":"r","status":"idle","log":[]})", "handsTo"},
        {"agent without log", outcome<AgentInfo>,
         R"({"id":"a","name":"A","role":"r","status":"idle","handsTo":[]})", "log"},
        {"agent with empty lists", outcome<AgentInfo>,
         R"({"id":"a","name":"A","role":"r","status":"idle","handsTo":[],"log":[]})", "ok"},
        {"log line without at", outcome<AgentInfo>,
         R"({"id":"a","name":"A","role":"r","status":"idle","handsTo":[],"log":[
             {"at":"2025-03-15T08:30:00Z","text":"x","level":0},{"text":"x","level":1}]})",
         "log[1].at"},
        {"handsTo element not text", outcome<AgentInfo>,
         R"({"id":"a","name":"A","role":"r","status":"idle","handsTo":["b",2],"log":[]})",
         "handsTo[1]"},
        {"device kind outside the nine", outcome<HomeNetwork>,
         R"({"router":"r","wanOnline":true,"devices":[
             {"name":"n","kind":"fridge","link":"l","online":true}]})",
         "devices[0].kind"},
        {"negative unsigned", outcome<HostingAccount>,
         R"({"name":"n","provider":"p","plan":"x","diskUsed":-1,"diskTotal":1,"sites":1,
             "online":true})",
         "diskUsed"},
        {"fraction for a signed integer", outcome<HostingAccount>,
         R"({"name":"n","provider":"p","plan":"x","diskUsed":1,"diskTotal":1,"sites":1.5,
             "online":true})",
         "sites"},
        {"whole numbers with a point or exponent", outcome<HostingAccount>,
         R"({"name":"n","provider":"p","plan":"x","diskUsed":1,"diskTotal":2.0,"sites":1e1,
             "online":true})",
         "ok"},
        {"unsigned beyond 64 bits", outcome<Mailbox>,
         R"({"address":"a","quotaUsed":18446744073709551616,"quotaTotal":1,"active":true})",
         "quotaUsed"},
        {"signed beyond 64 bits", outcome<VPNNodeExtra>,
         R"({"host":"h","protocols":[],"connections":9223372036854775808})", "connections"},
        {"session date with a space", outcome<MailSession>,
         R"({"mailbox":"m","client":"c","proto":"IMAP","since":"2025-03-15 08:30:00Z"})", "since"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(c.decode(c.json), QString::fromUtf8(c.result)) << c.what;
}

TEST(FeedRecords, WritingLeavesOutAbsentFieldsAndReadsBack)
{
    const SyncItem item{u"Диск"_s, u"mirror"_s,  SyncItem::State::synced,
                        u"ок"_s,   std::nullopt, std::nullopt};
    // QJsonObject::keys() is sorted, so the list is alphabetical whatever order toJson inserts in.
    // Absent optionals must leave no key, not a null.
    EXPECT_EQ(item.toJson().keys(), (QStringList{u"detail"_s, u"kind"_s, u"name"_s, u"state"_s}));
    EXPECT_EQ(item.toJson().value(u"state"_s), u"synced"_s);
    expectRoundTrip(item);

    const std::expected<AgentInfo, QString> agent = AgentInfo::fromJson(parse(agentJson));
    ASSERT_TRUE(agent);
    expectRoundTrip(*agent);
    // utc(0) is a date that is present with the value zero, so it must come back as a date and not
    // as nullopt.
    expectRoundTrip(HomeNetwork{u"r"_s,
                                u"1.0"_s,
                                std::nullopt,
                                std::nullopt,
                                20.5,
                                false,
                                {NetDevice{u"n"_s, NetDevice::Kind::iot, std::nullopt, u"l"_s, true,
                                           std::nullopt, 10, utc(0)}}});
    // 2^40 and 2^41 bytes do not fit in 32 bits, so a narrowing conversion on either path would be
    // caught.
    expectRoundTrip(HostingAccount{u"n"_s, u"p"_s, u"x"_s, 1ull << 40, 1ull << 41, 2, std::nullopt,
                                   utc(1767225600), true});
    expectRoundTrip(VPNNodeExtra{u"h"_s, u"NL"_s, {u"vless"_s}, 4, 123});
    expectRoundTrip(Mailbox{u"a@b"_s, 1, 2, std::nullopt, utc(5), false});
    expectRoundTrip(MailSession{u"a@b"_s, u"iPhone"_s, u"IMAP"_s, utc(7)});
    expectRoundTrip(APIQuota{u"n"_s, 1.5, 10, u"$"_s, std::nullopt});
    expectRoundTrip(ScriptJob{u"n"_s, u"h"_s, u"ежечасно"_s, utc(9), false, u"код 1"_s});
    expectRoundTrip(StorageFolder{u"n"_s, u"cache"_s, 42, u"Data"_s, std::nullopt});
}

TEST(FeedRecords, DatesAreStrictInternetDateTimes)
{
    struct Case {
        const char* text;
        std::optional<qint64> seconds;
    };
    // The first five rows name one moment: 11:30 minus 3:00 and 03:00 plus 5:30 are both 08:30
    // UTC. Lower-case t and z pass, but fractions, a missing zone, a space for the T and an offset
    // without its colon do not. Calendar and clock are checked too: 29 February exists in 2024 and
    // not in 2025, and hour 24, second 60 or offset minute 60 are refused. Digits must be ASCII.
    const Case cases[] = {
        {"2025-03-15T08:30:00Z", 1742027400},
        {"2025-03-15T11:30:00+03:00", 1742027400},
        {"2025-03-15T03:00:00-05:30", 1742027400},
        {"2025-03-15T08:30:00-00:00", 1742027400},
        {"2025-03-15t08:30:00z", 1742027400},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2025-03-15T08:30:00.000Z", std::nullopt},
        {"2025-03-15T08:30:00", std::nullopt},
        {"2025-03-15", std::nullopt},
        {"2025-03-15 08:30:00Z", std::nullopt},
        {"2025-03-15T08:30:00+0300", std::nullopt},
        {"2025-03-15T08:30Z", std::nullopt},
        {"2025-13-15T08:30:00Z", std::nullopt},
        {"2025-02-29T08:30:00Z", std::nullopt},
        {"2025-03-15T24:00:00Z", std::nullopt},
        {"2025-03-15T08:30:60Z", std::nullopt},
        {"2025-03-15T08:30:00+24:00", std::nullopt},
        {"2025-03-15T08:30:00+03:60", std::nullopt},
        {"٢٠٢٥-03-15T08:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> date = FeedCoding::parseDate(QString::fromUtf8(c.text));
        EXPECT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        // The EXPECT above does not stop on a mismatch, so both optionals are tested before they
        // are dereferenced.
        if (date && c.seconds) {
            EXPECT_EQ(date->toSecsSinceEpoch(), *c.seconds) << c.text;
        }
    }
    // The input is in a zone three hours ahead (10,800 s), where it reads 11:30; formatting must
    // convert to UTC and write Z.
    EXPECT_EQ(FeedCoding::formatDate(QDateTime::fromSecsSinceEpoch(1742027400, QTimeZone(10800))),
              u"2025-03-15T08:30:00Z"_s);
}

TEST(FeedRecords, Identities)
{
    // Takes milliseconds because the id shows time as decimal seconds: 60,250 ms becomes "60.25",
    // whole seconds keep ".0", and times before 1970 keep their minus sign.
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    // The extra parentheses keep the preprocessor from splitting the braced initialiser at its
    // commas.
    EXPECT_EQ((LogLine{at(60'000), u"abc"_s, 0}.id()), u"60.0-abc"_s);
    EXPECT_EQ((LogLine{at(60'250), u"abc"_s, 0}.id()), u"60.25-abc"_s);
    EXPECT_EQ((LogLine{at(1'700'000'000'000), u"abc"_s, 0}.id()), u"1700000000.0-abc"_s);
    EXPECT_EQ((LogLine{at(-1'500), u"x"_s, 0}.id()), u"-1.5-x"_s);

    // The id is the name followed by the address with no separator, and a missing address adds
    // nothing. So "ab" with "c" and "abc" alone both give "abc".
    const NetDevice split{u"ab"_s, NetDevice::Kind::phone, u"c"_s, u""_s, true, {}, {}, {}};
    const NetDevice whole{u"abc"_s, NetDevice::Kind::phone, std::nullopt, u""_s, true, {}, {}, {}};
    EXPECT_EQ(split.id(), u"abc"_s);
    EXPECT_EQ(whole.id(), split.id());
    EXPECT_EQ((MailSession{u"a@b"_s, u"Mail"_s, u"IMAP"_s, {}}.id()), u"a@bMailIMAP"_s);
}

TEST(FeedRecords, ComputedValues)
{
    struct SyncCase {
        SyncItem::State state;
        Level level;
        QString text;
    };
    // Only paused and error raise the level. An unknown state counts as ok and is told apart by
    // its text alone.
    const SyncCase syncCases[] = {
        {SyncItem::State::synced, Level::ok, u"синхронизировано"_s},
        {SyncItem::State::syncing, Level::ok, u"синхронизируется"_s},
        {SyncItem::State::paused, Level::warn, u"на паузе"_s},
        {SyncItem::State::error, Level::bad, u"ошибка"_s},
        {SyncItem::State::unknown, Level::ok, u"нет данных"_s},
    };
    for (const SyncCase& c : syncCases) {
        const SyncItem item{u"n"_s, u"k"_s, c.state, u""_s, {}, {}};
        EXPECT_EQ(item.level(), c.level) << toString(c.state).toStdString();
        EXPECT_EQ(item.stateText(), c.text) << toString(c.state).toStdString();
    }

    const double nan = std::nan("");
    // Each row is used, limit and expected ratio. 37.4 of 100 gives 0.374, and 150 of 100 is
    // capped at 1. A negative amount, a limit of zero or less, or NaN on either side gives 0,
    // where plain division could yield infinity, NaN or a negative ratio.
    const double quotas[][3] = {{37.4, 100, 0.374}, {150, 100, 1}, {100, 100, 1},
                                {-5, 10, 0},        {5, 0, 0},     {5, -1, 0},
                                {nan, 10, 0},       {5, nan, 0},   {0, 0, 0}};
    for (const auto& q : quotas)
        EXPECT_DOUBLE_EQ((APIQuota{u"n"_s, q[0], q[1], u"$"_s, {}}.ratio()), q[2])
            << q[0] << " of " << q[1];

    // Only the raw values 1 and 2 raise the level; anything else, including 3 and -1, falls back
    // to ok, so an unexpected number in a feed does not raise an alarm.
    const std::pair<qint64, Level> lines[] = {{0, Level::ok}, {1, Level::warn}, {2, Level::bad},
                                              {3, Level::ok}, {5, Level::ok},   {-1, Level::ok}};
    for (const auto& [raw, lvl] : lines)
        EXPECT_EQ((LogLine{utc(0), u""_s, raw}.lvl()), lvl) << raw;

    EXPECT_EQ(title(AgentInfo::Status::idle), u"Свободен"_s);
    EXPECT_EQ(title(AgentInfo::Status::busy), u"В работе"_s);
    EXPECT_EQ(title(AgentInfo::Status::error), u"Ошибка"_s);
    EXPECT_EQ(level(AgentInfo::Status::busy), Level::ok);
    EXPECT_EQ(level(AgentInfo::Status::error), Level::bad);
    // The order of the array matters here as well as its contents, since std::array compares
    // element by element.
    EXPECT_EQ(
        allCases<AgentInfo::Status>(),
        (std::array{AgentInfo::Status::idle, AgentInfo::Status::busy, AgentInfo::Status::error}));
    // The enum type has to be spelled out, because it cannot be deduced from the text argument.
    EXPECT_EQ(fromString<NetDevice::Kind>(u"iot"), NetDevice::Kind::iot);
    EXPECT_EQ(fromString<NetDevice::Kind>(u" tv"), std::nullopt);
    EXPECT_EQ(toString(NetDevice::Kind::other), u"other"_s);
}

} // namespace
