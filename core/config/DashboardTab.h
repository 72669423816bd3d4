#pragma once

#include "common/Issue.h"
#include "common/Level.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The ten tabs of the dashboard window, in their fixed order.
enum class DashboardTab { mac, vpn, servers, routers, disks, bots, sites, mail, subs, agents };

// The raw value: how a tab is named in settings and on the command line; also its id.
QString toString(DashboardTab tab);
// The tab whose raw value is exactly the text (case-sensitive, no trimming).
std::optional<DashboardTab> dashboardTabFromString(QStringView raw);

QString title(DashboardTab tab);
// A symbol name; the views map it to a drawn icon.
QString icon(DashboardTab tab);
// The keyboard digit: position counted from 1, modulo 10.
QChar shortcut(DashboardTab tab);

QList<DashboardTab> allDashboardTabs();

// The tab an issue key belongs to, by its first dotted word.
std::optional<DashboardTab> dashboardTabForIssue(QStringView key);
// The worst level per tab; tabs without issues are absent.
QHash<DashboardTab, Level> dashboardTabLevels(const QList<Issue>& issues);

inline size_t qHash(DashboardTab tab, size_t seed = 0) noexcept
{
    return qHash(toString(tab), seed);
}
