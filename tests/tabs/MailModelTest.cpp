/*
 * Checks the texts, levels and rows that MailModel derives for the mail server, its sessions and
 * its mailboxes. The server model depends on what is known: a mail state supplies host, ports and
 * certificate, and without one the configuration, the host last asked about and the read error
 * decide the notice. Sessions and mailboxes are built from plain lists, and an empty list gives a
 * feed notice in place of rows. The current time is passed in on every call, so ages and remaining
 * days do not depend on the wall clock.
 */
#include "tabs/MailModel.h"

#include "collectors/Print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed moment from which the tests count backwards for ages and forwards for certificate
// expiry.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
constexpr quint64 GiB = quint64(1) << 30;

// One port is open and one closed, so both outcomes can be checked from a single state; the expiry
// is left to the caller.
MailState mailState(std::optional<QDateTime> expires)
{
    return {u"mail.example.net"_s, 200, {{u"HTTPS"_s, true}, {u"IMAP"_s, false}}, expires};
}

} // namespace

TEST(MailModel, NoticeWithoutMailState)
{
    AppConfig withHost;
    withHost.mailHost = u"mail.example.net"_s;
    AppConfig unsafeHost;
    // A host name with a space in it is treated as no host: the notice is the one for a missing
    // setting, and the name is not shown.
    unsafeHost.mailHost = u"mail example"_s;
    const std::optional<QString> none, timeout = u"SSH не ответил"_s,
                                       thisHost = u"mail.example.net"_s,
                                       oldHost = u"old.example.net"_s;
    const struct {
        std::optional<AppConfig> config;
        // This and the error refer to the optionals declared above, which must outlive the table.
        const std::optional<QString>& readFor; // the host the last fleet read asked about
        const std::optional<QString>& error;
        const char* notice;
        const char* host;
    } cases[] = {
        // No configuration loaded: the key may well be there, so the card waits.
        {std::nullopt, none, none, "Проверяю…", ""},
        {withHost, none, none, "Проверяю…", "mail.example.net"},
        {withHost, none, timeout, "Проверяю…", "mail.example.net"},
        // The read came back without the mail state: the wait is over, and the reason is told.
        {withHost, thisHost, timeout, "Сервер не сообщил о почте · SSH: SSH не ответил",
         "mail.example.net"},
        {withHost, thisHost, none, "Сервер не сообщил о почте", "mail.example.net"},
        // The host was changed: the read that came back asked about the old one, so the new
        // one is named and waits for its own.
        {withHost, oldHost, timeout, "Проверяю…", "mail.example.net"},
        {AppConfig{}, none, none, "Почта не настроена: нет mail_host в config.json", ""},
        {AppConfig{}, oldHost, timeout, "Почта не настроена: нет mail_host в config.json", ""},
        {unsafeHost, none, none, "Почта не настроена: нет mail_host в config.json", ""},
    };
    // The cases fix an order of decisions. No configuration means waiting; a configuration without
    // a usable host means mail is not set up, whatever was read before; a host that differs from
    // the one last asked about means waiting again. Only when the two hosts agree does the notice
    // say the server gave no mail state, with the SSH error added if there is one.
    for (const auto& c : cases) {
        const auto model =
            MailModel::server(std::nullopt, false, std::nullopt, c.config, c.readFor, c.error, now);
        EXPECT_EQ(model.notice, QString::fromUtf8(c.notice)) << c.notice;
        EXPECT_EQ(model.host, QString::fromUtf8(c.host)) << c.notice;
        EXPECT_TRUE(model.ports.isEmpty());
        EXPECT_FALSE(model.cert);
    }
}

TEST(MailModel, CertificateLevels)
{
    // Up to 7 days left is bad, 8 to 14 a warning, and 15 or more fine. Expiry today and expiry in
    // the past have wordings of their own, and the past one counts the days without a minus sign.
    const struct {
        qint64 days;
        const char* text;
        Level level;
    } cases[] = {
        {-1, "SSL истёк 1 дн назад", Level::bad}, {0, "SSL истекает сегодня", Level::bad},
        {7, "SSL 7 дн", Level::bad},              {8, "SSL 8 дн", Level::warn},
        {14, "SSL 14 дн", Level::warn},           {15, "SSL 15 дн", Level::ok},
    };
    for (const auto& c : cases) {
        const auto model =
            MailModel::server(mailState(now.addDays(c.days)), false, std::nullopt, AppConfig{}, std::nullopt, std::nullopt, now);
        EXPECT_EQ(model.cert, QString::fromUtf8(c.text)) << c.days;
        EXPECT_EQ(model.certLevel, c.level) << c.days;
    }
    // A state without an expiry date gives no certificate text, rather than one about an unknown
    // date.
    EXPECT_FALSE(MailModel::server(mailState(std::nullopt), false, std::nullopt, AppConfig{}, std::nullopt, std::nullopt, now).cert);
}

TEST(MailModel, PortsAndStaleness)
{
    // The configuration is absent here, yet there is no notice: a mail state is enough by itself,
    // and the host name comes from it.
    const auto fresh = MailModel::server(mailState(std::nullopt), false, now.addSecs(-600),
                                         std::nullopt, std::nullopt, std::nullopt, now);
    EXPECT_FALSE(fresh.notice);
    EXPECT_EQ(fresh.host, u"mail.example.net"_s);
    EXPECT_EQ(fresh.trailing, QString());
    EXPECT_FALSE(fresh.dim);
    ASSERT_EQ(fresh.ports.size(), 2);
    EXPECT_EQ(fresh.ports[0], (TileModel{u"HTTPS"_s, u"открыт"_s, u"проверка с сервера"_s,
                                         Level::ok, QString()}));
    EXPECT_EQ(fresh.ports[1].value, u"закрыт"_s);
    EXPECT_EQ(fresh.ports[1].level, Level::bad);

    // The read is as old as in the call above, 600 seconds, and only the flag differs. It is the
    // flag that dims the card and brings out the age, not the age itself.
    const auto stale = MailModel::server(mailState(std::nullopt), true, now.addSecs(-600),
                                         std::nullopt, std::nullopt, std::nullopt, now);
    EXPECT_TRUE(stale.dim);
    EXPECT_EQ(stale.trailing, u"данные 10 мин назад"_s);
}

// Settings reloaded during a fleet read named another mail host, and the reads since have
// brought no mail state: the card names the new host with no age, for nothing of it has been
// read. The age belongs to a mail state shown.
TEST(MailModel, AHostNotYetReadAfterAReloadDuringAFleetReadShowsNoAge)
{
    AppConfig config;
    config.mailHost = u"mx2.example.net"_s;
    // Every row passes this time and the stale flag, so an empty trailing text can come only from
    // the missing mail state. 540 seconds read as 9 minutes.
    const std::optional<QDateTime> nineMinutesAgo = now.addSecs(-540);
    const struct {
        const char* row;
        std::optional<MailState> mail;
        std::optional<QString> readFor;
        const char* notice;
        const char* trailing;
    } cases[] = {
        {"the new host not yet asked", std::nullopt, u"mail.example.net"_s, "Проверяю…", ""},
        {"the new host asked, the VPS silent", std::nullopt, u"mx2.example.net"_s,
         "Сервер не сообщил о почте", ""},
        {"the new host's own state, stale", MailState{u"mx2.example.net"_s, 200, {}, std::nullopt},
         u"mx2.example.net"_s, "", "данные 9 мин назад"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto model = MailModel::server(c.mail, true, nineMinutesAgo, config, c.readFor,
                                             std::nullopt, now);
        // A missing notice is folded into an empty string, so the table can write "" for it.
        EXPECT_EQ(model.notice.value_or(QString()), QString::fromUtf8(c.notice));
        EXPECT_EQ(model.host, u"mx2.example.net"_s);
        EXPECT_EQ(model.trailing, QString::fromUtf8(c.trailing));
    }
}

TEST(MailModel, Sessions)
{
    // An empty list leaves the trailing count blank instead of showing 0, and the notice names the
    // feed that would supply the rows.
    const auto none = MailModel::sessions({}, now);
    EXPECT_EQ(none.trailing, QString());
    EXPECT_EQ(none.notice, (FeedNotice{u"сессии IMAP / SMTP"_s, u"mail_sessions"_s}));

    const auto model = MailModel::sessions(
        {{u"a@example.org"_s, u"iPhone"_s, u"IMAP IDLE"_s, now.addSecs(-7200)},
         {u"a@example.org"_s, u"Mac"_s, u"SMTP"_s, std::nullopt}},
        now);
    EXPECT_EQ(model.trailing, u"2"_s);
    EXPECT_FALSE(model.notice);
    // The value joins the protocol and the time since the start: 7200 seconds give "2 ч 0 мин".
    // The second session has no start time, so its value is the protocol alone.
    EXPECT_EQ(model.rows[0].second, (RowModel{Level::ok, u"iPhone"_s, u"a@example.org"_s,
                                              u"IMAP IDLE · 2 ч 0 мин"_s}));
    EXPECT_EQ(model.rows[1].second.value, u"SMTP"_s);
}

TEST(MailModel, MailboxQuotaActivityAndPlurals)
{
    const auto box = [](quint64 used, quint64 total, bool active = true) {
        return Mailbox{u"a@example.org"_s, used, total, std::nullopt, std::nullopt, active};
    };
    // The bar warns from a ratio of 0.9, and 899 of 1000 is still fine. An inactive mailbox turns
    // its dot bad while the bar goes on following the quota. A total of zero gives a ratio of 0
    // instead of a division by zero.
    const struct {
        Mailbox box;
        Level dot;
        Level bar;
        double ratio;
    } cases[] = {
        {box(9 * GiB, 10 * GiB), Level::warn, Level::warn, 0.9},
        {box(899, 1000), Level::ok, Level::ok, 0.899},
        {box(9 * GiB, 10 * GiB, false), Level::bad, Level::warn, 0.9},
        {box(5, 0), Level::ok, Level::ok, 0},
    };
    for (const auto& c : cases) {
        const auto row = MailModel::mailboxes({c.box}, {}, now).rows[0];
        EXPECT_EQ(row.dot, c.dot) << c.box.quotaUsed;
        EXPECT_EQ(row.barLevel, c.bar) << c.box.quotaUsed;
        EXPECT_DOUBLE_EQ(row.ratio, c.ratio);
        EXPECT_FALSE(row.chip); // no sessions
        EXPECT_EQ(row.login, QString());
    }

    // Both nouns follow the same plural rules: 1 and 21 take the singular, 3 the form for few, and
    // 11 and 12 the form for many, as 5 and 100 do.
    const struct {
        qint64 n;
        const char* chip;
        const char* messages;
    } plurals[] = {{1, "1 подключение", "1 письмо"},    {21, "21 подключение", "21 письмо"},
                   {3, "3 подключения", "3 письма"},    {11, "11 подключений", "11 писем"},
                   {5, "5 подключений", "5 писем"},     {12, "12 подключений", "12 писем"},
                   {100, "100 подключений", "100 писем"}};
    for (const auto& c : plurals) {
        Mailbox mailbox = box(512ull << 20, 2 * GiB);
        mailbox.messages = c.n;
        mailbox.lastLogin = now.addSecs(-300);
        QList<MailSession> sessions(c.n, {u"a@example.org"_s, u"c"_s, u"IMAP"_s, std::nullopt});
        // Addresses are matched with their case: if this session counted too, the first case would
        // have 2 connections and the chip would differ.
        sessions.append({u"A@example.org"_s, u"c"_s, u"IMAP"_s, std::nullopt}); // not exactly it
        const auto row = MailModel::mailboxes({mailbox}, sessions, now).rows[0];
        EXPECT_EQ(row.chip, QString::fromUtf8(c.chip));
        EXPECT_EQ(row.sizes, u"512 МБ из 2,0 ГБ · "_s + QString::fromUtf8(c.messages));
        EXPECT_EQ(row.login, u"вход 5 мин назад"_s);
    }

    const auto none = MailModel::mailboxes({}, {}, now);
    EXPECT_EQ(none.notice, (FeedNotice{u"ящики Mailcow"_s, u"mailboxes"_s}));
    // The trailing text counts mailboxes, not their messages or sessions.
    EXPECT_EQ(MailModel::mailboxes({box(1, 2)}, {}, now).trailing, u"1"_s);
}
