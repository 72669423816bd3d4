/*
 * Drives the accounts card against a temporary home and a stub tool: the list is a JSON file below
 * HOME, and a switch runs the tool found through PATH. Loads and switches end asynchronously, so a
 * test starts one and then turns the event loop until the card signals `loaded` or `switched`.
 * HOME and PATH belong to the whole process, so the tests make TempHome and Tool before the card,
 * which is then destroyed while both are still in place.
 */
#include "tabs/AntigravityAccountsCard.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace AntigravityAccounts;

namespace {

// `extra` is raw JSON put after each account's email, so it must begin with a comma, as in
// `,"disabled":true`. Nothing is escaped. No accounts give {"version":3,"accounts":[]}.
QByteArray accountsList(const QList<std::pair<const char*, const char*>>& accounts,
                        const QByteArray& extra = {})
{
    QByteArray out = "{\"version\":3,\"accounts\":[";
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (i)
            out += ',';
        out += "{\"id\":\"" + QByteArray(accounts[i].first) + "\",\"email\":\"" +
               accounts[i].second + "\"" + extra + "}";
    }
    return out + "]}";
}

const char* const idA = "6f1d2c3b-4a59-4e8f-9d0c-1b2a3f4e5d6c";
const char* const idB = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A copy of the stub account tool first on PATH; its execute bit can be taken away.
class Tool {
public:
    Tool()
    {
        QFile::copy(QStringLiteral(PELORIX_TEST_TOOLS "/antigravity-tools"), path());
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        // The old PATH stays behind the stub's folder: the stub is found first, and other programs
        // can still be found.
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        // The same file that arguments() reads.
        qputenv("STUB_ARGS", bin.filePath(u"args"_s).toUtf8());
    }
    ~Tool()
    {
        qputenv("PATH", oldPath);
        // The tests set STUB_EXIT and STUB_SLEEP themselves; clearing them here also covers a test
        // that an ASSERT ended early, so the next one starts without them.
        for (const char* v : {"STUB_ARGS", "STUB_EXIT", "STUB_SLEEP"})
            qunsetenv(v);
    }
    QString path() const { return bin.filePath(u"antigravity-tools"_s); }
    // Empty as well when the file does not exist.
    QByteArray arguments() const
    {
        QFile f(bin.filePath(u"args"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir bin;
    QByteArray oldPath;
};

// Found by object name at any depth. The tests use the index as the account's place in the list,
// so [1] is the second account.
QList<QAbstractButton*> switchButtons(const AntigravityAccountsCard& card)
{
    return card.findChildren<QAbstractButton*>(u"switch"_s);
}

QAbstractButton* reloadButton(const AntigravityAccountsCard& card)
{
    return card.findChild<QAbstractButton*>(u"reload"_s);
}

// Waits for the next load the card applies (or drops).
bool nextLoad(AntigravityAccountsCard& card)
{
    // A signal sent before this call is missed and the wait then runs to its time limit, so call
    // it right after whatever starts the load.
    bool done = false;
    const auto c = QObject::connect(&card, &AntigravityAccountsCard::loaded, [&] { done = true; });
    const bool ok = spinUntil([&] { return done; });
    // The lambda refers to the local `done`, so the connection must not outlive this function.
    QObject::disconnect(c);
    return ok;
}

} // namespace

TEST(AntigravityAccountsCard, LoadsOnFirstShowAndTellsAnEmptyOrBrokenList)
{
    TempHome home;
    Tool tool;
    home.write(u".antigravity_tools/accounts.json"_s, accountsList({}));
    AntigravityAccountsCard card;
    // Showing the card is enough to start the first load; load() is not called.
    card.show();
    ASSERT_TRUE(nextLoad(card));
    EXPECT_TRUE(card.accounts().isEmpty());
    EXPECT_EQ(card.status(), u"В Antigravity Tools нет аккаунтов."_s);

    home.write(u".antigravity_tools/accounts.json"_s,
               accountsList({{idA, "ann@example.com"}, {idB, "bob@example.com"}}));
    card.load();
    ASSERT_TRUE(nextLoad(card));
    ASSERT_EQ(card.accounts().size(), 2);
    // A good read with accounts in it clears the message left by the empty list.
    EXPECT_EQ(card.status(), QString());

    // A broken list keeps the rows on screen.
    home.write(u".antigravity_tools/accounts.json"_s, "{");
    // This load is started through the button, the others here by show() and load().
    reloadButton(card)->click();
    ASSERT_TRUE(nextLoad(card));
    EXPECT_EQ(card.accounts().size(), 2);
    EXPECT_EQ(card.status(), u"Не удалось прочитать список Antigravity Tools."_s);
}

// The list is read each time the card comes on screen, not only the first time.
TEST(AntigravityAccountsCard, ReadsTheListAgainWhenShownAgain)
{
    TempHome home;
    Tool tool;
    home.write(u".antigravity_tools/accounts.json"_s, accountsList({{idA, "ann@example.com"}}));
    AntigravityAccountsCard card;
    card.show();
    ASSERT_TRUE(nextLoad(card));
    ASSERT_EQ(card.accounts().size(), 1);

    card.hide();
    // Written while the card is hidden, so the second row can only come from the read that the
    // next show() starts.
    home.write(u".antigravity_tools/accounts.json"_s,
               accountsList({{idA, "ann@example.com"}, {idB, "bob@example.com"}}));
    card.show();
    ASSERT_TRUE(nextLoad(card));
    ASSERT_EQ(card.accounts().size(), 2);
    EXPECT_EQ(card.accounts()[1].account.email, u"bob@example.com"_s);
}

TEST(AntigravityAccountsCard, SwitchIsConfirmedRunsTheToolAndTellsItsOutcome)
{
    TempHome home;
    Tool tool;
    home.write(u".antigravity_tools/accounts.json"_s,
               accountsList({{idA, "ann@example.com"}, {idB, "bob@example.com"}}));
    AntigravityAccountsCard card;
    card.show();
    ASSERT_TRUE(nextLoad(card));
    ASSERT_EQ(switchButtons(card).size(), 2);
    for (QAbstractButton* b : switchButtons(card))
        EXPECT_TRUE(b->isEnabled());

    // Pick the IDE client, ask, then confirm.
    card.findChild<QComboBox*>(u"client"_s)->setCurrentIndex(1);
    qputenv("STUB_SLEEP", "1");
    switchButtons(card)[1]->click();
    // The click only records the choice and asks; nothing runs until the dialog is confirmed. An
    // ASSERT, because pending() is dereferenced next.
    ASSERT_TRUE(card.pending());
    EXPECT_EQ(card.pending()->account.email, u"bob@example.com"_s);
    EXPECT_EQ(card.confirmation()->informativeText(), u"bob@example.com · Antigravity IDE"_s);
    card.confirmation()->findChild<QAbstractButton*>(u"confirm"_s)->click();
    // Confirming turns the pending choice into a running switch at once, before the test turns the
    // event loop. Until the tool ends, reload and every switch button stay off, so no second
    // switch can be started from them.
    EXPECT_FALSE(card.pending());
    EXPECT_TRUE(card.busy());
    EXPECT_FALSE(reloadButton(card)->isEnabled());
    for (QAbstractButton* b : switchButtons(card))
        EXPECT_FALSE(b->isEnabled());

    bool switched = false;
    QObject::connect(&card, &AntigravityAccountsCard::switched, [&] { switched = true; });
    ASSERT_TRUE(spinUntil([&] { return switched; }));
    EXPECT_FALSE(card.busy());
    EXPECT_TRUE(reloadButton(card)->isEnabled());
    EXPECT_EQ(card.status(), u"Antigravity Tools подтвердил переключение · Antigravity IDE"_s);
    EXPECT_TRUE(tool.arguments().contains("bob@example.com")) << tool.arguments().toStdString();

    // A failing tool, and a cancelled dialog that changes nothing.
    qunsetenv("STUB_SLEEP");
    qputenv("STUB_EXIT", "1");
    // The connection made above is still in place and only ever sets the flag to true, so it must
    // be reset before the next wait.
    switched = false;
    // Called directly with the client as an argument, so neither the dialog nor the client box
    // takes part.
    card.switchAccount(card.accounts()[0], Client::classic);
    ASSERT_TRUE(spinUntil([&] { return switched; }));
    EXPECT_EQ(card.status(), u"Antigravity Tools не подтвердил переключение."_s);
    switchButtons(card)[0]->click();
    card.confirmation()->findChild<QAbstractButton*>(u"cancel"_s)->click();
    EXPECT_FALSE(card.pending());
    EXPECT_FALSE(card.busy());
    // Still the message of the failed switch before it: cancelling leaves the status as it was.
    EXPECT_EQ(card.status(), u"Antigravity Tools не подтвердил переключение."_s);

    // Without its execute bit the tool is no tool: no switch, the list still reads.
    QFile::setPermissions(tool.path(), QFile::ReadOwner | QFile::WriteOwner);
    // The buttons are checked after a fresh load, which is what makes the card notice the change
    // to the tool.
    card.load();
    ASSERT_TRUE(nextLoad(card));
    for (QAbstractButton* b : switchButtons(card))
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(reloadButton(card)->isEnabled());
}

TEST(AntigravityAccountsCard, DisabledAccountCannotBeChosen)
{
    TempHome home;
    Tool tool;
    home.write(u".antigravity_tools/accounts.json"_s,
               accountsList({{idA, "ann@example.com"}}, R"(,"disabled":true)"));
    AntigravityAccountsCard card;
    card.show();
    ASSERT_TRUE(nextLoad(card));
    // The disabled account keeps its row and button. The tool itself is usable here, so the button
    // is off because of the account.
    ASSERT_EQ(switchButtons(card).size(), 1);
    EXPECT_FALSE(switchButtons(card)[0]->isEnabled());
}

TEST(AntigravityAccountsCard, OnlyTheNewestLoadIsApplied)
{
    TempHome home;
    Tool tool;
    home.write(u".antigravity_tools/accounts.json"_s, accountsList({{idA, "old@example.com"}}));
    // The first read waits at the gate, with the old list in hand, until the test opens it.
    std::promise<void> gate;
    // A shared_future can be copied into the reader lambda; a plain future could only be moved.
    std::shared_future<void> opened = gate.get_future().share();
    // Atomic, because the reader runs off this thread: its first call blocks at the gate while the
    // test goes on.
    std::atomic<int> reads = 0;
    AntigravityAccountsCard card(nullptr, [&reads, opened] {
        if (reads++ == 0) {
            auto old = read();
            opened.wait();
            return old;
        }
        return read();
    });

    card.load();
    ASSERT_TRUE(spinUntil([&] { return reads == 1; }));
    // The second load reads the new list and ends first.
    home.write(u".antigravity_tools/accounts.json"_s, accountsList({{idB, "new@example.com"}}));
    card.load();
    ASSERT_TRUE(nextLoad(card));
    ASSERT_EQ(card.accounts().size(), 1);
    EXPECT_EQ(card.accounts()[0].account.email, u"new@example.com"_s);

    // Now the older read ends last. Its load still signals `loaded`, which is why it can be waited
    // for, but its result is dropped and the new address stays.
    gate.set_value();
    ASSERT_TRUE(nextLoad(card));
    EXPECT_EQ(card.accounts()[0].account.email, u"new@example.com"_s);
}
