// The examples of docs/tabs.md, docs/config.md and docs/server.md, read by the program's own
// readers, and the commands and the job that docs/server.md shows, so the pages cannot drift
// from the code.

#include "collectors/Feeds.h"
#include "collectors/Fleet.h"
#include "collectors/RemoteCollector.h"
#include "collectors/Routers.h"
#include "config/AppConfig.h"

#include "Print.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Example {
    QString section; // the first `word` of the "## " heading above it
    QJsonValue json;
    int line = 0;
};

// A fenced block of any language, under the "## " or "### " heading above it.
struct Block {
    QString heading;
    QString language;
    QString text;
    int line = 0;
};

struct Page {
    QList<Example> examples;
    QSet<QString> documentedKeys; // first cells of the tables: | `key` | …
    QList<Block> blocks;
    QHash<QString, QList<QStringList>> rows; // by heading: the cells of each table row of a key
    QString text;
};

Page readPage(const QString& name)
{
    QFile file(fixturePath(u"../../docs/"_s + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    Page page;
    page.text = QString::fromUtf8(file.readAll());
    const QStringList lines = page.text.split(u'\n');
    QString section, heading;
    Block block;
    bool inBlock = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (inBlock) {
            if (line != u"```"_s) {
                block.text += line + u'\n';
                continue;
            }
            inBlock = false;
            page.blocks.append(block);
            if (block.language != u"json"_s)
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(block.text.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError)
                << name.toStdString() << ':' << block.line << ' '
                << error.errorString().toStdString();
            page.examples.append(
                {section, doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()),
                 block.line});
        } else if (line.startsWith(u"```"_s)) {
            inBlock = true;
            block = {heading, line.sliced(3), QString(), i + 1};
        } else if (line.startsWith(u"## "_s) || line.startsWith(u"### "_s)) {
            heading = line.section(u' ', 1);
            if (line.startsWith(u"## "_s))
                section = line.section(u'`', 1, 1);
        } else if (line.startsWith(u"| `"_s)) {
            page.documentedKeys.insert(line.section(u'`', 1, 1));
            QStringList cells = line.split(u'|');
            cells = cells.mid(1, cells.size() - 2);
            for (QString& cell : cells)
                cell = cell.trimmed();
            cells[0] = line.section(u'`', 1, 1);
            page.rows[heading].append(cells);
        }
    }
    return page;
}

// The one block of `language` under `heading`.
Block only(const Page& page, const QString& heading, const QString& language)
{
    QList<Block> found;
    for (const Block& b : page.blocks)
        if (b.heading == heading && b.language == language)
            found.append(b);
    EXPECT_EQ(found.size(), 1) << heading.toStdString() << ' ' << language.toStdString();
    return found.value(0);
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

namespace {

// Every key path of an object: "metrics.disk.total_bytes", and "services[].unit" for the keys
// of the objects in a list.
void collectPaths(const QJsonObject& o, const QString& prefix, QSet<QString>& paths)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + u'.' + it.key();
        paths.insert(path);
        if (it->isObject())
            collectPaths(it->toObject(), path, paths);
        for (const QJsonValue& element : it->toArray())
            collectPaths(element.toObject(), path + u"[]"_s, paths);
    }
}

// `value` without the key at `path`, taken from the first element where the path passes a list.
QJsonValue without(const QJsonValue& value, QStringList path)
{
    QString head = path.takeFirst();
    const bool element = head.endsWith(u"[]"_s);
    if (element)
        head.chop(2);
    QJsonObject o = value.toObject();
    if (path.isEmpty()) {
        o.remove(head);
    } else if (element) {
        QJsonArray list = o.value(head).toArray();
        list[0] = without(list[0], path);
        o.insert(head, list);
    } else {
        o.insert(head, without(o.value(head), path));
    }
    return o;
}

// A block's lines joined as the program sends them: one line, "; " between the commands.
QString oneLine(const Block& block)
{
    QString text = block.text;
    text.chop(1);
    return text.split(u'\n').join(u"; "_s);
}

// The complete example file of docs/config.md, the one the commands of docs/server.md are for.
std::optional<AppConfig> exampleConfig()
{
    const Page page = readPage(u"config.md"_s);
    if (page.examples.isEmpty())
        return std::nullopt;
    const auto config =
        AppConfig::fromJson(QJsonDocument(page.examples.first().json.toObject()).toJson());
    EXPECT_TRUE(config) << config.error().description.toStdString();
    return config ? std::optional(*config) : std::nullopt;
}

std::optional<qint64> memTotal()
{
    QFile file(u"/proc/meminfo"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString first = QString::fromLatin1(file.readLine());
    return first.section(u':', 1).trimmed().section(u' ', 0, 0).toLongLong() * 1024;
}

// Runs `program` with `arguments` in `dir`, the folder `bin` of `dir` first in PATH.
bool run(const QTemporaryDir& dir, const QString& program, const QStringList& arguments,
         const QHash<QString, QString>& environment, QString* errors = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.start(program, arguments);
    const bool ended = child.waitForFinished(60'000);
    if (errors)
        *errors = QString::fromUtf8(child.readAllStandardError());
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// The example job of docs/server.md, ready to run in `dir`.
QString exampleJob(const QTemporaryDir& dir)
{
    const Block job = only(readPage(u"server.md"_s), u"An example job"_s, u"python"_s);
    const QString path = dir.filePath(u"pelorix-snapshot"_s);
    writeFile(path, job.text.toUtf8(), true);
    return path;
}

std::optional<VPSInfo> readSnapshot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto snapshot = RemoteCollector::Snapshot::fromJson(file.readAll());
    EXPECT_TRUE(snapshot) << snapshot.error().toStdString();
    if (!snapshot)
        return std::nullopt;
    return RemoteCollector::vpsInfo(*snapshot, AppConfig::VPS());
}

} // namespace

// Each documented key is in the example, each key of the example is documented, and leaving a
// key out fails the file exactly when the table calls it required.
TEST(DocumentedFormats, TheSnapshotExampleReadsAndItsTableSaysWhatIsRequired)
{
    const Page page = readPage(u"server.md"_s);
    const QString heading = u"The snapshot file"_s;
    const QJsonObject example =
        QJsonDocument::fromJson(only(page, heading, u"json"_s).text.toUtf8()).object();
    const auto decoded = RemoteCollector::Snapshot::fromJson(QJsonDocument(example).toJson());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();

    QSet<QString> used, documented;
    collectPaths(example, {}, used);
    for (const QStringList& row : page.rows.value(heading)) {
        ASSERT_GE(row.size(), 4) << row.join(u'|').toStdString();
        documented.insert(row[0]);
        const QString key = row[0];
        const auto left = RemoteCollector::Snapshot::fromJson(
            QJsonDocument(without(example, key.split(u'.')).toObject()).toJson());
        if (row[2].startsWith(u"yes"_s)) {
            ASSERT_FALSE(left) << key.toStdString() << " is documented as required";
            EXPECT_EQ(left.error(), QString(key).replace(u"[]"_s, u"[0]"_s));
        } else {
            EXPECT_TRUE(left) << key.toStdString() << " is documented as optional";
        }
    }
    EXPECT_EQ(used, documented);
}

// The answer is put through the VPS's own filter from the command and read by the program's
// router reader; the table names exactly the eleven keys that the filter keeps.
TEST(DocumentedFormats, TheRouterAnswerReadsThroughTheServersFilter)
{
    const Page page = readPage(u"server.md"_s);
    const QString heading = u"The router service"_s;
    const QByteArray answer = only(page, heading, u"json"_s).text.toUtf8();
    const QJsonArray routers = QJsonDocument::fromJson(answer).object().value(u"routers").toArray();
    ASSERT_FALSE(routers.isEmpty());

    QSet<QString> used, documented, kept;
    for (const QJsonValue& router : routers)
        for (const QString& key : router.toObject().keys())
            used.insert(key);
    for (const QStringList& row : page.rows.value(heading))
        documented.insert(row[0]);
    const QString command = RemoteCollector::snapshotCommand(AppConfig::VPS());
    for (const QString& quoted : command.section(u"K=("_s, 1).section(u')', 0, 0).split(u','))
        kept.insert(QString(quoted).remove(u'"'));
    EXPECT_EQ(used, documented);
    EXPECT_EQ(used, kept);

    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    const QString filter = command.section(u"python3 -c '"_s, 1).section(u"' 2>/dev/null"_s, 0, 0);
    QProcess server;
    server.start(python, {u"-c"_s, filter});
    server.write(answer);
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(30'000));
    ASSERT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
    const QString section = QString::fromUtf8(server.readAllStandardOutput());

    const QList<RouterState> read =
        Routers::parse(section, QDateTime::fromSecsSinceEpoch(1765800060, Qt::UTC), {u"travel"_s});
    ASSERT_EQ(read.size(), routers.size()) << section.toStdString();
    for (qsizetype i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].id, routers[i].toObject().value(u"id").toString());
}

// What the page says the program runs is what it runs, for the complete example of config.md.
TEST(DocumentedFormats, TheServerCommandsAreTheOnesTheProgramBuilds)
{
    const Page page = readPage(u"server.md"_s);
    const auto config = exampleConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(oneLine(only(page, u"The VPS read"_s, u"sh"_s)),
              RemoteCollector::snapshotCommand(config->vps));
    EXPECT_EQ(oneLine(only(page, u"The fleet on the VPS"_s, u"sh"_s)),
              Fleet::vpsCommand(config->effectiveMailHost(), config->effectiveBots(),
                                config->effectiveDocker()));
    const QMap<QString, QStringList> nodes = config->effectiveNodes();
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(oneLine(only(page, u"Each node"_s, u"sh"_s)), Fleet::nodeCommand(nodes.first()));

    const QString ssh = u"`/usr/bin/ssh "_s +
                        RemoteCollector::sshArguments(u"KEY"_s, u"TARGET"_s, u"COMMAND"_s).join(u' ') +
                        u'`';
    EXPECT_TRUE(page.text.contains(ssh)) << ssh.toStdString();
}

// The job runs here, with this machine's /proc and df and a stand-in for the service manager,
// and writes a snapshot that the program reads.
TEST(DocumentedFormats, TheExampleJobWritesASnapshot)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "no python3";
    QTemporaryDir dir;
    const QString job = exampleJob(dir);
    // What `systemctl show -p ActiveState -p SubState -p NRestarts UNIT` prints; a machine
    // without a service manager fails.
    writeFile(dir.filePath(u"bin/systemctl"_s), R"(#!/bin/sh
case "$*" in
*" nginx") printf 'NRestarts=0\nActiveState=active\nSubState=running\n' ;;
*" x-ui") printf 'NRestarts=3\nActiveState=failed\nSubState=failed\n' ;;
*" old") printf 'ActiveState=activating\nSubState=start\n' ;;
*) echo "System has not been booted with systemd as init system (PID 1). Can't operate." >&2
   exit 1 ;;
esac
)",
              true);
    const QString out = dir.filePath(u"snapshot.json"_s);

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString errors;
    ASSERT_TRUE(run(dir, u"python3"_s, {job, out},
                    {{u"SERVICES"_s, u"nginx x-ui old gone"_s}, {u"SITES"_s, QString()}}, &errors))
        << errors.toStdString();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    const auto info = readSnapshot(out);
    ASSERT_TRUE(info);

    EXPECT_GE(info->generatedAt, before);
    EXPECT_LE(info->generatedAt, after);
    EXPECT_GE(info->cpuPercent, 0);
    EXPECT_LE(info->cpuPercent, 100);
    EXPECT_EQ(info->cpuCount, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(std::optional(qint64(info->ramTotal)), memTotal());
    struct statvfs root {};
    ASSERT_EQ(::statvfs("/", &root), 0);
    EXPECT_EQ(info->diskTotal, quint64(root.f_blocks) * root.f_frsize);
    EXPECT_LE(info->diskUsed, info->diskTotal);
    EXPECT_GT(info->uptime, 0);
    EXPECT_EQ(info->services, (QList<ServiceState>{{u"nginx"_s, true, u"running"_s, 0},
                                                   {u"x-ui"_s, false, u"failed"_s, 3},
                                                   {u"old"_s, false, u"start"_s, 0},
                                                   {u"gone"_s, false, u"?"_s, 0}}));
    EXPECT_TRUE(info->certificates.isEmpty());
    // Renamed into place, readable by the ssh user, nothing left beside it.
    EXPECT_EQ(QFile(out).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// In a network namespace of its own, where a TLS server of the test answers on 127.0.0.1:443,
// the job reads the end date of the certificate served and leaves out a site that has none.
TEST(DocumentedFormats, TheExampleJobReadsTheSitesCertificates)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"ip"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s})
            .isEmpty())
        GTEST_SKIP() << "no python3 or ip";
    if (QProcess::execute(u"unshare"_s, {u"-rn"_s, u"true"_s}) != 0)
        GTEST_SKIP() << "no network namespaces here";
    const auto certificates = makeCertificates();
    ASSERT_TRUE(certificates);
    QTemporaryDir dir;
    exampleJob(dir);
    writeFile(dir.filePath(u"cert.pem"_s), certificates->server.toPem());
    writeFile(dir.filePath(u"key.pem"_s), certificates->serverKey.toPem());
    const QString inside = uR"(PATH=$PATH:/usr/sbin:/sbin
ip link set lo up || exit 97
openssl s_server -quiet -www -accept 127.0.0.1:443 -cert cert.pem -key key.pem </dev/null >/dev/null 2>&1 &
server=$!
for i in $(seq 400); do (exec 3<>/dev/tcp/127.0.0.1/443) 2>/dev/null && break; sleep 0.05; done
python3 pelorix-snapshot snapshot.json
status=$?
kill $server
exit $status
)"_s;
    QString errors;
    ASSERT_TRUE(run(dir, u"unshare"_s, {u"-rn"_s, u"bash"_s, u"-c"_s, inside},
                    {{u"SITES"_s, u"127.0.0.1 127.0.0.2"_s}}, &errors))
        << errors.toStdString();
    const auto info = readSnapshot(dir.filePath(u"snapshot.json"_s));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->certificates,
              (QMap<QString, QDateTime>{{u"127.0.0.1"_s, certificates->server.expiryDate()}}));
}
