/*
 * Builds the real routers page from ready models and checks what comes out of it: pictures in both
 * looks and widths, the names a screen reader gets, and the fit of one long line. Models are made
 * first and shared, while a new page is created for each rendering, since the host frame takes
 * ownership and deletes it. The last test hosts the page itself, because it needs the live widgets
 * after layout and not just an image.
 */
#include "tabs/RoutersTab.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/Surfaces.h"

#include "ui/Readable.h"
#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RoutersTab, RendersTheDemoNetwork)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ModuleExtras extras = DemoData::extras(now);
    const VPSInfo vps = DemoData::vps(now);
    const RoutersTab::Model model{RoutersModel::home(extras.network), RoutersModel::fleet(vps, std::nullopt),
                                  RoutersModel::devices(extras.network, now)};
    // The factory only creates and fills the page; the frame it is put into deletes it.
    PageShots::renderAll(u"routers"_s, [&](ViewEnv env) {
        auto* page = new RoutersTab(env);
        page->setModel(model);
        return page;
    });
    // With all sources absent the page has to draw its notices and its waiting text instead of
    // rows.
    const RoutersTab::Model bare{RoutersModel::home(std::nullopt), RoutersModel::fleet(std::nullopt, std::nullopt),
                                 RoutersModel::devices(std::nullopt, now)};
    PageShots::renderAll(u"routers-empty"_s, [&](ViewEnv env) {
        auto* page = new RoutersTab(env);
        page->setModel(bare);
        return page;
    });

    // A reader hears the home router with its tiles, each router of the fleet and each device,
    // an online one's figures after their columns' titles.
    QStringList shown = PageShots::texts(model.home.tiles) + PageShots::texts(model.fleet.rows);
    // These fields are not part of the tiles or rows that texts() collects, so they are added by
    // hand.
    shown << model.home.router << model.home.pill << model.home.uplink << model.home.trailing;
    for (const auto& d : model.devices.rows) {
        shown << d.name << d.detail << d.seen;
        // An offline device has empty figures. With the column title in front they would no longer
        // be empty, and expectHeard would look for them instead of skipping them.
        if (d.online)
            shown << u"Сигнал "_s + Readable::spoken(d.signal) << u"Скорость "_s + d.rate;
    }
    // With no rows the loop above would add nothing and the check below would pass without testing
    // a device.
    EXPECT_FALSE(model.devices.rows.isEmpty());
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new RoutersTab(env);
                               page->setModel(model);
                               return page;
                           }),
                           shown);
}

// The VPS read's failure in place of the router list wraps within its box at every narrow
// window width, in both looks, live and in pictures: no line of it is cut off by the box.
TEST(RoutersTab, TheFailureLineWrapsWithinItsBox)
{
    const RoutersTab::Model model{
        RoutersModel::home(std::nullopt), RoutersModel::fleet(std::nullopt, u"SSH не ответил"_s),
        RoutersModel::devices(std::nullopt, QDateTime::currentDateTime())};
    // The label is later found by this exact text, so it is taken from the model and not spelled
    // out again.
    const QString failure = model.fleet.empty;
    for (AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        PageShots::useLook(look);
        // 31 widths, live and as a picture, in two looks make 124 layouts. Going pixel by pixel
        // catches a width at which one more word moves to the next line.
        for (const bool snapshot : {false, true})
            for (int width = 980; width <= 1010; ++width) {
                const std::string trace = toString(look).toStdString() +
                                          (snapshot ? " picture " : " live ") +
                                          std::to_string(width);
                ThemePageBackground frame;
                auto* layout = new QVBoxLayout(&frame);
                layout->setContentsMargins(20, 20, 20, 20);
                auto* page = new RoutersTab(ViewEnv{false, snapshot});
                page->setModel(model);
                layout->addWidget(page);
                frame.resize(width, 720);
                frame.setAttribute(Qt::WA_DontShowOnScreen);
                frame.show();
                // A wrapping label's height depends on the width the layout gives it, so sizes can
                // take more than one round of events to settle.
                for (int i = 0; i < 4; ++i)
                    QApplication::processEvents();
                // The picture is dropped; the grab is there to make the widgets paint before the
                // label is examined.
                frame.grab();
                const Label* label = nullptr;
                for (const QWidget* w : frame.findChildren<QWidget*>())
                    if (const auto* l = dynamic_cast<const Label*>(w); l && l->text() == failure)
                        label = l;
                // Fatal, because the checks below use the pointer.
                ASSERT_NE(label, nullptr) << trace;
                ASSERT_TRUE(label->isVisible()) << trace;
                // The height the text needs at its actual width must not exceed the height the
                // label was given.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << trace << ": " << label->width() << " wide";
                EXPECT_TRUE(Draw::cuts(label).isEmpty()) << trace;
            }
    }
    // The look is shared by the whole process, so later tests would otherwise start in classic.
    PageShots::useLook(AppTheme::graphite);
}
