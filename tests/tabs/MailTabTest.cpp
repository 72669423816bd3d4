#include "tabs/MailTab.h"

#include "PageShots.h"
#include "ui/FeedEmpty.h"
#include "demo/DemoData.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MailTab, RendersTheDemoMail)
{
    const QDateTime now = QDateTime::currentDateTime();
    const FleetSnapshot fleet = DemoData::fleet(now);
    ModuleExtras extras = DemoData::extras(now);
    extras.mailboxes[3].quotaUsed = extras.mailboxes[3].quotaTotal / 100 * 93;
    const MailTab::Model model{
        MailModel::server(fleet.mail, false, now, AppConfig{}, true, std::nullopt, now),
        MailModel::sessions(extras.mailSessions, now),
        MailModel::mailboxes(extras.mailboxes, extras.mailSessions, now)};
    PageShots::renderAll(u"mail"_s, [&](ViewEnv env) {
        auto* page = new MailTab(env);
        page->setModel(model);
        return page;
    });

    // A stale read with no feeds: dimmed ports, the age, and both feed notices.
    const MailTab::Model bare{MailModel::server(fleet.mail, true, now.addSecs(-1800), AppConfig{}, true, std::nullopt, now),
                              MailModel::sessions({}, now), MailModel::mailboxes({}, {}, now)};
    PageShots::renderAll(u"mail-empty"_s, [&](ViewEnv env) {
        auto* page = new MailTab(env);
        page->setModel(bare);
        return page;
    });

    // A reader hears the host, the ports, each session and each mailbox; with no feeds, the
    // notices.
    QStringList shown = PageShots::texts(model.server.ports) + PageShots::texts(model.sessions.rows);
    shown << model.server.host << model.server.cert.value_or(QString());
    for (const auto& box : model.mailboxes.rows)
        shown << box.address << box.sizes << box.login << box.chip.value_or(QString());
    EXPECT_FALSE(model.mailboxes.rows.isEmpty());
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new MailTab(env);
                               page->setModel(model);
                               return page;
                           }),
                           shown);
    ASSERT_TRUE(bare.sessions.notice && bare.mailboxes.notice);
    PageShots::expectHeard(PageShots::heard([&](ViewEnv env) {
                               auto* page = new MailTab(env);
                               page->setModel(bare);
                               return page;
                           }),
                           {FeedEmpty::headline(bare.sessions.notice->what),
                            FeedEmpty::headline(bare.mailboxes.notice->what), bare.server.trailing});
}
