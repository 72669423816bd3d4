#include "StoreFixture.h"

#include "config/TelegramAlerts.h"
#include "support/HttpServer.h"

#include <QNetworkProxy>

using namespace Qt::StringLiterals;

namespace {

// Telegram sends that wait until the test answers them.
struct Outbox {
    QStringList texts;
    QList<std::shared_ptr<QPromise<TelegramSendResult>>> pending;

    void answer(const TelegramSendResult& result)
    {
        ASSERT_FALSE(pending.isEmpty());
        const auto promise = pending.takeFirst();
        promise->addResult(result);
        promise->finish();
    }
};

class AlertsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}");
        rebuild();
    }
    // A Store with alerts switched on, an empty outbox and no saved memory.
    void rebuild()
    {
        store.reset();
        dropPending();
        outbox = {};
        {
            std::lock_guard hold(world.lock);
            world.alertSaves = 0;
            world.savedAlerts.reset();
        }
        defaults->setValue(u"telegramAlerts"_s, true);
        Store::Services s = services();
        s.telegram = [this](const QString& text) {
            outbox.texts.append(text);
            auto promise = std::make_shared<QPromise<TelegramSendResult>>();
            promise->start();
            outbox.pending.append(promise);
            return promise->future();
        };
        store = std::make_unique<Store>(std::move(s));
        ASSERT_TRUE(store->hasTelegram());
        ASSERT_TRUE(store->telegramAlerts());
    }
    void TearDown() override
    {
        store.reset();
        dropPending();
        StoreTest::TearDown();
    }
    // Sends the test left unanswered are called off.
    void dropPending()
    {
        for (const auto& promise : outbox.pending) {
            promise->future().cancel();
            promise->finish();
        }
        outbox.pending.clear();
    }

    // A remote refresh's end: the VPN target fails or answers, then the alert road.
    QFuture<void> remoteEnds(bool targetDown)
    {
        store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, !targetDown}});
        return store->sendAlerts();
    }
    int saves()
    {
        std::lock_guard hold(world.lock);
        return world.alertSaves;
    }
    std::optional<AlertTracker> saved()
    {
        std::lock_guard hold(world.lock);
        return world.savedAlerts;
    }
    bool announced(const QString& key) const
    {
        return store->tracker() && store->tracker()->entries.value(key).notified;
    }

    Outbox outbox;
};

const QString down = u"vpn.Нидерланды"_s;

} // namespace

TEST_F(AlertsTest, AProblemIsSentOnceConfirmedAndRemembered)
{
    // First sight: nothing is due yet, and the memory is still saved.
    EXPECT_TRUE(remoteEnds(true).isFinished());
    EXPECT_TRUE(outbox.texts.isEmpty());
    EXPECT_EQ(saves(), 1);
    ASSERT_TRUE(store->tracker());
    EXPECT_TRUE(store->tracker()->entries.contains(down));
    EXPECT_EQ(saved(), store->tracker());

    world.advance(121);
    QFuture<void> run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 1);
    EXPECT_TRUE(outbox.texts[0].startsWith(u"Pelorix\n"));
    EXPECT_TRUE(outbox.texts[0].contains(u"Нидерланды не отвечает"));
    EXPECT_TRUE(store->alertBusy());
    EXPECT_FALSE(run.isFinished());
    // A second run while the message is out returns at once.
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(outbox.texts.size(), 1);

    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->alertBusy());
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(announced(down));
    EXPECT_EQ(saves(), 2);
    EXPECT_EQ(saved(), store->tracker());

    // Nothing new: each run saves and sends nothing.
    world.advance(60);
    EXPECT_TRUE(remoteEnds(true).isFinished());
    EXPECT_EQ(outbox.texts.size(), 1);
    EXPECT_EQ(saves(), 3);
}

TEST_F(AlertsTest, AFailedSendKeepsTheProblemUnannounced)
{
    remoteEnds(true);
    world.advance(121);
    QFuture<void> run = remoteEnds(true);
    outbox.answer(TelegramSendResult::http(500));
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_EQ(store->telegramFailure(), u"ошибка Telegram (HTTP 500)");
    EXPECT_FALSE(announced(down));
    EXPECT_TRUE(store->tracker()->entries.contains(down));
    EXPECT_EQ(saves(), 2);

    // Planned again on the next run; a good send clears the failure.
    world.advance(60);
    run = remoteEnds(true);
    ASSERT_EQ(outbox.texts.size(), 2);
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(announced(down));
}

TEST_F(AlertsTest, TheSwitchUsedDuringASendDropsItsResult)
{
    const struct {
        bool offThenOn;
        TelegramSendResult result;
    } cases[] = {{false, TelegramSendResult::http(403)}, {true, TelegramSendResult::sent()},
                 {true, TelegramSendResult::http(403)}};
    for (const auto& c : cases) {
        rebuild();
        remoteEnds(true);
        world.advance(121);
        QFuture<void> run = remoteEnds(true);
        ASSERT_EQ(outbox.texts.size(), 1);
        const int savesBefore = saves();

        store->setTelegramAlerts(false);
        EXPECT_FALSE(store->telegramAlerts());
        EXPECT_EQ(defaults->value(u"telegramAlerts"_s).toBool(), false);
        std::optional<AlertTracker> baseline;
        if (c.offThenOn) {
            store->setTelegramAlerts(true);
            baseline = store->tracker();
            ASSERT_TRUE(baseline);
            EXPECT_TRUE(baseline->entries.value(down).silent);
            EXPECT_EQ(saved(), baseline);
        }
        outbox.answer(c.result);
        ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
        EXPECT_FALSE(store->alertBusy());
        EXPECT_FALSE(store->telegramFailure()) << c.offThenOn;
        EXPECT_FALSE(announced(down)) << c.offThenOn;
        EXPECT_EQ(saves(), savesBefore + (c.offThenOn ? 1 : 0));
        if (c.offThenOn) {
            EXPECT_EQ(store->tracker(), baseline);
        }
    }
}

TEST_F(AlertsTest, NothingRunsWithoutEverythingInPlace)
{
    // Before the first remote refresh has ended.
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), 0);

    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->setTelegramAlerts(false);
    const int afterSwitch = saves();
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), afterSwitch);
    store->setTelegramAlerts(true);

    StorageGuard::readOnly = true;
    const int before = saves();
    EXPECT_TRUE(store->sendAlerts().isFinished());
    store->setTelegramAlerts(true);
    EXPECT_EQ(saves(), before);
    StorageGuard::readOnly = false;

    writeConfig();
    store->reloadConfig();
    EXPECT_FALSE(store->hasTelegram());
    EXPECT_TRUE(store->sendAlerts().isFinished());
    EXPECT_EQ(saves(), before);
    EXPECT_TRUE(outbox.texts.isEmpty());
}

TEST_F(AlertsTest, SwitchingOnSilencesWhatIsThereAndOffClearsTheFailure)
{
    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->sendTestMessage();
    outbox.answer(TelegramSendResult::noToken());
    ASSERT_TRUE(waitFor([&] { return store->telegramFailure().has_value(); }));
    EXPECT_EQ(store->telegramFailure(), u"в .env нет BOT_TOKEN");

    store->setTelegramAlerts(true);
    EXPECT_EQ(store->telegramFailure(), u"в .env нет BOT_TOKEN"); // switching on keeps it
    EXPECT_TRUE(store->tracker()->entries.value(down).silent);
    const std::optional<AlertTracker> baseline = store->tracker();
    store->setTelegramAlerts(false);
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_EQ(store->tracker(), baseline); // switching off leaves the memory alone

    // A silent problem is never announced while it stays.
    store->setTelegramAlerts(true);
    for (int i = 0; i < 3; ++i) {
        world.advance(200);
        remoteEnds(true);
    }
    EXPECT_TRUE(outbox.texts.size() == 1); // only the test message
}

TEST_F(AlertsTest, TestMessageIgnoresTheSwitchAndReportsItsOutcome)
{
    store->setTelegramAlerts(false);
    QFuture<void> test = store->sendTestMessage();
    ASSERT_EQ(outbox.texts, QStringList{u"Pelorix\nТестовое сообщение: уведомления работают."_s});
    outbox.answer(TelegramSendResult::notConfigured());
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }));
    EXPECT_EQ(store->telegramFailure(), u"не настроено (раздел telegram в config.json)");
    test = store->sendTestMessage();
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_EQ(saves(), 0);
}

TEST_F(AlertsTest, TheRemoteRefreshWaitsForItsAlertSend)
{
    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->sendAlerts();
    world.advance(121);
    world.vps = std::unexpected(RemoteCollector::VPSError::ssh);
    QFuture<void> run = store->refreshRemote();
    ASSERT_TRUE(waitFor([&] { return !outbox.pending.isEmpty(); }));
    settle();
    EXPECT_TRUE(store->remoteBusy());
    EXPECT_FALSE(run.isFinished());
    EXPECT_TRUE(outbox.texts[0].contains(u"Нидерланды не отвечает"));
    outbox.answer(TelegramSendResult::sent());
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }));
    EXPECT_FALSE(store->remoteBusy());
}

// The whole road against a local Bot API server, through the real Telegram client.
TEST_F(StoreTest, AlertsReachATelegramServer)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    HttpServer server;
    TelegramAlerts::setBaseAddressForTests(server.baseUrl());
    home.write(u"bot/.env"_s, "BOT_TOKEN=123:abc\n");
    writeConfig("\"telegram\": {\"chat\": 42, \"env\": \"bot/.env\"}");
    defaults->setValue(u"telegramAlerts"_s, true);
    Store::Services s = services();
    s.telegram = Store::Services::live().telegram;
    store = std::make_unique<Store>(std::move(s));

    store->applyVPN({{u"Нидерланды"_s, u"nl.test"_s, false}});
    store->sendAlerts();
    world.advance(121);
    QFuture<void> run = store->sendAlerts();
    ASSERT_TRUE(waitFor([&] { return run.isFinished(); }, 15000));
    EXPECT_FALSE(store->telegramFailure());
    EXPECT_TRUE(store->tracker()->entries.value(u"vpn.Нидерланды"_s).notified);
    const QList<HttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/bot123:abc/sendMessage");
    EXPECT_TRUE(requests[0].body.contains("\"chat_id\":42"));
    EXPECT_TRUE(QString::fromUtf8(requests[0].body).contains(u"Нидерланды не отвечает"));

    server.answer(401);
    QFuture<void> test = store->sendTestMessage();
    ASSERT_TRUE(waitFor([&] { return test.isFinished(); }, 15000));
    EXPECT_EQ(store->telegramFailure(), u"Telegram отклонил токен (HTTP 401)");
    QThreadPool::globalInstance()->waitForDone();
    TelegramAlerts::setBaseAddressForTests(u"https://api.telegram.org"_s);
}
