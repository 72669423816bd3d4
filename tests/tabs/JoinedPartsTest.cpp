// Texts put together from parts with " · ": a part that is missing or empty leaves no
// separator behind, at the start, in the middle or at the end.

#include "tabs/AccountsTexts.h"
#include "tabs/AgentsModel.h"
#include "tabs/BotsModel.h"
#include "tabs/HostingsCardModel.h"
#include "tabs/MailModel.h"
#include "tabs/RoutersModel.h"
#include "tabs/SubsTexts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Session ages are counted from here: a start 600 s earlier gives "10 мин".
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// The model may be absent or an empty string, and both must vanish from the line in the same way.
QString agentLine(std::optional<QString> model, const QString& role)
{
    AgentInfo agent;
    agent.id = agent.name = u"Агент"_s;
    agent.model = model;
    agent.role = role;
    return AgentsModel::build({agent}, now).cards[0].subline;
}

// The plan "FREE" is fixed in the middle, so the cases can drop the part before it, the part after
// it or both.
QString accountLine(std::optional<QString> name, bool disabled)
{
    AntigravityAccounts::Entry entry;
    entry.account.email = u"a@b.c"_s;
    entry.account.name = name;
    entry.account.disabled = disabled;
    entry.quota = AntigravityAccounts::Quota{{}, {}, u"FREE"_s, false};
    return AccountsText::details(entry);
}

// The provider comes first and the CPU load last; the plan "Blog" is not part of this line. A load
// of 9.8 is cut to 9%, and three sites give the form "3 сайта".
QString hostingLine(const QString& provider, std::optional<double> cpu)
{
    HostingAccount h{u"Сайты"_s, provider, u"Blog"_s, 0, 0, 3, cpu, std::nullopt, true};
    return HostingsCardModel::build({h}, now).blocks[0].detail;
}

// The link text may hold " · " itself, as in "Wi-Fi 6 · 5 ГГц"; it is one part and has to come
// through whole.
QString deviceLine(const QString& link, std::optional<QString> address)
{
    NetDevice device;
    device.name = u"Ноутбук"_s;
    device.link = link;
    device.address = address;
    return RoutersModel::devices(HomeNetwork{u"Keenetic"_s, {}, {}, {}, {}, true, {device}}, now)
        .rows[0]
        .detail;
}

// Dereferences the subtitle without a check, so a case needs a host or a schedule that gives the
// row one.
QString scriptLine(const QString& host, const QString& schedule)
{
    const auto model = BotsModel::build(FleetSnapshot(now), false, nullptr, std::nullopt, {},
                                        {{u"backup"_s, host, schedule, {}, true, {}}}, {}, true,
                                        now);
    return *model.scripts[0].row.subtitle;
}

// Takes the value on the second line of the row; a session without a start shows the protocol
// alone.
QString sessionLine(const QString& proto, std::optional<QDateTime> since)
{
    return MailModel::sessions({{u"me@x.ru"_s, u"Thunderbird"_s, proto, since}}, now)
        .rows[0]
        .second.value;
}

// Reads the second tile, whose sub line names the one payment, due in two days. The amount is
// passed as ready text and appears unchanged.
QString nextPaymentLine(const QString& name, const QString& amount)
{
    SubscriptionItem item{name, amount, QString(), now.addDays(2), 2, 0.5, true};
    return SubsModel::tiles({item}, {})[1].sub;
}

} // namespace

TEST(JoinedParts, MissingPartsLeaveNoSeparator)
{
    // The helpers run while the table is being built, so each row already holds the finished line
    // beside the expected one.
    const struct {
        QString shown;
        const char* expected;
    } cases[] = {
        {agentLine(u"Flash"_s, u"ревьюер"_s), "Flash · ревьюер"},
        {agentLine(u"Flash"_s, QString()), "Flash"},
        {agentLine(std::nullopt, u"ревьюер"_s), "ревьюер"},
        {agentLine(u""_s, u"ревьюер"_s), "ревьюер"},
        {accountLine(u"Аккаунт 1"_s, true), "Аккаунт 1 · FREE · Отключён"},
        {accountLine(QString(), true), "FREE · Отключён"},
        {accountLine(std::nullopt, false), "FREE"},
        {hostingLine(u"Timeweb"_s, 9.8), "Timeweb · 3 сайта · ЦП 9%"},
        {hostingLine(QString(), 9.8), "3 сайта · ЦП 9%"},
        {hostingLine(QString(), std::nullopt), "3 сайта"},
        {deviceLine(u"Wi-Fi 6 · 5 ГГц"_s, u"192.168.1.20"_s), "Wi-Fi 6 · 5 ГГц · 192.168.1.20"},
        {deviceLine(QString(), u"192.168.1.20"_s), "192.168.1.20"},
        {deviceLine(u"кабель"_s, u""_s), "кабель"},
        {scriptLine(u"Mac"_s, u"ежедневно"_s), "Mac · ежедневно"},
        {scriptLine(QString(), u"ежедневно"_s), "ежедневно"},
        {scriptLine(u"Mac"_s, QString()), "Mac"},
        {sessionLine(u"IMAP"_s, now.addSecs(-600)), "IMAP · 10 мин"},
        {sessionLine(QString(), now.addSecs(-600)), "10 мин"},
        {sessionLine(u"IMAP"_s, std::nullopt), "IMAP"},
        {nextPaymentLine(u"Музыка"_s, u"199 ₽"_s), "Музыка · 199 ₽"},
        {nextPaymentLine(QString(), u"199 ₽"_s), "199 ₽"},
        {nextPaymentLine(u"Музыка"_s, QString()), "Музыка"},
    };
    // The expected text also labels a failure, as several cases share one helper.
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected)) << c.expected;
}
