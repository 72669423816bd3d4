#include "tabs/DisksTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DisksTab, RendersTheDemoDisks)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ModuleExtras extras = DemoData::extras(now);
    MacSnapshot mac = DemoData::mac();
    mac.disks[0].free = 24ull << 30; // a first volume worth a look
    const DisksTab::Model model{
        DisksModel::volumes(mac, DemoData::vps(now), DemoData::vpn(), DemoData::fleet(now).nodes,
                            extras.hostings),
        DisksModel::folders(extras.folders, now)};
    PageShots::renderAll(u"disks"_s, [&](ViewEnv env) {
        auto* page = new DisksTab(env);
        page->setModel(model);
        return page;
    });
    const DisksTab::Model bare{DisksModel::volumes(std::nullopt, std::nullopt, {}, {}, {}),
                               DisksModel::folders({}, now)};
    PageShots::renderAll(u"disks-empty"_s, [&](ViewEnv env) {
        auto* page = new DisksTab(env);
        page->setModel(bare);
        return page;
    });
}
