/*
 * Checks how the JSON configuration is decoded, written back and filtered. fromJson() gives either
 * a config or an error that names the failing key, and it keeps values as they are written. The
 * effective getters then leave out what does not fit the rules for tokens and paths, so decoding
 * and filtering are tested apart. Most tests start from withRequired(), the smallest document that
 * decodes, and add only the keys they are about. The path tests use a TempHome, since `~` and
 * relative paths resolve against the home folder.
 */
#include "config/AppConfig.h"

#include "support/TestSupport.h"

#include <QJsonDocument>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// This is a key with its value and no outer braces, so that it can be joined with other keys into
// one object.
const QByteArray vpsJson =
    R"("vps": {"name": "VPS", "ssh": "root@vps.example.net", "key": "~/.ssh/id", "snapshot": "/var/lib/snap.json"})";

// The four required keys with empty lists, followed by `extra` (which may override them:
// the last duplicate key wins).
QByteArray withRequired(const QByteArray& extra = {})
{
    // The comma goes in only when `extra` has text, because a comma before the closing brace is
    // not valid JSON.
    return "{" + vpsJson + R"(, "sites": [], "vpn": [], "subscriptions": [])" +
           (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

// One document and what decoding it must give; the name is there to tell the cases apart when one
// fails.
struct DecodeCase {
    const char* name;
    QByteArray json;
    std::optional<QString> failingKey; // absent: the document decodes; "" for the whole text
};

} // namespace

TEST(AppConfig, DecodesOrNamesTheFailingKey)
{
    // Keys are written as paths, with dots for objects and indexes from 0 for lists: `sites[1]` is
    // the second site. When several keys are wrong, the order of decoding decides and not the
    // order in the text, so `nodes.a` is named although `remote_interval` stands before it. A null
    // counts as absent for an optional key but fails for a required one or inside a list. Unknown
    // keys are ignored. 9223372036854775807 is the largest interval, and one more is refused
    // instead of being rounded.
    const DecodeCase cases[] = {
        {"only required keys", withRequired(), std::nullopt},
        {"no subscriptions", "{" + vpsJson + R"(, "sites": [], "vpn": []})", u"subscriptions"_s},
        {"no vps and no sites: first in key order", R"({"vpn": [], "subscriptions": []})",
         u"vps"_s},
        {"vps without ssh",
         R"({"vps": {"name": "a", "key": "k", "snapshot": "s"}, "sites": [], "vpn": [], "subscriptions": []})",
         u"vps.ssh"_s},
        {"null in a required key",
         R"({"vps": {"name": "a", "ssh": "s", "key": null, "snapshot": "s"}, "sites": [], "vpn": [], "subscriptions": []})",
         u"vps.key"_s},
        {"vps not an object", withRequired(R"("vps": [])"), u"vps"_s},
        {"null inside a list", withRequired(R"("sites": ["a.example.org", null])"), u"sites[1]"_s},
        {"number in a list of text", withRequired(R"("sites": [5])"), u"sites[0]"_s},
        {"port as text", withRequired(R"("vpn": [{"name": "n", "host": "h", "port": "443"}])"),
         u"vpn[0].port"_s},
        {"port with a fraction",
         withRequired(R"("vpn": [{"name": "n", "host": "h", "port": 1.5}])"), u"vpn[0].port"_s},
        {"subscription without name", withRequired(R"("subscriptions": [{"day": 5}])"),
         u"subscriptions[0].name"_s},
        {"subscription day as text",
         withRequired(R"("subscriptions": [{"name": "a", "day": "5"}])"),
         u"subscriptions[0].day"_s},
        {"remote_interval as text", withRequired(R"("remote_interval": "60")"),
         u"remote_interval"_s},
        {"remote_interval null", withRequired(R"("remote_interval": null)"), std::nullopt},
        {"largest 64-bit interval", withRequired(R"("remote_interval": 9223372036854775807)"),
         std::nullopt},
        {"interval beyond 64 bits", withRequired(R"("remote_interval": 9223372036854775808)"),
         u"remote_interval"_s},
        {"bad nodes reported before bad remote_interval",
         withRequired(R"("remote_interval": "x", "nodes": {"a": "nginx"})"), u"nodes.a"_s},
        {"node list with null", withRequired(R"("nodes": {"a": ["nginx", null]})"),
         u"nodes.a[1]"_s},
        {"bots with docker but no units", withRequired(R"("bots": {"docker": []})"),
         u"bots.units"_s},
        {"bot without name", withRequired(R"("bots": {"units": [{"unit": "u"}]})"),
         u"bots.units[0].name"_s},
        {"docker null", withRequired(R"("bots": {"units": [], "docker": null})"), std::nullopt},
        {"telegram chat as text", withRequired(R"("telegram": {"chat": "1", "env": "e"})"),
         u"telegram.chat"_s},
        {"telegram null", withRequired(R"("telegram": null)"), std::nullopt},
        {"station port null", withRequired(R"("station": {"host": "h", "port": null})"),
         std::nullopt},
        {"station without host", withRequired(R"("station": {"port": 22})"), u"station.host"_s},
        {"vault without agent", withRequired(R"("vault": {"log": "l"})"), u"vault.agent"_s},
        {"mail_host as number", withRequired(R"("mail_host": 1)"), u"mail_host"_s},
        {"field names instead of the two renamed keys",
         withRequired(R"("mailHost": 1, "remoteInterval": "x")"), std::nullopt},
        {"unknown keys everywhere",
         R"({"vps": {"name": "a", "ssh": "s", "key": "k", "snapshot": "s", "extra": [1]},
             "sites": [], "vpn": [{"name": "n", "host": "h", "port": 1, "x": null}],
             "subscriptions": [], "theme": {"a": 1}})",
         std::nullopt},
        {"not JSON", "{\"vps\": ", u""_s},
        {"top level is a list", "[]", u""_s},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = AppConfig::fromJson(c.json);
        // The error is streamed only if the check fails, so a config that decoded is not asked for
        // one.
        if (!c.failingKey) {
            EXPECT_TRUE(config.has_value()) << config.error().description.toStdString();
            continue;
        }
        // An ASSERT is needed here: the lines below read the error, which exists only when
        // decoding failed.
        ASSERT_FALSE(config.has_value());
        EXPECT_EQ(config.error().key, *c.failingKey);
        EXPECT_TRUE(config.error().description.contains(*c.failingKey));
        // contains() holds for an empty key whatever the text is, so the description needs this
        // check of its own.
        EXPECT_FALSE(config.error().description.isEmpty());
    }
}

TEST(AppConfig, MinimalDocumentLeavesEveryOptionalAbsent)
{
    const auto config = AppConfig::fromJson(withRequired());
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->vps.ssh, u"root@vps.example.net"_s);
    EXPECT_FALSE(config->vps.portableRouters);
    // Absent keys stay absent instead of taking a default, which lets a caller tell a missing list
    // from an empty one.
    EXPECT_FALSE(config->remoteInterval || config->nodes || config->bots || config->mailHost ||
                 config->telegram || config->station || config->vault);
    // The getters hide that difference: a missing list comes out empty, and a missing single value
    // comes out as no value.
    EXPECT_TRUE(config->effectiveNodes().isEmpty());
    EXPECT_TRUE(config->effectiveBots().isEmpty());
    EXPECT_TRUE(config->effectiveDocker().isEmpty());
    EXPECT_FALSE(config->effectiveMailHost());
    EXPECT_FALSE(config->effectiveTelegram());
    EXPECT_FALSE(config->effectiveStation());
}

TEST(AppConfig, FullDocumentDecodesAndEncodesBack)
{
    // Every optional top-level key is present here, so a key that is lost in either direction
    // shows up in the comparison at the end. The chat id is negative and some names are Cyrillic,
    // which has to survive both ways as well.
    const QByteArray json = R"({
        "vps": {"name": "Main", "ssh": "admin@vps.example.net", "key": "~/.ssh/vps",
                "snapshot": "/srv/snap.json", "portableRouters": ["r2", "Дача"]},
        "sites": ["a.example.org", "b.example.org"],
        "vpn": [{"name": "NL", "host": "nl.example.net", "port": 443}],
        "subscriptions": [{"name": "VPS", "day": 5, "amount": "5 €"},
                          {"name": "Домен", "date": "2027-01-31", "since": "2026-01-31", "pay": "карта"}],
        "nodes": {"n1.example.net": ["nginx", "xray"]},
        "bots": {"units": [{"unit": "weather.service", "name": "Погода"}],
                 "docker": [{"unit": "parser", "name": "Парсер"}]},
        "telegram": {"chat": -1001234, "env": "~/.config/pelorix/telegram.env"},
        "station": {"host": "station.example.net", "port": 2222},
        "vault": {"log": "Library/Logs/vault.log", "agent": "org.example.vault"},
        "remote_interval": 45,
        "mail_host": "mail.example.net"
    })";
    const auto config = AppConfig::fromJson(json);
    ASSERT_TRUE(config.has_value()) << config.error().description.toStdString();
    EXPECT_EQ(config->vps.portableRouters, (QStringList{u"r2"_s, u"Дача"_s}));
    EXPECT_EQ(config->vpn, (QList<AppConfig::Target>{{u"NL"_s, u"nl.example.net"_s, 443}}));
    ASSERT_EQ(config->subscriptions.size(), 2);
    // The two subscriptions fill different optional fields, the first a day of the month as a
    // number, the second a full date as text.
    EXPECT_EQ(config->subscriptions[0].day, 5);
    EXPECT_FALSE(config->subscriptions[0].date);
    EXPECT_EQ(config->subscriptions[1].since, u"2026-01-31"_s);
    EXPECT_EQ(config->subscriptions[1].pay, u"карта"_s);
    EXPECT_EQ(config->bots, (AppConfig::Bots{{{u"weather.service"_s, u"Погода"_s}},
                                             {{{u"parser"_s, u"Парсер"_s}}}}));
    EXPECT_EQ(config->telegram,
              (AppConfig::Telegram{-1001234, u"~/.config/pelorix/telegram.env"_s}));
    EXPECT_EQ(config->station, (AppConfig::Station{u"station.example.net"_s, 2222}));
    EXPECT_EQ(config->remoteInterval, 45);
    EXPECT_EQ(config->mailHost, u"mail.example.net"_s);

    // Encoding writes the same keys, so the document comes back unchanged.
    const QJsonObject encoded = config->toJson();
    // Objects compare without regard to key order. A field that was absent must be left out when
    // encoding: a null `date` in the first subscription would make the two differ.
    EXPECT_EQ(encoded, QJsonDocument::fromJson(json).object());
}

TEST(AppConfig, FilteredGettersDropUnsafeValues)
{
    // A bad node name drops the whole entry, while a bad unit drops only itself, so
    // `n2.example.net` stays with an empty list. For bots only the unit is checked: `Бот погоды`
    // has a blank and Cyrillic letters and is kept. The leading hyphen matters because a command
    // such as ssh would take that name for an option.
    const auto config = AppConfig::fromJson(withRequired(R"json(
        "nodes": {"-oProxyCommand=x": ["nginx"], "n1.example.net": ["nginx", "bad unit"],
                  "n2.example.net": ["a;b"]},
        "bots": {"units": [{"unit": "bad unit", "name": "x"},
                           {"unit": "weather.service", "name": "Бот погоды"}],
                 "docker": [{"unit": "$(reboot)", "name": "x"}, {"unit": "parser", "name": "p"}]},
        "mail_host": "mail example.net",
        "station": {"host": "-station"})json"));
    // Values that break the rules still decode; only the getters leave them out.
    ASSERT_TRUE(config.has_value());
    const QMap<QString, QStringList> nodes{{u"n1.example.net"_s, {u"nginx"_s}},
                                           {u"n2.example.net"_s, {}}};
    EXPECT_EQ(config->effectiveNodes(), nodes);
    EXPECT_EQ(config->effectiveBots(),
              (QList<AppConfig::Bot>{{u"weather.service"_s, u"Бот погоды"_s}}));
    EXPECT_EQ(config->effectiveDocker(), (QList<AppConfig::Bot>{{u"parser"_s, u"p"_s}}));
    EXPECT_FALSE(config->effectiveMailHost());
    EXPECT_FALSE(config->effectiveStation());

    // The getters work from the current fields, so changing a copy is enough for its values to
    // pass. A missing port does not make the station unusable; it stays missing for the caller to
    // handle.
    AppConfig changed = *config;
    changed.mailHost = u"mail.example.net"_s;
    changed.station = AppConfig::Station{u"station.example.net"_s, std::nullopt};
    EXPECT_EQ(changed.effectiveMailHost(), u"mail.example.net"_s);
    ASSERT_TRUE(changed.effectiveStation());
    EXPECT_FALSE(changed.effectiveStation()->port);
}

TEST(AppConfig, TelegramNeedsChatAndEnv)
{
    // A chat of 0 or an empty `env` makes the settings unusable. A negative chat is valid, and so
    // is a path with blanks, which isSafePath() would refuse.
    const struct {
        qint64 chat;
        QString env;
        bool usable;
    } cases[] = {
        {0, u"~/.tg.env"_s, false},
        {42, u""_s, false},
        {-1001234, u"~/.tg.env"_s, true},
        {42, u"relative with blanks.env"_s, true},
    };
    for (const auto& c : cases) {
        AppConfig config = *AppConfig::fromJson(withRequired());
        config.telegram = AppConfig::Telegram{c.chat, c.env};
        EXPECT_EQ(config.effectiveTelegram().has_value(), c.usable) << c.chat;
    }
}

TEST(AppConfig, PathsResolveUnderHome)
{
    TempHome home;
    const QString logs = home.path() + u"/Logs/vault.log"_s;
    // Relative paths start at the home folder, not at the working directory, and an empty path is
    // the home folder itself. `~root` is looked up as another user, unlike in
    // Files::expandTilde(), which leaves such names alone; the expected result relies on root's
    // home being /root.
    const struct {
        QString path;
        QString resolved;
    } cases[] = {
        {u"~/Logs/vault.log"_s, logs},
        {u"Logs/vault.log"_s, logs},
        {u"/var/log/vault.log"_s, u"/var/log/vault.log"_s},
        {u""_s, home.path()},
        {u"~"_s, home.path()},
        {u"~root/x.log"_s, u"/root/x.log"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((AppConfig::Vault{c.path, u"agent"_s}.logURL()), c.resolved)
            << c.path.toStdString();
        EXPECT_EQ((AppConfig::Telegram{1, c.path}.envURL()), c.resolved) << c.path.toStdString();
    }
}

// The backup reader and the Telegram sender resolve their paths on different threads; a
// lookup of another user's home must not see the answer meant for another thread.
TEST(AppConfig, OtherUsersHomesResolveOnManyThreadsAtOnce)
{
    TempHome home;
    // Three different users are needed: if all threads asked for the same one, an answer mixed up
    // between them would still look right.
    const QStringList paths{u"~root/a"_s, u"~daemon/b"_s, u"~bin/c"_s};
    QStringList expected;
    // The expected paths are worked out before any thread starts, when no other lookup can disturb
    // them.
    for (const QString& path : paths)
        expected.append(AppConfig::Vault{path, u"agent"_s}.logURL());

    // The threads only count mismatches, and the count is atomic because they may add to it at the
    // same moment.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // `t` is captured by value, since the loop changes it while earlier threads are running. The
    // many rounds make it likely that lookups overlap; a single one could finish before the next
    // thread starts.
    for (qsizetype t = 0; t < paths.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i)
                if (AppConfig::Telegram{1, paths[t]}.envURL() != expected[t])
                    ++wrong;
        });
    // All threads must be joined before the count is read and before the locals they refer to go
    // away. Destroying a thread that is still joinable would also end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(AppConfig, SafeRules)
{
    // A token may have up to 128 characters and a path up to 256. A slash or tilde is accepted
    // only in a path, while the address with `@` and `:` passes only as a token. A hyphen is
    // refused at the start but allowed at the end. Blanks, control characters, shell signs and
    // letters outside ASCII fail both rules. The row of 127 letters and an accented `e` is short
    // enough for a path, so it is the combining mark that gets it refused there.
    const struct {
        QString text;
        bool token;
        bool path;
    } cases[] = {
        {u""_s, false, false},
        {u"root@vps.example.net:2222"_s, true, false},
        {u"weather_bot-2.service"_s, true, true},
        {u"~/.ssh/id_ed25519"_s, false, true},
        {u"/var/lib/pelorix/snapshot.json"_s, false, true},
        {QString(128, u'a'), true, true},
        {QString(129, u'a'), false, true},
        {QString(256, u'a'), false, true},
        {QString(257, u'a'), false, false},
        {u"-oProxyCommand=x"_s, false, false},
        {u"-"_s, false, false},
        {u"a-"_s, true, true},
        {u"Library/Application Support"_s, false, false},
        {u"a b"_s, false, false},
        {u"a\tb"_s, false, false},
        {u"a\r\nb"_s, false, false},
        {u"a\nb"_s, false, false},
        {u"хост"_s, false, false},
        {u"cafe\u0301"_s, false, false},
        {QString(127, u'a') + u"e\u0301"_s, false, false},
        {u"a;b"_s, false, false},
        {u"a|b"_s, false, false},
        {u"a&b"_s, false, false},
        {u"$(reboot)"_s, false, false},
        {u"`id`"_s, false, false},
        {u"a=b"_s, false, false},
        {u"*"_s, false, false},
        {u"a?"_s, false, false},
        {u"[a]"_s, false, false},
        {u"a\\b"_s, false, false},
        {u"'a'"_s, false, false},
        {u"\"a\""_s, false, false},
        {u"a\u0000b"_s, false, false},
        {u"ａ"_s, false, false}, // full-width letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AppConfig::isSafeToken(c.text), c.token);
        EXPECT_EQ(AppConfig::isSafePath(c.text), c.path);
    }
}
