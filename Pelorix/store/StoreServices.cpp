/*
 * Fills the table of functions through which the Store reads the clock, the machine, the network,
 * the settings and the AI logs. Most entries are thin lambdas that forward to one collector, so
 * the Store's code depends on the table and not on the collectors. The Store copies single entries
 * out of it into tasks on pool threads, which is why those lambdas hold what they need by value
 * and none refers to a Store. The demonstration set is the live one with a few members replaced
 * afterwards.
 */
#include "store/Store.h"

#include "collectors/Feeds.h"
#include "collectors/MacCollector.h"
#include "collectors/MacSpecsReader.h"
#include "common/Files.h"
#include "config/ConfigStore.h"
#include "health/TelegramSendResult.h"
#include "limits/AntigravityLimits.h"
#include "limits/ClaudeUsage.h"
#include "limits/CodexLimits.h"
#include "mic/Diag.h"
#include "mic/StationMic.h"
#include "platform/Descriptors.h"
#include "platform/Processes.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// How long a Mac sample may wait for room for its files: the last figures stand for a minute.
constexpr qint64 macRoomMs = 30'000;

} // namespace

Store::Services Store::Services::live()
{
    Services s;
    s.now = [] { return QDateTime::currentDateTime(); };
    // Runs on a pool thread, so waiting here for descriptors blocks no interface. The wait ends
    // after 30 seconds, within the 60 for which applyMac lets the last figures stand. The claim
    // stays in scope until the snapshot has been taken.
    s.macSnapshot = [](int appLimit) -> std::expected<MacSnapshot, QString> {
        // The process list's reading is the sample's widest step.
        const std::optional<Descriptors::Claim> room =
            Descriptors::claim(Processes::mostOpenAtOnce(), Descriptors::Share::one,
                               QDeadlineTimer(macRoomMs), u"сведения о Mac"_s);
        // The text is constant on purpose of use: applyMac logs each distinct error once, so a
        // varying one would add a line for every failed sample.
        if (!room)
            return std::unexpected(u"нет свободных дескрипторов"_s);
        return MacCollector::snapshot(appLimit);
    };
    s.vps = [](const AppConfig::VPS& vps, const QSet<QString>& ownIPs) {
        return RemoteCollector::vps(vps, ownIPs);
    };
    s.site = [](const QString& host) { return RemoteCollector::site(host); };
    s.tcp = [](const AppConfig::Target& target, double timeout) {
        return RemoteCollector::tcp(target, timeout);
    };
    s.fleet = [](const AppConfig& config) { return Fleet::read(config); };
    s.specs = [] { return MacSpecsReader::read(); };
    s.iCloud = [](const QString& home) { return MacSpecsReader::iCloud(home); };
    s.feeds = [](ModuleExtras& extras, const QString& dir) { Feeds::read(extras, dir); };
    s.vault = [](const AppConfig::Vault& vault, const QDateTime& now) {
        return Backups::readVault(vault, now);
    };
    s.timeMachine = [](const QDateTime& now) { return Backups::readTimeMachine(now); };

    // The readers keep caches, so each lives as long as the functions that share it.
    const QString home = Files::home();
    const QString settings = ConfigStore::directory();
    // Copying one of these functions into a background read copies the shared pointer, not the
    // reader, so successive reads meet the same cache and a running read keeps its reader alive.
    auto claude = std::make_shared<ClaudeUsage>(home + u"/.claude/projects"_s,
                                                settings + u"/claude-usage-cache.json"_s,
                                                settings + u"/claude-statusline.json"_s);
    auto codex = std::make_shared<CodexLimits>(home + u"/.codex/sessions"_s);
    auto antigravity = std::make_shared<AntigravityLimits>(home + u"/.gemini"_s);
    s.claude = [claude](const QDateTime& now) { return claude->read(now); };
    s.codex = [codex](const QDateTime& now) { return codex->read(now); };
    s.antigravity = [antigravity](const QDateTime& now) { return antigravity->read(now); };

    // Returns a future at once and sends on the global pool; the text is captured by value because
    // the send can outlast the caller's string.
    s.telegram = [](const QString& text) {
        return QtConcurrent::run([text] { return TelegramAlerts::sendResult(text); });
    };
    s.loadConfig = [](const std::optional<QString>& bundled) { return ConfigStore::load(bundled); };
    s.loadAlerts = [] { return TelegramAlerts::loadState(); };
    s.saveAlerts = [](const AlertTracker& tracker) { TelegramAlerts::saveState(tracker); };
    s.micLog = [](const QString& line) { Diag::log(line); };
    // Without the leading colons the name would find the member of Services being assigned here,
    // not the free function.
    s.systemLog = [](const QString& line) { ::systemLog(line); };
    s.shortfalls = [] { return Descriptors::shortfalls(); };
    s.loginStatus = [] { return LoginItem::status(); };
    s.setLogin = [](bool on) {
        return on ? LoginItem::registerItem() : LoginItem::unregisterItem();
    };
    s.makeMic = [] { return std::make_unique<StationMic>(); };
    s.defaults = &UserDefaults::shared();
    return s;
}

Store::Services Store::Services::demo()
{
    // Starting from the live set leaves no entry unfilled; the replacements must come after it.
    Services s = live();
    s.makeMic = [] { return std::make_unique<NoStationMic>(true); };
    s.demonstration = true;
    return s;
}
