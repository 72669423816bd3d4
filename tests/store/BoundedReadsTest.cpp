// Every file the program reads, each with something other than a regular file of at most
// 64 MiB in its place: a FIFO (a blocking open would wait for a writer for ever), a link to
// /dev/zero (a read to the end would never end), a folder, a dangling link and a 65 MiB sparse
// file. Each must read as "cannot be read", at once, and a good file must read as one.
#include "collectors/Backups.h"
#include "collectors/Feeds.h"
#include "collectors/History.h"
#include "common/Files.h"
#include "config/ConfigStore.h"
#include "health/AlertTracker.h"
#include "health/TelegramSendResult.h"
#include "limits/AntigravityAccounts.h"
#include "limits/AntigravityLimits.h"
#include "limits/ClaudeUsage.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "support/HttpServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Under the address sanitizer, a read that runs on through /dev/zero ends at 1 GiB rather than
// taking the machine's memory with it.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024";
}

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
const QString settings = u"Library/Application Support/Pelorix/"_s;
const char* const accountId = "6f1d2c3b-4a59-4e8f-9d0c-1b2a3f4e5d6c";

QByteArray accountsList()
{
    return R"({"version":3,"accounts":[{"id":")" + QByteArray(accountId) +
           R"(","email":"ann@example.com"}]})";
}

// One read of the program: the file it reads, below the home, what a good one holds, and
// whether the read made use of it.
struct Read {
    const char* name;
    QString path;
    QByteArray good;
    std::function<bool(const QString& home)> used;
    // A tail reader takes a file of any size; only its end is read.
    bool anySize = false;
};

QList<Read> reads(const HttpServer& hub)
{
    const QByteArray hubFile =
        QJsonDocument(QJsonObject{{u"pid"_s, QCoreApplication::applicationPid()},
                                  {u"httpPort"_s, hub.port()},
                                  {u"csrfToken"_s, u"token"_s}})
            .toJson();
    const auto claude = [](const QString& home) {
        return ClaudeUsage(home + u"/.claude/projects"_s,
                           home + u'/' + settings + u"claude-usage-cache.json"_s,
                           home + u'/' + settings + u"claude-statusline.json"_s)
            .read(now);
    };
    return {
        {"config.json", settings + u"config.json"_s,
         R"({"vps": {"name": "V", "ssh": "root@v.test", "key": "~/k", "snapshot": "/s"},
             "sites": [], "vpn": [], "subscriptions": []})",
         [](const QString&) { return ConfigStore::load(std::nullopt).has_value(); }},
        {"history.json", settings + u"history.json"_s,
         R"({"series": {"mac.cpu": {"span": 86400, "step": 60, "points": []}}})",
         [](const QString& home) {
             return !HistoryBook::load(home + u'/' + settings + u"history.json"_s).series.isEmpty();
         }},
        {"alerts-state.json", settings + u"alerts-state.json"_s, R"({"entries": {}})",
         [](const QString&) { return TelegramAlerts::loadState().has_value(); }},
        {"vps-disk-history.json", settings + u"vps-disk-history.json"_s,
         R"({"samples": [{"t": 1700000000, "free": 1000}]})",
         [](const QString& home) {
             return !Store::readDiskForecast(home + u'/' + settings + u"vps-disk-history.json"_s)
                         .samples.isEmpty();
         }},
        {"claude-usage-cache.json", settings + u"claude-usage-cache.json"_s,
         R"({"offsets": {}, "fiveHour": [)" + QByteArray::number(now.toSecsSinceEpoch() + 600) +
             R"(], "weekly": []})",
         [claude](const QString& home) {
             const AILimit limit = claude(home);
             return !limit.windows.isEmpty() && limit.windows[0].used == 1.0;
         }},
        {"claude-statusline.json", settings + u"claude-statusline.json"_s,
         R"({"rate_limits": {"five_hour": {"used_percentage": 37, "resets_at": )" +
             QByteArray::number(now.toSecsSinceEpoch() + 7200) + "}}}",
         [claude](const QString& home) { return claude(home).source == u"statusline Claude Code"; }},
        {"a feed", settings + u"feeds/quotas.json"_s,
         R"([{"name": "OpenAI", "used": 5, "limit": 10, "unit": "$"}])",
         [](const QString& home) {
             ModuleExtras extras;
             Feeds::read(extras, home + u'/' + settings + u"feeds"_s);
             return !extras.quotas.isEmpty();
         }},
        {"Telegram env file", u"bot.env"_s, "OTHER=1\n",
         [](const QString& home) {
             return TelegramAlerts::sendResult(u"x"_s, AppConfig::Telegram{42, home + u"/bot.env"_s}) ==
                    TelegramSendResult::noToken();
         }},
        {"Vault log", u"vault.log"_s, "[Tue Dec  5 14:03:00 MSK 2023] архив создан и проверен\n",
         [](const QString& home) {
             const AppConfig::Vault vault{home + u"/vault.log"_s, u"vault"_s};
             return Backups::readVault(vault, now, home + u"/no-manager"_s).last.has_value();
         },
         true},
        {"autostart entry", u".config/autostart/pelorix.desktop"_s,
         "[Desktop Entry]\nType=Application\n",
         [](const QString&) { return LoginItem::status(u"/bin/sh"_s) == LoginItem::Status::enabled; }},
        {"preferences", u".config/Pelorix/Pelorix.conf"_s, "[General]\ntheme=classic\n",
         [](const QString& home) {
             UserDefaults defaults(home + u"/.config/Pelorix/Pelorix.conf"_s);
             return defaults.value(u"theme"_s) == u"classic"_s;
         }},
        {"Antigravity daemon file", u".gemini/antigravity/daemon/hub.json"_s, hubFile,
         [](const QString& home) {
             return AntigravityLimits(home + u"/.gemini"_s).read(now).source ==
                    u"от хаба Antigravity";
         }},
        {"Antigravity Tools list", u".antigravity_tools/accounts.json"_s, accountsList(),
         [](const QString&) { return AntigravityAccounts::read().has_value(); }},
        {"Antigravity Tools account", u".antigravity_tools/accounts/"_s + QLatin1StringView(accountId) + u".json"_s,
         R"({"quota": {"models": [{"name": "gemini-3-pro"}]}})",
         [](const QString&) {
             const auto entries = AntigravityAccounts::read();
             return entries && !entries->isEmpty() && entries->first().quota.has_value();
         }},
    };
}

// What stands at the path in place of a good file.
enum class Bad { fifo, devZero, folder, dangling, sparse };

const char* name(Bad bad)
{
    switch (bad) {
    case Bad::fifo: return "FIFO";
    case Bad::devZero: return "link to /dev/zero";
    case Bad::folder: return "folder";
    case Bad::dangling: return "dangling link";
    case Bad::sparse: return "65 MiB sparse file";
    }
    return "";
}

void place(Bad bad, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (bad) {
    case Bad::fifo:
        makeFifo(path);
        break;
    case Bad::devZero:
        QFile::link(u"/dev/zero"_s, path);
        break;
    case Bad::folder:
        QDir().mkpath(path);
        break;
    case Bad::dangling:
        QFile::link(path + u".missing"_s, path);
        break;
    case Bad::sparse: {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.resize(Files::maxReadBytes + (1 << 20)); // no 65 MiB written
        break;
    }
    }
}

// Runs `used` on a thread of its own. A read that waits on a FIFO is a failure, and the FIFO
// is then opened for writing so that the read ends and the test can go on.
bool readOnce(const Read& read, const QString& home, const std::string& what)
{
    std::packaged_task<bool()> task([&] { return read.used(home); });
    std::future<bool> done = task.get_future();
    std::thread reader(std::move(task));
    // Not a measure of speed: a read that gets here has waited on the FIFO.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": the read waits";
        const int writer = ::open(QFile::encodeName(home + u'/' + read.path).constData(),
                                  O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    reader.join();
    return done.get();
}

} // namespace

TEST(BoundedReads, EveryFileReadRefusesWhatIsNoRegularFile)
{
    HttpServer hub;
    hub.answer(200, R"({"userStatus": {"cascadeModelConfigData": {"clientModelConfigs": [{"label":
        "Nova 3 Pro", "modelOrAlias": {}, "quotaInfo": {"resetTime": ")" +
                        now.addSecs(3600).toString(Qt::ISODate).toUtf8() +
                        R"(", "remainingFraction": 0.5}}]}}})");
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    // A good file first, then each kind of bad one.
    const std::optional<Bad> kinds[] = {std::nullopt, Bad::fifo, Bad::devZero, Bad::folder,
                                        Bad::dangling, Bad::sparse};

    for (const Read& read : reads(hub)) {
        for (const std::optional<Bad> bad : kinds) {
            TempHome home;
            qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
            // The account's own file is read only for an account of a readable list.
            if (read.path.startsWith(u".antigravity_tools/accounts/"))
                home.write(u".antigravity_tools/accounts.json"_s, accountsList());
            const QString path = home.path() + u'/' + read.path;
            if (bad)
                place(*bad, path);
            else
                home.write(read.path, read.good);

            const std::string what =
                std::string(read.name) + " with " + (bad ? name(*bad) : "a good file");
            const bool used = readOnce(read, home.path(), what);
            if (!bad) {
                EXPECT_TRUE(used) << what;
            } else if (!(read.anySize && *bad == Bad::sparse)) {
                EXPECT_FALSE(used) << what;
            }
            // Nothing was put in place of what stood there.
            if (bad == Bad::fifo) {
                EXPECT_FALSE(QFileInfo(path).isFile()) << what;
            }
        }
    }
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
    if (oldConfigHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}
