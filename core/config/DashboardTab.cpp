/*
 * Describes the dashboard tabs and sorts issues onto them. One table, indexed by the enumeration's
 * value, supplies names, titles and icons; a second maps the first word of an issue key to a tab.
 * dashboardTabLevels runs each issue through that second table and keeps the highest level found
 * for each tab.
 */
#include "config/DashboardTab.h"

#include <algorithm>
#include <array>

namespace {

struct TabInfo {
    QStringView raw;
    QStringView title;
    QStringView icon;
};

// In the order of the enumeration.
constexpr std::array<TabInfo, 10> tabs{{
    {u"mac", u"MacBook", u"laptopcomputer"},
    {u"vpn", u"VPN", u"shield"},
    {u"servers", u"Серверы", u"server.rack"},
    {u"routers", u"Роутеры", u"wifi.router"},
    {u"disks", u"Диски", u"externaldrive"},
    {u"bots", u"Боты", u"paperplane"},
    {u"sites", u"Сайты", u"globe"},
    {u"mail", u"Почта", u"envelope"},
    {u"subs", u"Подписки", u"creditcard"},
    {u"agents", u"Агенты", u"person.3"},
}};

const TabInfo& info(DashboardTab tab)
{
    // The enumerator is the row number, so a tab added to the enumeration needs its row at the
    // same place in the table.
    return tabs[size_t(tab)];
}

struct Route {
    DashboardTab tab;
    std::array<QStringView, 3> words; // unused places stay empty
};

// Tried in this order, which is not the tab order: servers before vpn.
constexpr Route routes[] = {
    {DashboardTab::mac, {u"mac", u"backup", u"sync"}},
    {DashboardTab::servers, {u"vps", u"hosting"}},
    {DashboardTab::vpn, {u"vpn", u"node"}},
    {DashboardTab::routers, {u"router", u"lan"}},
    {DashboardTab::disks, {u"disk", u"folder"}},
    {DashboardTab::bots, {u"bot", u"script"}},
    {DashboardTab::sites, {u"site", u"sites", u"ssl"}},
    {DashboardTab::mail, {u"mail"}},
    {DashboardTab::subs, {u"sub", u"quota"}},
    {DashboardTab::agents, {u"agent"}},
};

// The key is the word itself or starts with the word and a point.
bool matches(QStringView key, QStringView word)
{
    // The size test guards the index. "site.x" matches "site", but "sites" does not, as its next
    // character is "s"; that is why the sites route lists both words.
    return key.startsWith(word) && (key.size() == word.size() || key[word.size()] == u'.');
}

} // namespace

QString toString(DashboardTab tab)
{
    return info(tab).raw.toString();
}

std::optional<DashboardTab> dashboardTabFromString(QStringView raw)
{
    // The reverse of info: the row number becomes the enumerator.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].raw == raw)
            return DashboardTab(i);
    return std::nullopt;
}

QString title(DashboardTab tab)
{
    return info(tab).title.toString();
}

QString icon(DashboardTab tab)
{
    return info(tab).icon.toString();
}

QChar shortcut(DashboardTab tab)
{
    // The first tab gives (0 + 1) % 10, the digit 1; the tenth gives (9 + 1) % 10, the digit 0.
    return QChar(u'0' + (int(tab) + 1) % 10);
}

QList<DashboardTab> allDashboardTabs()
{
    QList<DashboardTab> all;
    for (size_t i = 0; i < tabs.size(); ++i)
        all.append(DashboardTab(i));
    return all;
}

std::optional<DashboardTab> dashboardTabForIssue(QStringView key)
{
    // Unused places must be skipped: an empty word would match an empty key or one that starts
    // with a point.
    for (const Route& route : routes)
        for (QStringView word : route.words)
            if (!word.isEmpty() && matches(key, word))
                return route.tab;
    return std::nullopt;
}

QHash<DashboardTab, Level> dashboardTabLevels(const QList<Issue>& issues)
{
    QHash<DashboardTab, Level> levels;
    for (const Issue& issue : issues) {
        // An issue whose key fits no route counts towards no tab.
        const std::optional<DashboardTab> tab = dashboardTabForIssue(issue.key);
        if (!tab)
            continue;
        auto it = levels.find(*tab);
        // The first issue sets the level as it is, even a mild one. Later ones can only raise it,
        // which relies on Level's values growing with severity.
        if (it == levels.end())
            levels.insert(*tab, issue.level);
        else
            *it = std::max(*it, issue.level);
    }
    return levels;
}
