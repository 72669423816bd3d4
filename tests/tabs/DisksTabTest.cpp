/*
 * Draws the disks page from demo data and again with nothing to show, then checks that a screen
 * reader hears the filled page. The expected texts are gathered from the model given to the page:
 * tiles, volumes, server meters and folder rows.
 */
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
    // 24 GiB lies between the 15 and 30 GiB limits of the first volume, so its tile is drawn with
    // the warn level.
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
    // No Mac, no servers and no folders: the page has to draw with empty lists and the folder
    // notice.
    const DisksTab::Model bare{DisksModel::volumes(std::nullopt, std::nullopt, {}, {}, {}),
                               DisksModel::folders({}, now)};
    PageShots::renderAll(u"disks-empty"_s, [&](ViewEnv env) {
        auto* page = new DisksTab(env);
        page->setModel(bare);
        return page;
    });

    // A reader hears each volume, each server's disk and each folder with its figures.
    QStringList shown = PageShots::texts(model.folders.tiles);
    for (const auto& v : model.volumes.volumes)
        shown << v.label << v.detail;
    for (const auto& m : model.volumes.servers)
        shown << m.label << m.text;
    for (const auto& f : model.folders.rows)
        shown << f.name << f.chip << f.size << f.detail;
    // Without these two checks an empty model would leave little to hear and the test would still
    // pass.
    EXPECT_FALSE(model.volumes.volumes.isEmpty());
    EXPECT_FALSE(model.folders.rows.isEmpty());
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new DisksTab(env);
                               page->setModel(model);
                               return page;
                           }),
                           shown);
}
