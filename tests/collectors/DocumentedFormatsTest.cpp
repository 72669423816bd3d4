// The examples of docs/tabs.md and docs/config.md, read by the program's own readers, so the
// pages cannot drift from the code.

#include "collectors/Feeds.h"
#include "config/AppConfig.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Example {
    QString section; // the first `word` of the "## " heading above it
    QJsonValue json;
    int line = 0;
};

struct Page {
    QList<Example> examples;
    QSet<QString> documentedKeys; // first cells of the tables: | `key` | …
};

Page readPage(const QString& name)
{
    QFile file(fixturePath(u"../../docs/"_s + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    Page page;
    QString section, block;
    int blockStart = 0;
    bool inBlock = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (inBlock) {
            if (line == u"```"_s) {
                inBlock = false;
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(block.toUtf8(), &error);
                EXPECT_EQ(error.error, QJsonParseError::NoError)
                    << name.toStdString() << ':' << blockStart << ' '
                    << error.errorString().toStdString();
                page.examples.append({section,
                                      doc.isArray() ? QJsonValue(doc.array())
                                                    : QJsonValue(doc.object()),
                                      blockStart});
            } else {
                block += line + u'\n';
            }
        } else if (line == u"```json"_s) {
            inBlock = true;
            block.clear();
            blockStart = i + 1;
        } else if (line.startsWith(u"## "_s)) {
            section = line.section(u'`', 1, 1);
        } else if (line.startsWith(u"| `"_s)) {
            page.documentedKeys.insert(line.section(u'`', 1, 1));
        }
    }
    return page;
}

// Every key of the objects in `json`; the keys of an object that is a map of free names (bots,
// hosts) are left out, its values are not.
void collectKeys(const QJsonValue& json, bool map, QSet<QString>& keys)
{
    if (json.isArray()) {
        for (const QJsonValue& v : json.toArray())
            collectKeys(v, false, keys);
    } else if (json.isObject()) {
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!map)
                keys.insert(it.key());
            collectKeys(it.value(), false, keys);
        }
    }
}

// Compact JSON text, for readable failures; objects list their keys in order.
std::string text(const QJsonValue& json)
{
    const QJsonDocument doc =
        json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    return json.isArray() || json.isObject() ? doc.toJson(QJsonDocument::Compact).toStdString()
                                             : QJsonDocument(QJsonArray{json})
                                                   .toJson(QJsonDocument::Compact)
                                                   .toStdString();
}

qsizetype count(const QJsonValue& json)
{
    return json.isArray() ? json.toArray().size() : json.toObject().size();
}

// One feed: decoded strictly, written back unchanged (so no key is ignored or lost), and read
// by Feeds::read from a folder without dropping a record.
template <class T>
void checkFeed(const Example& e, const std::function<qsizetype(const ModuleExtras&)>& held)
{
    const std::string where = "tabs.md:" + std::to_string(e.line) + " " + e.section.toStdString();
    const auto decoded = FeedCoding::decode<T>(e.json);
    ASSERT_TRUE(decoded) << where << ": " << decoded.error().toStdString();
    EXPECT_EQ(text(FeedCoding::encode(*decoded)), text(e.json)) << where;

    QTemporaryDir dir;
    QFile file(dir.filePath(e.section));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(e.json.isArray() ? QJsonDocument(e.json.toArray()).toJson()
                                : QJsonDocument(e.json.toObject()).toJson());
    file.close();
    ModuleExtras extras;
    Feeds::read(extras, dir.path());
    EXPECT_EQ(held(extras), e.json.isObject() && e.section != u"bot_logs.json"_s
                                ? 1
                                : count(e.json))
        << where;
}

// How many records a field of the extras holds.
template <class C> qsizetype held(const C& field)
{
    return field.size();
}
template <class T> qsizetype held(const std::optional<T>& field)
{
    return field ? 1 : 0;
}

// The check of a feed decoded as T into the field `member` of the extras.
template <class T, class M> std::function<void(const Example&)> feed(M ModuleExtras::*member)
{
    return [member](const Example& e) {
        checkFeed<T>(e, [member](const ModuleExtras& x) { return held(x.*member); });
    };
}

} // namespace

TEST(DocumentedFormats, EveryFeedExampleReads)
{
    const Page page = readPage(u"tabs.md"_s);
    const QHash<QString, std::function<void(const Example&)>> readers = {
        {u"sync.json"_s, feed<QList<SyncItem>>(&ModuleExtras::sync)},
        {u"vpn_nodes.json"_s, feed<QList<VPNNodeExtra>>(&ModuleExtras::vpnNodes)},
        {u"hostings.json"_s, feed<QList<HostingAccount>>(&ModuleExtras::hostings)},
        {u"network.json"_s, feed<HomeNetwork>(&ModuleExtras::network)},
        {u"folders.json"_s, feed<QList<StorageFolder>>(&ModuleExtras::folders)},
        {u"bot_logs.json"_s, feed<QHash<QString, QList<LogLine>>>(&ModuleExtras::botLogs)},
        {u"scripts.json"_s, feed<QList<ScriptJob>>(&ModuleExtras::scripts)},
        {u"mailboxes.json"_s, feed<QList<Mailbox>>(&ModuleExtras::mailboxes)},
        {u"mail_sessions.json"_s, feed<QList<MailSession>>(&ModuleExtras::mailSessions)},
        {u"quotas.json"_s, feed<QList<APIQuota>>(&ModuleExtras::quotas)},
        {u"agents.json"_s, feed<QList<AgentInfo>>(&ModuleExtras::agents)},
    };
    QSet<QString> shown, keys;
    for (const Example& e : page.examples) {
        ASSERT_TRUE(readers.contains(e.section)) << "tabs.md:" << e.line << " names no feed";
        readers[e.section](e);
        shown.insert(e.section);
        collectKeys(e.json, e.section == u"bot_logs.json"_s, keys);
    }
    // Each feed has an example, and the tables name exactly the keys the examples use.
    EXPECT_EQ(shown.size(), readers.size());
    EXPECT_EQ(keys, page.documentedKeys);
}

TEST(DocumentedFormats, EveryConfigExampleReads)
{
    const Page page = readPage(u"config.md"_s);
    // The four required sections, for the examples that show one other section.
    const QJsonObject base =
        QJsonDocument::fromJson(R"({"vps": {"name": "VPS", "ssh": "root@vps.example.net",
            "key": "~/.ssh/id", "snapshot": "/srv/s.json"}, "sites": [], "vpn": [],
            "subscriptions": []})")
            .object();
    QSet<QString> sections, keys;
    for (const Example& e : page.examples) {
        const std::string where = "config.md:" + std::to_string(e.line);
        ASSERT_TRUE(e.json.isObject()) << where;
        QJsonObject document = base;
        const QJsonObject shown = e.json.toObject();
        for (auto it = shown.begin(); it != shown.end(); ++it)
            document.insert(it.key(), it.value());
        const auto config = AppConfig::fromJson(QJsonDocument(document).toJson());
        ASSERT_TRUE(config) << where << ": " << config.error().description.toStdString();

        // Written back unchanged: no key ignored or lost.
        const QJsonObject written = config->toJson();
        for (auto it = shown.begin(); it != shown.end(); ++it)
            EXPECT_EQ(text(written.value(it.key())), text(it.value())) << where;
        // And nothing refused as unsafe.
        if (config->nodes) {
            EXPECT_EQ(config->effectiveNodes(), *config->nodes) << where;
        }
        if (config->bots) {
            EXPECT_EQ(config->effectiveBots(), config->bots->units) << where;
            EXPECT_EQ(config->effectiveDocker(), config->bots->docker.value_or(QList<AppConfig::Bot>()))
                << where;
        }
        EXPECT_EQ(config->effectiveMailHost(), config->mailHost) << where;
        EXPECT_EQ(config->effectiveTelegram(), config->telegram) << where;
        EXPECT_EQ(config->effectiveStation(), config->station) << where;
        EXPECT_TRUE(AppConfig::isSafeToken(config->vps.ssh) &&
                    AppConfig::isSafePath(config->vps.key) &&
                    AppConfig::isSafePath(config->vps.snapshot))
            << where;
        if (config->vault) {
            EXPECT_TRUE(AppConfig::isSafeToken(config->vault->agent)) << where;
        }

        for (auto it = shown.begin(); it != shown.end(); ++it) {
            sections.insert(it.key());
            keys.insert(it.key());
            collectKeys(it.value(), it.key() == u"nodes"_s, keys);
        }
    }
    EXPECT_EQ(sections,
              (QSet<QString>{u"vps"_s, u"sites"_s, u"vpn"_s, u"subscriptions"_s,
                             u"remote_interval"_s, u"nodes"_s, u"bots"_s, u"mail_host"_s,
                             u"telegram"_s, u"station"_s, u"vault"_s}));
    EXPECT_EQ(keys, page.documentedKeys);
}
