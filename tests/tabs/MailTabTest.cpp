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
        MailModel::server(fleet.mail, false, now, AppConfig{}, std::nullopt, std::nullopt, now),
        MailModel::sessions(extras.mailSessions, now),
        MailModel::mailboxes(extras.mailboxes, extras.mailSessions, now)};
    PageShots::renderAll(u"mail"_s, [&](ViewEnv env) {
        auto* page = new MailTab(env);
        page->setModel(model);
        return page;
    });

    // A stale read with no feeds: dimmed ports, the age, and both feed notices.
    const MailTab::Model bare{MailModel::server(fleet.mail, true, now.addSecs(-1800), AppConfig{}, std::nullopt, std::nullopt, now),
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

// A mail host that has not been read yet (the settings have just named it): the card names it
// and waits, with nothing of another host's ports.
TEST(MailTab, AHostNotYetReadIsNamedAndWaits)
{
    const QDateTime now = QDateTime::currentDateTime();
    AppConfig config;
    config.mailHost = u"mx2.example.net"_s;
    // The reads since the change brought no mail state: stale, the last one with data 9 min ago.
    const MailTab::Model model{
        MailModel::server(std::nullopt, true, now.addSecs(-540), config, u"mail.example.net"_s,
                          std::nullopt, now),
        MailModel::sessions({}, now), MailModel::mailboxes({}, {}, now)};
    const auto make = [&](ViewEnv env) {
        auto* page = new MailTab(env);
        page->setModel(model);
        return page;
    };
    PageShots::renderAll(u"mail-waiting"_s, make);
    const QStringList heard = PageShots::heard(make);
    PageShots::expectHeard(heard, {u"mx2.example.net"_s, u"Проверяю…"_s});
    for (const QString& text : heard) {
        EXPECT_FALSE(text.contains(u"закрыт"_s) || text.contains(u"открыт"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"назад"_s)) << text.toStdString();
    }
}
