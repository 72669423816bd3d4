/*
 * Runs the account list reader and the account switch against a temporary home folder and a stub
 * command line tool. A test writes accounts.json under .antigravity_tools, then calls read() for
 * the entries or select() for a switch. select() checks its entry against the list on disk, so the
 * list has to be written first. The stub is found through PATH and leaves its arguments in a file,
 * which shows what was run and whether anything ran. The environment belongs to the whole process,
 * so StubTool puts it back when the test ends.
 */
#include "limits/AntigravityAccounts.h"

#include "LimitsTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace AntigravityAccounts;

namespace {

const char* const idA = "6F1D2C3B-4A59-4E8F-9D0C-1B2A3F4E5D6C"; // upper case in the list
const char* const idB = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const char* const idC = "11111111-2222-4333-8444-555555555555";

// An empty current leaves the key out instead of writing an empty string. By default idB is the
// classic account.
QByteArray list(const QByteArray& accounts, const QByteArray& current = idB)
{
    QByteArray out = "{\"version\":3,\"accounts\":[" + accounts + "]";
    if (!current.isEmpty())
        out += ",\"current_classic_account_id\":\"" + current + "\"";
    return out + "}";
}

// extra is pasted in as it stands before the closing brace, so it has to begin with a comma.
QByteArray account(const char* id, const char* email, const QByteArray& extra = {})
{
    return "{\"id\":\"" + QByteArray(id) + "\",\"email\":\"" + email + "\"" + extra + "}";
}

// The three accounts vary the optional members: last_used against lastUsed, disabled as false,
// missing and true, name as text, missing and null.
const QByteArray standardList =
    list(account(idA, "ann@example.com", R"(,"name":"Ann","last_used":0,"disabled":false)") + "," +
         account(idB, "bob@example.com", R"(,"lastUsed":1749556800.5)") + "," +
         account(idC, "cat@example.com", R"(,"disabled":true,"name":null)"));

// The second model has nothing but a name, and the file ends with a key that the reader does not
// use; the quota must decode all the same.
const QByteArray quotaFile =
    R"({"quota":{"models":[{"name":"gemini-3-pro","display_name":"Gemini 3 Pro",)"
    R"("percentage":80,"reset_time":"2025-06-10T12:00:00Z"},{"name":"flash"}],)"
    R"("last_updated":1749556800,"subscription_tier":"PRO","is_forbidden":false},"extra":1})";

// The stub tool reached through PATH, for one test.
class StubTool {
public:
    // The folder with the link goes in front of the old PATH, so the stub is found before a real
    // tool of the same name.
    StubTool()
    {
        QFile::link(QStringLiteral(PELORIX_TEST_TOOLS "/antigravity-tools"),
                    bin.filePath(u"antigravity-tools"_s));
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        qputenv("STUB_ARGS", args().toUtf8());
    }
    // STUB_EXIT and STUB_SLEEP are cleared here although the constructor does not set them: a test
    // may have, and the stubs of later tests would inherit them.
    ~StubTool()
    {
        qputenv("PATH", oldPath);
        qunsetenv("STUB_ARGS");
        qunsetenv("STUB_EXIT");
        qunsetenv("STUB_SLEEP");
    }
    QString args() const { return bin.filePath(u"args"_s); }
    // The folder is new for each StubTool, so the file is there once the stub has run. It is not
    // removed between runs; this tells about the whole life of the object, not about the last
    // call.
    bool ran() const { return QFile::exists(args()); }
    QByteArray arguments() const { return readFile(args()); }
    void exitWith(int status) const { qputenv("STUB_EXIT", QByteArray::number(status)); }
    void remove() const { QFile::remove(bin.filePath(u"antigravity-tools"_s)); }

private:
    QTemporaryDir bin;
    QByteArray oldPath;
};

// Gives just the id and the email. A refusal of a disabled account must therefore come from the
// list on disk, not from the entry.
Entry entryFor(const char* id, const QString& email)
{
    return Entry{Account{QUuid::fromString(QLatin1StringView(id)), email}, std::nullopt, false};
}

} // namespace

TEST(AntigravityAccounts, ClientWordsAndLabels)
{
    const auto cases = allCases<Client>();
    // An ASSERT, because the loop uses the same index for the two arrays of three.
    ASSERT_EQ(cases.size(), 3u);
    const char* words[] = {"classic", "ide", "agy"};
    const char* labels[] = {"Antigravity", "Antigravity IDE", "agy CLI"};
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), QLatin1StringView(words[i]));
        EXPECT_EQ(label(cases[i]), QLatin1StringView(labels[i]));
        EXPECT_EQ(fromString<Client>(QLatin1StringView(words[i]).toString()), cases[i]);
    }
    // The words are matched with their case: "ide" is one, "IDE" is not.
    EXPECT_FALSE(fromString<Client>(u"IDE"));
}

TEST(AntigravityAccounts, ReadsTheListWithEachAccountsQuota)
{
    TempHome home;
    home.write(u".antigravity_tools/accounts.json"_s, standardList);
    // The quota file is named by the id in lower case, although the list spells idA in upper case.
    home.write(u".antigravity_tools/accounts/6f1d2c3b-4a59-4e8f-9d0c-1b2a3f4e5d6c.json"_s,
               quotaFile);
    // A broken file takes only that account's quota away.
    home.write(u".antigravity_tools/accounts/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json"_s,
               R"({"quota":{"models":[{"display_name":"no name"}]}})");

    const auto entries = read();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3);
    const Entry& ann = (*entries)[0];
    EXPECT_EQ(ann.account.id, QUuid::fromString(QLatin1StringView(idA)));
    EXPECT_EQ(ann.account.email, u"ann@example.com"_s);
    EXPECT_EQ(ann.account.name, u"Ann"_s);
    EXPECT_EQ(ann.account.disabled, false);
    // Zero is a real time, the start of the epoch, not a missing value.
    EXPECT_EQ(ann.account.lastUsed, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_FALSE(ann.classicActive);
    ASSERT_TRUE(ann.quota);
    ASSERT_EQ(ann.quota->models.size(), 2);
    EXPECT_EQ(ann.quota->models[0].displayName, u"Gemini 3 Pro"_s);
    EXPECT_EQ(ann.quota->models[0].percentage, 80);
    EXPECT_EQ(ann.quota->models[0].resetTime, u"2025-06-10T12:00:00Z"_s);
    EXPECT_FALSE(ann.quota->models[1].percentage);
    EXPECT_EQ(ann.quota->subscriptionTier, u"PRO"_s);
    EXPECT_EQ(ann.quota->isForbidden, false);
    EXPECT_EQ(ann.quota->lastUpdated, QDateTime::fromSecsSinceEpoch(1749556800, Qt::UTC));

    const Entry& bob = (*entries)[1];
    EXPECT_TRUE(bob.classicActive);
    // His file is valid JSON, but its one model has no name, and that costs the whole quota.
    EXPECT_FALSE(bob.quota);
    // The half second is kept: 1749556800.5 s becomes 1749556800500 ms.
    EXPECT_EQ(bob.account.lastUsed, QDateTime::fromMSecsSinceEpoch(1749556800500, Qt::UTC));
    // disabled is optional. This asks for no value at all, while the comparison with false above
    // asks for a value that is false.
    EXPECT_FALSE(bob.account.disabled);

    const Entry& cat = (*entries)[2];
    EXPECT_FALSE(cat.quota); // no file at all
    EXPECT_EQ(cat.account.disabled, true);
    EXPECT_FALSE(cat.account.name);
}

TEST(AntigravityAccounts, ListFileErrors)
{
    TempHome home;
    auto r = read();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::read);

    // One bad member spoils the whole list instead of shortening it. In turn: cut-off JSON,
    // accounts as an object, an id that is no UUID, disabled as text, an account without an email,
    // a classic id that is no UUID.
    for (const QByteArray& bad :
         {QByteArray("{"), QByteArray("{\"accounts\":{}}"), list(account("not-a-uuid", "a@b")),
          list(account(idA, "a@b", ",\"disabled\":\"no\"")),
          list("{\"id\":\"" + QByteArray(idA) + "\"}"), list(account(idA, "a@b"), "zz")}) {
        home.write(u".antigravity_tools/accounts.json"_s, bad);
        r = read();
        ASSERT_FALSE(r) << bad.constData();
        EXPECT_EQ(r.error().kind, Error::Kind::decode);
    }

    home.write(u".antigravity_tools/accounts.json"_s, list(account(idA, "a@b"), {}));
    r = read();
    ASSERT_TRUE(r);
    EXPECT_FALSE((*r)[0].classicActive);
}

// The tool writes "current_classic_account_id" only once the classic client has an account of
// its own; until then that client uses the current account.
TEST(AntigravityAccounts, ClassicAccountFallsBackToTheCurrentOne)
{
    TempHome home;
    const QByteArray accounts = account(idA, "ann@example.com") + "," + account(idB, "bob@example.com");
    const QByteArray head = "{\"version\":3,\"accounts\":[" + accounts + "]";
    // A null classic id counts as missing and gives way to the current account, here idA. A null
    // current id, like no key at all, leaves both accounts inactive.
    const struct {
        QByteArray keys;
        bool annActive, bobActive;
    } cases[] = {
        {R"(,"current_account_id":")" + QByteArray(idA) + "\"", true, false},
        {R"(,"current_account_id":")" + QByteArray(idA) + R"(","current_classic_account_id":")" +
             idB + "\"",
         false, true},
        {R"(,"current_account_id":")" + QByteArray(idA) + R"(","current_classic_account_id":null)",
         true, false},
        {R"(,"current_account_id":null)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        home.write(u".antigravity_tools/accounts.json"_s, head + c.keys + "}");
        const auto r = read();
        ASSERT_TRUE(r) << c.keys.constData();
        ASSERT_EQ(r->size(), 2);
        EXPECT_EQ((*r)[0].classicActive, c.annActive) << c.keys.constData();
        EXPECT_EQ((*r)[1].classicActive, c.bobActive) << c.keys.constData();
    }
    // The current account is a UUID like the other ids.
    home.write(u".antigravity_tools/accounts.json"_s, head + R"(,"current_account_id":7})");
    EXPECT_FALSE(read());
}

TEST(AntigravityAccounts, SwitchRunsTheToolWithFourArguments)
{
    TempHome home;
    home.write(u".antigravity_tools/accounts.json"_s, standardList);
    StubTool tool;
    // args() lies in the folder of the link, so this proves that the stub, and not an installed
    // tool, will be started.
    ASSERT_EQ(executable(), QFileInfo(tool.args()).path() + u"/antigravity-tools"_s);

    EXPECT_TRUE(select(entryFor(idA, u"ann@example.com"_s), Client::ide));
    // The stub writes one argument per line, so the text fixes their number and order. The account
    // is named by its email, not by its id.
    EXPECT_EQ(tool.arguments(), "switch\nann@example.com\n--target\nide\n");
    // "disabled" missing allows the switch as well as false.
    EXPECT_TRUE(select(entryFor(idB, u"bob@example.com"_s), Client::agy));
    EXPECT_EQ(tool.arguments(), "switch\nbob@example.com\n--target\nagy\n");

    tool.exitWith(1);
    auto r = select(entryFor(idA, u"ann@example.com"_s), Client::classic);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::failed);
    EXPECT_EQ(r.error().code(), 3587);

    // With the link gone the entry still passes the checks, and the failure comes from starting
    // the tool, which has its own kind.
    tool.remove();
    r = select(entryFor(idA, u"ann@example.com"_s), Client::classic);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::start);
}

TEST(AntigravityAccounts, ToolThatNeverExitsIsGivenUp)
{
    EXPECT_EQ(switchLimitSeconds, 30);
    TempHome home;
    home.write(u".antigravity_tools/accounts.json"_s, standardList);
    StubTool tool;
    qputenv("STUB_SLEEP", "600");
    QElapsedTimer clock;
    clock.start();
    const auto r = select(entryFor(idA, u"ann@example.com"_s), Client::ide, 0.5);
    // Ten seconds leave room for a slow machine, yet lie far below the default limit of 30 s and
    // the stub's 600 s.
    EXPECT_LT(clock.elapsed(), 10'000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::failed);
    // The same kind and code as for a tool that exits with status 1.
    EXPECT_EQ(r.error().code(), 3587);
}

TEST(AntigravityAccounts, RefusedSwitchesRunNothing)
{
    TempHome home;
    StubTool tool;
    // The first three are refused for the email itself, although entry and list agree: it starts
    // with a dash like an option, has no @, or differs from another account's only in case. Then
    // come an unknown id, an email in other case than the list's, the email of another account,
    // and a disabled account.
    const struct {
        QByteArray list;
        const char* id;
        const char* email;
    } cases[] = {
        {list(account(idA, "-rf@example.com")), idA, "-rf@example.com"},
        {list(account(idA, "localhost")), idA, "localhost"},
        {list(account(idA, "Ann@example.com") + "," + account(idB, "ann@example.com")), idB,
         "ann@example.com"},
        {standardList, "99999999-2222-4333-8444-555555555555", "ann@example.com"},
        {standardList, idA, "Ann@example.com"},
        {standardList, idA, "bob@example.com"},
        {standardList, idC, "cat@example.com"},
    };
    for (const auto& c : cases) {
        home.write(u".antigravity_tools/accounts.json"_s, c.list);
        const auto r = select(entryFor(c.id, QString::fromLatin1(c.email)), Client::classic);
        ASSERT_FALSE(r) << c.email;
        EXPECT_EQ(r.error().kind, Error::Kind::refused) << c.email;
        EXPECT_EQ(r.error().code(), 259);
        // One stub serves all the cases and its file stays, so after a case that ran the tool the
        // later ones fail here too; look at the first email reported.
        EXPECT_FALSE(tool.ran()) << c.email;
    }

    // Without a list the entry cannot be checked. The read error is passed on and the tool is not
    // started.
    QFile::remove(home.path() + u"/.antigravity_tools/accounts.json"_s);
    const auto r = select(entryFor(idA, u"ann@example.com"_s), Client::classic);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::read);
    EXPECT_FALSE(tool.ran());
}
