/*
 * Checks how probe results, node states, feed extras and the configuration are turned into the VPN
 * page's tiles and node cards, with no Store, network or widget involved. The tab model joins
 * probes to extras by host and sums them; the card model merges one probe with whatever else is
 * known of its node. Optional inputs are passed as null or empty in turn, so the fallback texts
 * are covered along with the full ones.
 */
#include "tabs/CardParts.h"
#include "tabs/VPNNodeCardModel.h"
#include "tabs/VPNTabModel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Widened before the shift, so products such as 18'832 * MiB are computed in 64 bits and do not
// overflow an int.
constexpr quint64 MiB = quint64(1) << 20;

ProbeResult probe(const QString& host, bool ok, std::optional<qint64> ms)
{
    return {u"VPN "_s + host, host, ok, std::nullopt, ms};
}

// Targets get the hosts h0, h1 and so on, all on port 443. The ssh login matters to the card test,
// which compares its host with the node's.
AppConfig configWith(int targets)
{
    AppConfig c;
    c.vps.ssh = u"admin@main.example.net"_s;
    c.vps.key = u"~/.ssh/id"_s;
    for (int i = 0; i < targets; ++i)
        c.vpn.append({u"n"_s, u"h"_s + QString::number(i), 443});
    return c;
}

} // namespace

TEST(VPNTabModel, EmptyStates)
{
    // Without a configuration it is unknown whether there are servers, so the page says it is
    // checking. "No servers" needs a configuration that is present and has no targets.
    VPNTabModel m = VPNTabModel::build({}, {}, nullptr);
    ASSERT_EQ(m.tiles.size(), 4);
    EXPECT_EQ(m.tiles[0].value, u"0 из 0"_s);
    EXPECT_EQ(m.tiles[0].level, Level::ok);
    EXPECT_EQ(m.tiles[1].value, u"—"_s);
    EXPECT_EQ(m.tiles[1].sub, u""_s);
    EXPECT_EQ(m.tiles[2].value, u"—"_s);
    EXPECT_EQ(m.tiles[2].sub, u"лента vpn_nodes"_s);
    EXPECT_EQ(m.tiles[3].value, u"—"_s);
    EXPECT_EQ(m.empty, u"Проверяю…"_s);

    const AppConfig none = configWith(0), two = configWith(2);
    EXPECT_EQ(VPNTabModel::build({}, {}, &none).empty, u"Серверов нет в config.json"_s);
    EXPECT_EQ(VPNTabModel::build({}, {}, &two).empty, u"Проверяю…"_s);
    // One probe result is enough to drop the placeholder, even though two targets are configured.
    EXPECT_FALSE(VPNTabModel::build({probe(u"a"_s, true, 1)}, {}, &two).empty);
}

TEST(VPNTabModel, Tiles)
{
    // "d" failed but carries a time, and the second "a" answered without one. Both are left out of
    // the ping figures, so the average is taken over 10, 21 and 40 and the worst is 40, not 99.
    const QList<ProbeResult> vpn = {probe(u"a"_s, true, 10), probe(u"b"_s, true, 21),
                                    probe(u"c"_s, true, 40), probe(u"d"_s, false, 99),
                                    probe(u"a"_s, true, std::nullopt)};
    QHash<QString, VPNNodeExtra> extras;
    extras.insert(u"a"_s, {u"a"_s, u"Нидерланды"_s, {}, 6, 1024 * MiB});
    extras.insert(u"d"_s, {u"d"_s, std::nullopt, {}, 3, std::nullopt});
    const VPNTabModel m = VPNTabModel::build(vpn, extras, nullptr);
    EXPECT_EQ(m.tiles[0].title, u"Узлы в сети"_s);
    EXPECT_EQ(m.tiles[0].value, u"4 из 5"_s);
    EXPECT_EQ(m.tiles[0].sub, u"TCP с Mac"_s); // no configuration: no port to name
    EXPECT_EQ(m.tiles[0].level, Level::bad);
    EXPECT_EQ(m.tiles[0].icon, u"dot.radiowaves.left.and.right"_s);
    EXPECT_EQ(m.tiles[1].value, u"23 мс"_s); // 71 / 3, rounded toward zero
    EXPECT_EQ(m.tiles[1].sub, u"худший 40 мс"_s);
    // 6 + 6 + 3 = 15: extras are added per probe, not per distinct host.
    EXPECT_EQ(m.tiles[2].value, u"15"_s); // "a" twice, and the unreachable "d"
    EXPECT_EQ(m.tiles[2].sub, u"активных клиентов"_s);
    // The 1 GiB of "a" is counted twice as well, and "d", which has no traffic figure, adds
    // nothing.
    EXPECT_EQ(m.tiles[3].value, u"2,0 ГБ"_s);
    EXPECT_EQ(m.tiles[3].sub, u"по всем узлам"_s);
    EXPECT_FALSE(m.empty);

    const QList<ProbeResult> allUp = {probe(u"a"_s, true, 10), probe(u"b"_s, true, 21)};
    EXPECT_EQ(VPNTabModel::build(allUp, {}, nullptr).tiles[0].level, Level::ok);
}

// The first tile names the port the configured targets share, and none when they differ.
TEST(VPNTabModel, ProbedPortIsTheTargetsOwn)
{
    const struct {
        QList<qint64> ports;
        QString sub;
    } cases[] = {
        {{8443, 8443}, u"TCP 8443 с Mac"_s},
        {{443}, u"TCP 443 с Mac"_s},
        {{8443, 443}, u"TCP с Mac"_s},
        {{443, 443, 8443}, u"TCP с Mac"_s},
        {{}, u"TCP с Mac"_s},
    };
    for (const auto& c : cases) {
        AppConfig config = configWith(0);
        QList<ProbeResult> vpn;
        for (qint64 port : c.ports) {
            // The list grows with each pass, so its size gives a fresh host, shared by the target
            // and its probe.
            const QString host = u"h"_s + QString::number(vpn.size());
            config.vpn.append({u"n"_s, host, port});
            vpn.append(probe(host, true, 5));
        }
        EXPECT_EQ(VPNTabModel::build(vpn, {}, &config).tiles[0].sub, c.sub) << c.ports.size();
    }
    EXPECT_EQ(VPNTabModel::build({}, {}, nullptr).tiles[0].sub, u"TCP с Mac"_s);
}

// Figures from the feed can sum past 64 bits; the sums stop at the bound instead of wrapping.
TEST(VPNTabModel, SumsSaturate)
{
    constexpr quint64 top = std::numeric_limits<quint64>::max();
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const struct {
        quint64 trafficA, trafficB;
        qint64 clientsA, clientsB;
        QString traffic, clients;
    } cases[] = {
        {top - 10, top - 10, most - 1, most - 1, u"17179869184,0 ГБ"_s, u"9223372036854775807"_s},
        {quint64(1) << 63, quint64(1) << 63, most, 1, u"17179869184,0 ГБ"_s,
         u"9223372036854775807"_s},
        {top - 1, 1, -most, -2, u"17179869184,0 ГБ"_s, u"-9223372036854775808"_s},
        {1024 * MiB, 1024 * MiB, 2, 3, u"2,0 ГБ"_s, u"5"_s},
    };
    for (const auto& c : cases) {
        const QList<ProbeResult> vpn = {probe(u"a"_s, true, 1), probe(u"b"_s, true, 1)};
        QHash<QString, VPNNodeExtra> extras;
        extras.insert(u"a"_s, {u"a"_s, std::nullopt, {}, c.clientsA, c.trafficA});
        extras.insert(u"b"_s, {u"b"_s, std::nullopt, {}, c.clientsB, c.trafficB});
        const VPNTabModel m = VPNTabModel::build(vpn, extras, nullptr);
        EXPECT_EQ(m.tiles[3].value, c.traffic) << c.trafficA << " + " << c.trafficB;
        EXPECT_EQ(m.tiles[2].value, c.clients) << c.clientsA << " + " << c.clientsB;
    }
    // Nearly the whole range below the bound is still an exact sum.
    EXPECT_EQ(CardText::saturatingAdd(top - 11, quint64(11)), top);
    // Checked on the function itself, because a tile with one decimal of a gigabyte cannot show a
    // difference of one byte.
    EXPECT_EQ(CardText::saturatingAdd(top - 12, quint64(11)), top - 1);
}

TEST(VPNNodeCardModel, ProbeNodeAndExtra)
{
    const ProbeResult up = probe(u"nl.example.net"_s, true, 64);
    // The load figures are cut, not rounded: 4.7 reads 4% and 91.2 reads 91% in the meters below.
    const NodeState node{u"nl.example.net"_s, 4.7, 41, 91.2, {}};
    const VPNNodeExtra extra{
        u"nl.example.net"_s, u"Нидерланды"_s, {u"AmneziaWG"_s, u"Xray"_s}, 6, 18'832 * MiB};
    // The history is looked up by "vpn." followed by the host, so a key of another shape would
    // leave the chart empty.
    const QHash<QString, QList<double>> sparks{{u"vpn.nl.example.net"_s, {60, 70}}};
    const AppConfig cfg = configWith(1);

    VPNNodeCardModel m = VPNNodeCardModel::build({up, &node, &extra, std::nullopt, sparks, &cfg});
    EXPECT_EQ(m.level, Level::warn); // disk above 85 %
    EXPECT_EQ(m.place, u"Нидерланды"_s);
    EXPECT_EQ(m.pill, u"доступен"_s);
    EXPECT_EQ(m.ping, u"64"_s);
    EXPECT_EQ(m.pingLevel, Level::ok);
    EXPECT_EQ(m.connections, u"6"_s);
    EXPECT_EQ(m.connectionsNoun, u"подключений"_s);
    EXPECT_EQ(m.history, (SparkModel{u"Пинг за сутки"_s, {60, 70}, 20, u" мс"_s}));
    ASSERT_EQ(m.meters.size(), 3);
    EXPECT_EQ(m.meters[0].text, u"4%"_s);
    EXPECT_EQ(m.meters[2].text, u"91%"_s);
    // The meter's own threshold is separate from the 85 % that turns the card's level to warn;
    // 91.2 is past both.
    EXPECT_EQ(m.meters[2].warnAt, 0.9);
    EXPECT_FALSE(m.dim);
    EXPECT_FALSE(m.missing);
    EXPECT_FALSE(m.staleAge);
    EXPECT_EQ(m.protocols, (QList<QString>{u"AmneziaWG"_s, u"Xray"_s}));
    // 18832 MiB / 1024 = 18.39, shown with one decimal.
    EXPECT_EQ(m.traffic, u"сегодня 18,4 ГБ"_s);
    // The node is not the configured ssh host, so the login falls back to root.
    EXPECT_EQ(m.sshTarget, u"root@nl.example.net"_s);
    EXPECT_EQ(m.host, u"nl.example.net"_s);

    // Stale and broken node behind a probe that answers: the node's level wins.
    NodeState broken = node;
    broken.missing = {u"xray"_s, u"nginx"_s};
    // The age of 400 seconds is 6 whole minutes, old enough to dim the card and show the age.
    // Without an extra, the place falls back to the host, and connections, protocols and traffic
    // are absent rather than zero.
    m = VPNNodeCardModel::build({up, &broken, nullptr, 400.0, {}, nullptr});
    EXPECT_EQ(m.level, Level::bad);
    EXPECT_EQ(m.pill, u"доступен"_s);
    EXPECT_EQ(m.missing, u"Не работает: xray, nginx"_s);
    EXPECT_TRUE(m.dim);
    EXPECT_EQ(m.staleAge, u"данные 6 мин назад"_s);
    EXPECT_EQ(m.place, u"nl.example.net"_s);
    EXPECT_FALSE(m.connections);
    EXPECT_TRUE(m.protocols.isEmpty());
    EXPECT_FALSE(m.traffic);
    EXPECT_TRUE(m.history.values.isEmpty());
    EXPECT_FALSE(m.menu);

    // A failed probe is bad whatever the node says.
    m = VPNNodeCardModel::build(
        {probe(u"nl.example.net"_s, false, std::nullopt), &node, &extra, std::nullopt, {}, &cfg});
    EXPECT_EQ(m.level, Level::bad);
    EXPECT_EQ(m.pill, u"нет ответа"_s);
    EXPECT_EQ(m.ping, u"—"_s);
    EXPECT_EQ(m.pingLevel, Level::bad);
    // A failed probe that did measure a time still shows it on the card, unlike the tab's average,
    // which skips it.
    EXPECT_EQ(VPNNodeCardModel::build(
                  {probe(u"x"_s, false, 812), nullptr, nullptr, std::nullopt, {}, nullptr})
                  .ping,
              u"812"_s);
}

TEST(VPNNodeCardModel, SshTargetAndNouns)
{
    // The configured login is reused when the part after "@" equals the host exactly. A login
    // without a user gives none to reuse, so it becomes root as well.
    EXPECT_EQ(VPNNodeCardModel::sshTargetFor(u"admin@main.example.net"_s, u"main.example.net"_s),
              u"admin@main.example.net"_s);
    EXPECT_EQ(VPNNodeCardModel::sshTargetFor(u"admin@main.example.net"_s, u"example.net"_s),
              u"root@example.net"_s); // a suffix of the host is not the host
    EXPECT_EQ(VPNNodeCardModel::sshTargetFor(u"main.example.net"_s, u"main.example.net"_s),
              u"root@main.example.net"_s);

    // The last two digits decide before the last one: 112 ends in 12 and takes the form of 5,
    // although 2 alone takes another.
    const std::pair<int, const char16_t*> cases[] = {
        {1, u"подключение"}, {21, u"подключение"}, {2, u"подключения"},  {34, u"подключения"},
        {5, u"подключений"}, {11, u"подключений"}, {112, u"подключений"}};
    for (const auto& [n, noun] : cases)
        EXPECT_EQ(connectionNoun(n), QString::fromUtf16(noun)) << n;
}
