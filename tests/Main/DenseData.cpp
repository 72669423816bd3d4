/*
 * Builds oversized but repeatable sample readings, and the files on disk that go with them. Some
 * builders start from the DemoData value and replace or extend only the lists that should be
 * crowded; the two probe lists are made from nothing. Every host and bot unit comes from an index
 * helper, so one index gives the same key in the probes, the fleet, the extras and the written
 * configuration. `apply` then hands the whole set to a Store, with DemoData filling the readings
 * that have no dense form here.
 */
#include "DenseData.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace DenseData {

namespace {

constexpr quint64 MiB = quint64(1) << 20;
constexpr qint64 day = 86'400;

// Pads the number to two digits: index 0 gives node-01, index 19 gives node-20. Probes, fleet
// nodes, VPN extras and config.json are matched by this string.
QString nodeHost(int k)
{
    return u"node-%1.vpn.example.net"_s.arg(k + 1, 2, 10, QChar(u'0'));
}

QString nodeName(int k)
{
    return u"VPN · Узел номер %1 в Европе"_s.arg(k + 1);
}

QString siteHost(int k)
{
    return u"site-%1.long-subdomain.example.org"_s.arg(k + 1);
}

QString botUnit(int k)
{
    return u"dense-bot-%1"_s.arg(k + 1);
}

} // namespace

MacSnapshot mac()
{
    MacSnapshot snapshot = DemoData::mac();
    const QString names[] = {u"Визуализация данных"_s, u"Медиатека и подкасты"_s,
                             u"Контейнеры разработки"_s, u"Редактор видео"_s};
    // Starts after the demonstration's own entries, which stay in front. The bound of 40 keeps 50
    // - k positive (11 at the last) before the unsigned cast.
    for (int k = int(snapshot.apps.size()); k < 40; ++k)
        snapshot.apps.append(
            {names[k % 4] + u' ' + QString::number(k), quint64(50 - k) * MiB, 0.1 * k, 1 + k % 30});
    return snapshot;
}

QList<ProbeResult> sites()
{
    QList<ProbeResult> probes;
    for (int k = 0; k < 12; ++k) {
        const QString host = siteHost(k);
        // Index 4 (site-5) is the one failed probe and has no status. The typed empty optional
        // gives both branches of the conditional a common type.
        probes.append({host, host, k != 4, k == 4 ? std::optional<qint64>() : 200, 120 + 23 * k});
    }
    return probes;
}

QList<ProbeResult> vpn()
{
    QList<ProbeResult> probes;
    // Index 7 (node-08) is the failed one; `fleet` and `extras` still hold an entry for that host.
    for (int k = 0; k < 20; ++k)
        probes.append({nodeName(k), nodeHost(k), k != 7,
                       std::nullopt, 40 + 3 * k});
    return probes;
}

FleetSnapshot fleet(const QDateTime& now)
{
    FleetSnapshot snapshot = DemoData::fleet(now);
    // Only bots and nodes are replaced; the rest of the demonstration's snapshot stays.
    snapshot.bots.clear();
    for (int k = 0; k < 6; ++k)
        snapshot.bots.append({u"Бот с длинным названием №%1"_s.arg(k + 1), botUnit(k), k != 2,
                              k != 2 ? u"active"_s : u"failed"_s, now.addSecs(-600 * (k + 1))});
    snapshot.nodes.clear();
    for (int k = 0; k < 20; ++k)
        snapshot.nodes.insert(nodeHost(k), {nodeHost(k), 4.0 + k, 30.0 + 2 * k, 40.0 + 2 * k, {}});
    return snapshot;
}

ModuleExtras extras(const QDateTime& now)
{
    ModuleExtras e = DemoData::extras(now);
    e.vpnNodes.clear();
    for (int k = 0; k < 20; ++k)
        e.vpnNodes.insert(nodeHost(k), {nodeHost(k),
                                        u"Нидерланды, Амстердам"_s,
                                        {u"AmneziaWG"_s, u"Xray Reality"_s, u"WireGuard"_s},
                                        k,
                                        quint64(1000 + 300 * k) * MiB});
    e.botLogs.clear();
    // Keyed by the same units as the bots of `fleet`, with lines from newest to oldest.
    for (int k = 0; k < 6; ++k)
        e.botLogs.insert(botUnit(k), {{now.addSecs(-60),
                                       u"ответ на длинный вопрос пользователя №%1"_s.arg(k), 0},
                                      {now.addSecs(-600), u"повтор запроса к API: таймаут"_s, 1},
                                      {now.addSecs(-3600), u"команда /start"_s, 0}});
    e.quotas.append(
        {u"Перевод документов и субтитров"_s, 4200, 5000, u"страниц"_s, now.addSecs(12 * day)});
    // Copies are taken from the original list while `e.agents` grows. Reaching 8 needs at least
    // four agents there: with five, k runs from 0 to 2. The suffix keeps the copies' ids distinct
    // from their originals'.
    const QList<AgentInfo> demo = e.agents;
    for (qsizetype k = 0; e.agents.size() < 8; ++k) {
        AgentInfo more = demo[k];
        more.id += u"-2"_s;
        e.agents.append(more);
    }
    // Cuts the list when the demonstration alone has more than 8.
    e.agents.resize(8);
    return e;
}

void write(const TempHome& home)
{
    // These locals hide the functions of the same names; both lists use the helpers, so the
    // configured hosts equal the probed ones.
    QJsonArray sites, vpn;
    for (int k = 0; k < 12; ++k)
        sites.append(siteHost(k));
    for (int k = 0; k < 20; ++k)
        vpn.append(QJsonObject{{u"name"_s, nodeName(k)}, {u"host"_s, nodeHost(k)}, {u"port"_s, 443}});
    const auto monthly = [](const QString& name, int day, const QString& amount) {
        return QJsonObject{{u"name"_s, name}, {u"day"_s, day}, {u"amount"_s, amount}};
    };
    const QJsonObject config{
        {u"vps"_s, QJsonObject{{u"name"_s, u"Главный"_s},
                               {u"ssh"_s, u"root@vps.test"_s},
                               {u"key"_s, u"~/.ssh/id"_s},
                               {u"snapshot"_s, u"/srv/s.json"_s}}},
        {u"sites"_s, sites},
        {u"vpn"_s, vpn},
        {u"subscriptions"_s,
         QJsonArray{monthly(u"Хостинг"_s, 3, u"990 ₽"_s),
                    monthly(u"Облачное хранилище"_s, 6, u"299 ₽"_s),
                    monthly(u"Музыка"_s, 11, u"199 ₽"_s), monthly(u"ИИ-ассистент"_s, 17, u"$20"_s),
                    monthly(u"Домен"_s, 25, u"1 200 ₽"_s)}}};
    home.write(u"Library/Application Support/Pelorix/config.json"_s, QJsonDocument(config).toJson());

    QByteArray index = "{\"version\":3,\"currentClassicAccountId\":"
                       "\"00000000-0000-4000-8000-000000000001\",\"accounts\":[";
    // A single digit completes the id, so k must stay below 10; k = 1 gives the current account
    // named above.
    for (int k = 1; k <= 4; ++k) {
        const QByteArray id = "00000000-0000-4000-8000-00000000000" + QByteArray::number(k);
        // The inner parentheses make a QByteArray first, since two plain literals cannot be added.
        index += (k > 1 ? "," : "") +
                 ("{\"id\":\"" + id + "\",\"email\":\"a-rather-long-account-name-" +
                  QByteArray::number(k) + "@example.com\",\"name\":\"Аккаунт " +
                  QByteArray::number(k) + "\"" + (k == 3 ? ",\"disabled\":true" : "") + "}");
        QByteArray models;
        // Percentages run 0, 20, 40, 60, 80, so an empty quota is included.
        for (int m = 0; m < 5; ++m)
            models += (m ? "," : "") + ("{\"name\":\"model-" + QByteArray::number(m) +
                                        "\",\"displayName\":\"Модель " + QByteArray::number(m) +
                                        "\",\"percentage\":" + QByteArray::number(20 * m) +
                                        ",\"resetTime\":\"2026-03-11T00:00:00Z\"}");
        home.write(u".antigravity_tools/accounts/"_s + QString::fromLatin1(id) + u".json"_s,
                   "{\"quota\":{\"models\":[" + models +
                       "],\"lastUpdated\":1773133200,\"subscriptionTier\":\"Pro\"}}");
    }
    home.write(u".antigravity_tools/accounts.json"_s, index + "]}");
}

void apply(Store& store)
{
    // One reading of the clock serves every builder, so ages agree across the data.
    const QDateTime now = store.now();
    store.applyMac(mac());
    store.applyVPS(DemoData::vps(now));
    store.applySites(sites());
    store.applyVPN(vpn());
    store.applyAI(DemoData::ai(now));
    store.applyBackups(DemoData::localBackups(now));
    store.mergeFleet(fleet(now));
    store.applyExtras(extras(now));
}

} // namespace DenseData
