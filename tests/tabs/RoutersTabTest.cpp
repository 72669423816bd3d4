#include "tabs/RoutersTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RoutersTab, RendersTheDemoNetwork)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ModuleExtras extras = DemoData::extras(now);
    const VPSInfo vps = DemoData::vps(now);
    const RoutersTab::Model model{RoutersModel::home(extras.network), RoutersModel::fleet(vps, std::nullopt),
                                  RoutersModel::devices(extras.network, now)};
    PageShots::renderAll(u"routers"_s, [&](ViewEnv env) {
        auto* page = new RoutersTab(env);
        page->setModel(model);
        return page;
    });
    const RoutersTab::Model bare{RoutersModel::home(std::nullopt), RoutersModel::fleet(std::nullopt, std::nullopt),
                                 RoutersModel::devices(std::nullopt, now)};
    PageShots::renderAll(u"routers-empty"_s, [&](ViewEnv env) {
        auto* page = new RoutersTab(env);
        page->setModel(bare);
        return page;
    });
}
