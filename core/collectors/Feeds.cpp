/*
 * Fills the module data from JSON files, each handled on its own, so one that fails does not stop
 * the rest. The text is parsed by loadJson, decoded to the wanted type by load, and moved into its
 * field by read. Folders are sorted and VPN nodes keyed by host before they are stored.
 */
#include "collectors/Feeds.h"

#include "common/Files.h"
#include "config/ConfigStore.h"

#include <QDir>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Feeds {

namespace {

// Replaces `field` with the decoded file when it decodes.
template <class T> void replace(T& field, const QString& name, const QString& dir)
{
    if (std::optional<T> value = load<T>(name, dir))
        field = std::move(*value);
}

} // namespace

QString directory()
{
    return QDir(ConfigStore::directory()).filePath(u"feeds"_s);
}

std::optional<QJsonValue> loadJson(const QString& name, const QString& dir)
{
    const auto content = Files::readFile(QDir(dir).filePath(name + u".json"_s));
    if (!content)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*content, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return std::nullopt;
}

void read(ModuleExtras& extras, const QString& dir)
{
    // Decoded as a plain HomeNetwork; replace would take the type to decode from the field itself.
    if (std::optional<HomeNetwork> network = load<HomeNetwork>(u"network"_s, dir))
        extras.network = std::move(*network);
    replace(extras.agents, u"agents"_s, dir);
    replace(extras.hostings, u"hostings"_s, dir);
    if (std::optional<QList<StorageFolder>> folders =
            load<QList<StorageFolder>>(u"folders"_s, dir)) {
        // Largest first, and equal sizes keep their file order: 5, 9, 5 becomes 9, then the first
        // 5, then the second.
        std::stable_sort(
            folders->begin(), folders->end(),
            [](const StorageFolder& a, const StorageFolder& b) { return a.size > b.size; });
        extras.folders = std::move(*folders);
    }
    replace(extras.mailboxes, u"mailboxes"_s, dir);
    replace(extras.mailSessions, u"mail_sessions"_s, dir);
    replace(extras.quotas, u"quotas"_s, dir);
    replace(extras.scripts, u"scripts"_s, dir);
    replace(extras.botLogs, u"bot_logs"_s, dir);
    if (std::optional<QList<VPNNodeExtra>> nodes = load<QList<VPNNodeExtra>>(u"vpn_nodes"_s, dir)) {
        // Built aside and then moved over the old map, so a host that is no longer in the file
        // disappears instead of lingering from an earlier read.
        QHash<QString, VPNNodeExtra> byHost;
        for (const VPNNodeExtra& node : *nodes)
            if (!byHost.contains(node.host)) // the first record of a host stays
                byHost.insert(node.host, node);
        extras.vpnNodes = std::move(byHost);
    }
    replace(extras.sync, u"sync"_s, dir);
}

} // namespace Feeds
