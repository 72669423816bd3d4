/*
 * Feeds hand-written JSON to Routers::parse and checks the RouterState values that come back:
 * whether a router counts as online, waiting or switched off on purpose, and the title, status
 * line and short VPN name shown for it. Most tests go through parseOne, which wraps a few extra
 * members into a one-router array and unwraps the single result. The clock is a fixed constant
 * passed to the parser, so heartbeat ages do not depend on when the tests run. The last test
 * builds its RouterState directly and needs no JSON.
 */
#include "collectors/Routers.h"

#include "Print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The heartbeat timestamps in the cases are chosen against this value: 1699999100 is exactly 900
// seconds before it.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// One router object with the given extra members, as the service would send it.
QString one(const char* members)
{
    // The members are pasted straight after the id, so a non-empty text must begin with its own
    // comma.
    return u"[{\"id\":\"r1\""_s + QString::fromUtf8(members) + u"}]"_s;
}

// Gives nullopt unless exactly one router was parsed, so callers assert the result before they
// dereference it.
std::optional<RouterState> parseOne(const char* members, const QSet<QString>& portable = {})
{
    const auto list = Routers::parse(one(members), now, portable);
    if (list.size() != 1)
        return std::nullopt;
    return list.first();
}

} // namespace

TEST(Routers, HeartbeatAndStatusDecideOnlineAndWaiting)
{
    // A heartbeat 900 seconds old is already too old, while one of 899.5 seconds still counts, and
    // so does one 500 seconds in the future. With no heartbeat the status alone decides. A pending
    // router waits only if it has never sent a heartbeat; with an old one it is simply out of
    // contact. A missing, null or numeric status is treated like offline.
    const struct {
        const char* members;
        bool online, waiting;
        Level level;
        const char* line;
    } cases[] = {
        {R"j(,"status":"online","_last_heartbeat_ts":1699999100)j", false, false, Level::bad,
         "нет связи"},
        {R"j(,"status":"online","_last_heartbeat_ts":1699999100.5,"lastSeen":"сейчас")j", true,
         false, Level::ok, "сейчас"},
        {R"j(,"status":"online","_last_heartbeat_ts":1700000500)j", true, false, Level::ok, ""},
        {R"j(,"status":"online")j", true, false, Level::ok, ""},
        {R"j(,"status":"pending")j", false, true, Level::warn, "ждёт агента"},
        {R"j(,"status":"pending","_last_heartbeat_ts":1600000000)j", false, false, Level::bad,
         "нет связи"},
        {R"j(,"status":"offline")j", false, false, Level::bad, "нет связи"},
        {R"j()j", false, false, Level::bad, "нет связи"},
        {R"j(,"status":null,"_last_heartbeat_ts":null)j", false, false, Level::bad, "нет связи"},
        {R"j(,"status":1)j", false, false, Level::bad, "нет связи"},
    };
    for (const auto& c : cases) {
        const auto r = parseOne(c.members);
        ASSERT_TRUE(r) << c.members;
        EXPECT_EQ(r->online, c.online) << c.members;
        EXPECT_EQ(r->waiting, c.waiting) << c.members;
        EXPECT_EQ(r->level(), c.level) << c.members;
        EXPECT_EQ(r->statusLine(), QString::fromUtf8(c.line)) << c.members;
        // No portable set is passed here, so even the offline cases must not count as unplugged.
        EXPECT_FALSE(r->unplugged()) << c.members;
    }
}

TEST(Routers, ReadsEveryFieldAndTreatsNullOrWrongTypesAsMissing)
{
    const auto r = parseOne(R"j(,"person":"Аня","status":"online","statusText":"ok",
        "lastSeen":"1 мин","_last_heartbeat_ts":1699999990.25,"agentVersion":"2.1",
        "serverName":"NL (Amsterdam)","ping":41.9,"extra":true)j");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, u"r1"_s);
    EXPECT_EQ(r->title, u"Аня"_s);
    EXPECT_EQ(r->statusText, u"ok"_s);
    EXPECT_EQ(r->lastSeen, u"1 мин"_s);
    // The fraction of a second survives: 1699999990.25 seconds becomes 1699999990250 milliseconds.
    EXPECT_EQ(r->heartbeat, QDateTime::fromMSecsSinceEpoch(1699999990250, Qt::UTC));
    EXPECT_EQ(r->agent, u"2.1"_s);
    EXPECT_EQ(r->vpn, u"NL (Amsterdam)"_s);
    // The fraction is cut off, not rounded: 41.9 gives 41.
    EXPECT_EQ(r->ping, 41);

    // Nothing is converted between types: the text "41" is no ping and the number 7 is no server
    // name. The two plain strings become empty, the optional fields stay unset.
    const auto bare = parseOne(R"j(,"statusText":null,"lastSeen":5,"agentVersion":null,
        "serverName":7,"ping":"41","person":null)j");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->statusText, QString());
    EXPECT_EQ(bare->lastSeen, QString());
    EXPECT_FALSE(bare->heartbeat);
    EXPECT_FALSE(bare->agent);
    EXPECT_FALSE(bare->vpn);
    EXPECT_FALSE(bare->ping);
}

TEST(Routers, TitleFallsFromPersonToLocationToModelToId)
{
    // An empty person or location passes the choice on, but an empty model is kept and leaves the
    // title empty. The id is used only when there is no model at all, as in the last case.
    const struct {
        const char* members;
        const char* title;
    } cases[] = {
        {R"j(,"person":"Аня","location":"Дача","model":"AX3000")j", "Аня"},
        {R"j(,"person":"","location":"Дача","model":"AX3000")j", "Дача"},
        {R"j(,"person":"","location":"","model":"AX3000")j", "AX3000"},
        {R"j(,"person":"","location":"","model":"")j", ""},
        {R"j(,"person":"","location":null)j", "r1"},
    };
    for (const auto& c : cases) {
        const auto r = parseOne(c.members);
        ASSERT_TRUE(r) << c.members;
        EXPECT_EQ(r->title, QString::fromUtf8(c.title)) << c.members;
    }
}

TEST(Routers, PortableRoutersByIdOrTitleAreFineWhenSwitchedOff)
{
    // The set matches the id here, and the same offline status that is bad elsewhere turns into
    // ok.
    const auto byId = parseOne(R"j(,"status":"offline","lastSeen":"вчера")j", {u"r1"_s});
    ASSERT_TRUE(byId);
    EXPECT_TRUE(byId->portable);
    EXPECT_TRUE(byId->unplugged());
    EXPECT_EQ(byId->level(), Level::ok);
    EXPECT_EQ(byId->statusLine(), u"выключен · вчера"_s);

    // The set holds the title, which comes from person, and not the id r1. Without a lastSeen the
    // line ends after the first word, with no separator.
    const auto byTitle = parseOne(R"j(,"person":"Дорожный","status":"offline")j", {u"Дорожный"_s});
    ASSERT_TRUE(byTitle);
    EXPECT_TRUE(byTitle->unplugged());
    EXPECT_EQ(byTitle->statusLine(), u"выключен"_s);

    // Being portable excuses only a router that is off; one that is pending or online keeps its
    // usual level and line.
    const auto waiting = parseOne(R"j(,"status":"pending")j", {u"r1"_s});
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->unplugged());
    EXPECT_EQ(waiting->level(), Level::warn);
    EXPECT_EQ(waiting->statusLine(), u"ждёт агента"_s);

    const auto online = parseOne(R"j(,"status":"online","lastSeen":"сейчас")j", {u"r1"_s});
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->unplugged());
    EXPECT_EQ(online->statusLine(), u"сейчас"_s);
}

TEST(Routers, WholeTextMustBeAnArrayOfObjects)
{
    // One element that is not an object empties the whole result, whereas an object whose id is
    // not a string is dropped alone. Repeated ids are not merged: 5, b, b leaves two routers.
    const struct {
        const char* text;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"not json", 0},
        {R"j({"id":"r1"})j", 0},
        {R"j([{"id":"r1"}, 3])j", 0},
        {R"j([{"id":5},{"id":"b"},{"id":"b"}])j", 2},
        {"\n\n  [{\"id\":\"a\"}]  \n\n", 1},
        {"[]", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Routers::parse(QString::fromUtf8(c.text), now, {}).size(), c.count) << c.text;

    // The order of the text is kept; sorting by id would put a first.
    const auto ordered = Routers::parse(uR"j([{"id":"z"},{"id":"a"}])j"_s, now, {});
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].id, u"z"_s);
    EXPECT_EQ(ordered[1].id, u"a"_s);
}

TEST(Routers, VpnShortTakesTheLastParenthesesOnly)
{
    // The name is shortened only if the last closing parenthesis follows the last opening one;
    // otherwise the whole text is returned. Empty parentheses give an empty string, not the full
    // name, and an unset VPN stays unset.
    const struct {
        std::optional<QString> vpn, want;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {u"Нидерланды (NL-2)"_s, u"NL-2"_s},
        {u"a (x) b (y)"_s, u"y"_s},
        {u"a ) b ("_s, u"a ) b ("_s},
        {u"only ( open"_s, u"only ( open"_s},
        {u"only ) close"_s, u"only ) close"_s},
        {u"empty ()"_s, u""_s},
    };
    for (const auto& c : cases) {
        RouterState r{.id = u"r"_s, .title = u"r"_s, .vpn = c.vpn};
        EXPECT_EQ(r.vpnShort(), c.want) << c.vpn.value_or(u"-"_s).toStdString();
    }
}
