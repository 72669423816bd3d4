/*
 * Pins the fixed table of dashboard tabs, the lookup from raw text to tab, the routing of issue
 * keys to tabs and the reduction of an issue list to one level per tab. The routing test matters
 * to the last one, since levels are gathered under the tab that each key leads to.
 */
#include "config/DashboardTab.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DashboardTab, TableInOrder)
{
    struct Row {
        DashboardTab tab;
        QString raw, title, icon;
        QChar shortcut;
    };
    // The list order is part of the contract: allDashboardTabs() must return the tabs in this
    // sequence, with shortcuts running from 1 to 9 and then 0 for the tenth.
    const QList<Row> rows{
        {DashboardTab::mac, u"mac"_s, u"MacBook"_s, u"laptopcomputer"_s, u'1'},
        {DashboardTab::vpn, u"vpn"_s, u"VPN"_s, u"shield"_s, u'2'},
        {DashboardTab::servers, u"servers"_s, u"Серверы"_s, u"server.rack"_s, u'3'},
        {DashboardTab::routers, u"routers"_s, u"Роутеры"_s, u"wifi.router"_s, u'4'},
        {DashboardTab::disks, u"disks"_s, u"Диски"_s, u"externaldrive"_s, u'5'},
        {DashboardTab::bots, u"bots"_s, u"Боты"_s, u"paperplane"_s, u'6'},
        {DashboardTab::sites, u"sites"_s, u"Сайты"_s, u"globe"_s, u'7'},
        {DashboardTab::mail, u"mail"_s, u"Почта"_s, u"envelope"_s, u'8'},
        {DashboardTab::subs, u"subs"_s, u"Подписки"_s, u"creditcard"_s, u'9'},
        {DashboardTab::agents, u"agents"_s, u"Агенты"_s, u"person.3"_s, u'0'},
    };
    const QList<DashboardTab> all = allDashboardTabs();
    // Stops the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(all.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(all[i], row.tab);
        EXPECT_EQ(toString(row.tab), row.raw);
        EXPECT_EQ(title(row.tab), row.title);
        EXPECT_EQ(icon(row.tab), row.icon);
        EXPECT_EQ(shortcut(row.tab), row.shortcut);
        EXPECT_EQ(dashboardTabFromString(row.raw), row.tab);
    }
}

TEST(DashboardTab, FromStringIsExact)
{
    // Lookup neither trims nor ignores case, so a near match yields nullopt instead of a tab.
    for (const QString& text : {u"Mac"_s, u" mac"_s, u"mac "_s, u""_s, u"tabs"_s})
        EXPECT_EQ(dashboardTabFromString(text), std::nullopt) << text.toStdString();
}

TEST(DashboardTab, RoutesIssueKeys)
{
    using enum DashboardTab;
    // The whole part before the first dot decides: "mac.disk" goes to mac, but "macos.x" and
    // "mailbox.x" go nowhere although they begin with known words. Later parts have no say, so
    // "sites.mac" belongs to sites. An empty first part, as in ".mac", matches nothing.
    const QList<std::pair<QString, std::optional<DashboardTab>>> cases{
        {u"config"_s, std::nullopt},
        {u"mac"_s, mac},
        {u"mac.memory"_s, mac},
        {u"mac.disk"_s, mac},
        {u"macos.x"_s, std::nullopt},
        {u"backup.vault"_s, mac},
        {u"backup.vps"_s, mac},
        {u"backup.tm"_s, mac},
        {u"sync.icloud"_s, mac},
        {u"vps.ssh"_s, servers},
        {u"vps.service.nginx.service"_s, servers},
        {u"hosting.beget"_s, servers},
        {u"vpn.nl"_s, vpn},
        {u"node.x.svc"_s, vpn},
        {u"router.r1"_s, routers},
        {u"lan.wan"_s, routers},
        {u"disk.ext"_s, disks},
        {u"folder.docs"_s, disks},
        {u"bot.helper.service"_s, bots},
        {u"script.nightly"_s, bots},
        {u"site.shop.example"_s, sites},
        {u"sites.mac"_s, sites},
        {u"ssl.example.org"_s, sites},
        {u"mail.587"_s, mail},
        {u"mail.ssl"_s, mail},
        {u"mailbox.x"_s, std::nullopt},
        {u"sub.spotify"_s, subs},
        {u"quota.openai"_s, subs},
        {u"agent.a1"_s, agents},
        {u""_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u".mac"_s, std::nullopt},
    };
    for (const auto& [key, tab] : cases)
        EXPECT_EQ(dashboardTabForIssue(key), tab) << key.toStdString();
}

TEST(DashboardTab, LevelsKeepTheWorstPerTab)
{
    EXPECT_TRUE(dashboardTabLevels({}).isEmpty());

    // Three vps issues arrive as warn, bad, warn and must give bad, so a later, milder issue may
    // not lower the level. The "config" issue has no tab, so its bad level appears nowhere in the
    // result.
    const QList<Issue> issues{
        {u"vps.disk"_s, u"a"_s, Level::warn, {}}, {u"vps.ssh"_s, u"b"_s, Level::bad, {}},
        {u"mac.disk"_s, u"c"_s, Level::warn, {}}, {u"vps.swap"_s, u"d"_s, Level::warn, {}},
        {u"config"_s, u"e"_s, Level::bad, {}},
    };
    const QHash<DashboardTab, Level> expected{{DashboardTab::servers, Level::bad},
                                              {DashboardTab::mac, Level::warn}};
    EXPECT_EQ(dashboardTabLevels(issues), expected);
}
