#include "tabs/SitesTab.h"
#include "tabs/SitesTable.h"

#include "PageShots.h"
#include "demo/DemoData.h"
#include "ui/GroupedList.h"
#include "ui/Palette.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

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

namespace {

// xdg-open first on PATH, writing the address it was given.
struct Browser {
    QTemporaryDir dir;
    QByteArray path = qgetenv("PATH");
    Browser()
    {
        QFile stub(dir.filePath(u"xdg-open"_s));
        stub.open(QIODevice::WriteOnly);
        stub.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/open.tmp\"\n"
                   "mv \"$(dirname \"$0\")/open.tmp\" \"$(dirname \"$0\")/open\"\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir.path().toUtf8() + ':' + path);
    }
    ~Browser() { qputenv("PATH", path); }
    QByteArray opened()
    {
        QFile file(dir.filePath(u"open"_s));
        spinUntil([&] { return file.exists(); }, 5000);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

} // namespace

// A screen reader finds each site row as a link named by its host with its figures;
// from the keyboard ↑/↓ move between the rows, Return opens the site, Shift+F10 the menu.
TEST(SitesTab, RowsAreLinksTheKeysOpen)
{
    const QDateTime now = QDateTime::currentDateTime();
    SitesTab page(ViewEnv{true, false});
    page.setModel(SitesModel::build(demoInput(now), now));
    page.resize(1200, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    const QList<QWidget*> rows = page.sitesTable()->list()->rows();
    ASSERT_EQ(rows.size(), 5);

    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(rows[3]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    const SitesModel::Row& model = static_cast<SiteRow*>(rows[3])->model();
    // Named by its host with its figures, each after its column's title; the host and the
    // figures are texts of the row, each where it is painted, the response chart after them. A
    // failing site's response is said in words, its code's dash as none; its dot says the level.
    const QString said = u"Код "_s + Readable::spoken(model.code);
    EXPECT_TRUE(link->text(QAccessible::Name).startsWith(model.host + u", "_s + said + u", "_s))
        << link->text(QAccessible::Name).toStdString();
    ASSERT_GE(link->childCount(), 3);
    EXPECT_EQ(link->child(0)->text(QAccessible::Name), model.host);
    EXPECT_EQ(link->child(1)->text(QAccessible::Name), said);
    EXPECT_FALSE(link->child(1)->text(QAccessible::Name).contains(u'—'));
    EXPECT_TRUE(link->child(2)->text(QAccessible::Name).startsWith(model.response))
        << link->child(2)->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(link->text(QAccessible::Description).startsWith(Readable::levelWord(model.dot)))
        << link->text(QAccessible::Description).toStdString();
    ASSERT_NE(link->actionInterface(), nullptr);
    const QStringList actions = link->actionInterface()->actionNames();
    EXPECT_EQ(actions.mid(0, 2), (QStringList{QAccessibleActionInterface::pressAction(),
                                              QAccessibleActionInterface::showMenuAction()}));

    rows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasFocus());
    QTest::keyClick(rows[1], Qt::Key_Up);
    QTest::keyClick(rows[0], Qt::Key_Up);
    EXPECT_TRUE(rows[0]->hasFocus()) << "the first row keeps the focus";
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(rows[4]->hasFocus()) << "and so does the last";

    // The menu opens under the host, with its two actions, the first chosen: a reader says it.
    QStringList offered;
    QString chosen;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                offered << action->text();
            chosen = menu->activeAction() ? menu->activeAction()->text() : QString();
            menu->close();
        }
    });
    QTest::keyClick(rows[4], Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(offered, (QStringList{u"Открыть в браузере"_s, u"Скопировать адрес"_s}));
    EXPECT_EQ(chosen, u"Открыть в браузере"_s);

    Browser browser;
    QTest::keyClick(rows[4], Qt::Key_Return);
    EXPECT_EQ(browser.opened(), "https://" + static_cast<SiteRow*>(rows[4])->model().host.toUtf8());
}
