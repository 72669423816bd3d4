/*
 * Supplies the factory that makes the widget for a dashboard tab. The frame calls it with a tab, a
 * ViewEnv and a parent, and gets a new page that reads the same Store as the others.
 */
#include "DashboardPages.h"

#include "tabs/AgentsTab.h"
#include "tabs/BotsTab.h"
#include "tabs/DisksTab.h"
#include "tabs/MacTab.h"
#include "tabs/MailTab.h"
#include "tabs/RoutersTab.h"
#include "tabs/ServersTab.h"
#include "tabs/SitesTab.h"
#include "tabs/SubsTab.h"
#include "tabs/VPNTab.h"

DashboardPages dashboardPages(Store& store)
{
    DashboardPages pages;
    // The pages here lay themselves out once; a change between wide and narrow makes them
    // anew.
    pages.make = [&store](DashboardTab tab, ViewEnv env, QWidget* parent) -> QWidget* {
        // With no default case, compilers can warn when a new tab lacks a page here.
        switch (tab) {
        case DashboardTab::mac:
            return new MacTab(store, env, parent);
        case DashboardTab::vpn:
            return new VPNTab(store, env, parent);
        case DashboardTab::servers:
            return new ServersTab(store, env, parent);
        case DashboardTab::routers:
            return new RoutersTab(store, env, parent);
        case DashboardTab::disks:
            return new DisksTab(store, env, parent);
        case DashboardTab::bots:
            return new BotsTab(store, env, parent);
        case DashboardTab::sites:
            return new SitesTab(store, env, parent);
        case DashboardTab::mail:
            return new MailTab(store, env, parent);
        case DashboardTab::subs:
            return new SubsTab(store, env, parent);
        case DashboardTab::agents:
            return new AgentsTab(store, env, parent);
        }
        // Reached only by a value outside the cases above; the caller then gets null.
        return nullptr;
    };
    return pages;
}
