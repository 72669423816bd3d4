#include "tabs/SitesTab.h"
#include "tabs/SitesTable.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/GroupedList.h"
#include "ui/Palette.h"

#include <QGuiApplication>
#include <QClipboard>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

SitesModel::Input demoInput(const QDateTime& now)
{
    SitesModel::Input in;
    in.sites = DemoData::siteProbes();
    in.sparks = DemoData::sparks();
    in.vps = DemoData::vps(now);
    in.config = AppConfig{};
    in.config->sites = DemoData::sites();
    // One site down, to show the failure colours.
    in.sites[3].ok = false;
    in.sites[3].ms.reset();
    in.sites[3].code = 502;
    in.vps->certificates[DemoData::sites()[1]] = now.addDays(9);
    return in;
}

} // namespace

TEST(SitesTab, RendersTheDemoSites)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto model = SitesModel::build(demoInput(now), now);
    const auto shots = PageShots::renderAll(u"sites"_s, [&](ViewEnv env) {
        auto* page = new SitesTab(env);
        page->setModel(model);
        return page;
    });
    ASSERT_EQ(shots.size(), 4);
    for (const auto& shot : shots) {
        PageShots::useLook(shot.look);
        // "4 из 5" in the first tile is in the bad colour; the tiles above show no warn colour
        // but the certificate tile's.
        EXPECT_TRUE(PageShots::hasColor(shot.image, {40, 60, 200, 40}, Palette::bad()));
        EXPECT_FALSE(PageShots::hasColor(shot.image, {40, 60, 200, 40}, Palette::warn(), 8));
    }
    PageShots::useLook(AppTheme::graphite);
}

TEST(SitesTab, RowsUpdateInPlaceAndCopyTheAddress)
{
    const QDateTime now = QDateTime::currentDateTime();
    SitesModel::Input in = demoInput(now);
    SitesTab page(ViewEnv{true, true});
    page.setModel(SitesModel::build(in, now));
    GroupedList* list = page.sitesTable()->list();
    ASSERT_EQ(list->rows().size(), 5);
    QWidget* first = list->rows()[0];
    in.sites[0].ms = 999;
    page.setModel(SitesModel::build(in, now));
    EXPECT_EQ(list->rows()[0], first);
    EXPECT_EQ(static_cast<SiteRow*>(first)->model().response, u"999 мс"_s);
    EXPECT_EQ(first->toolTip(), u"Открыть https://shop.example.org"_s);

    QGuiApplication::clipboard()->setText(u"что-то прежнее"_s);
    SiteRow::copyAddress(u"shop.example.org"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://shop.example.org"_s);
}
