/*
 * Turns the mail state, the sessions and the mailboxes into models of finished text and levels, so
 * that a view only has to place them. The functions keep no state between calls and take the time
 * as `now` instead of reading the clock. Where the data is missing each returns early, with a
 * notice in place of ports or rows.
 */
#include "tabs/MailModel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "tabs/CardParts.h"

using namespace Qt::StringLiterals;

namespace MailModel {

Server server(const std::optional<MailState>& mail, bool stale,
              const std::optional<QDateTime>& fetchedAt, const std::optional<AppConfig>& config,
              const std::optional<QString>& readFor, const std::optional<QString>& vpsError,
              const QDateTime& now)
{
    Server model;
    // The age of the mail state shown: a host with none yet (a new one, say) has no data to
    // be old, whatever the last read brought of others.
    if (stale && fetchedAt && mail)
        model.trailing = dataAgeText(double(fetchedAt->msecsTo(now)) / 1000.0);
    if (!mail) {
        const std::optional<QString> host = config ? config->effectiveMailHost() : std::nullopt;
        model.host = host.value_or(QString());
        // The order of the tests matters. A loaded configuration without a host is reported as a
        // missing key; a host equal to `readFor` has been asked about and brought no state, so
        // that is reported; anything else waits. Without a configuration `host` is empty, and two
        // empty optionals compare equal, so the `host &&` test keeps an empty `readFor` from
        // counting as a finished read.
        model.notice = config && !host ? u"Почта не настроена: нет mail_host в config.json"_s
                       : host && readFor == host ? CardText::unreported(u"почте"_s, vpsError)
                                                 : u"Проверяю…"_s;
        return model;
    }
    model.host = mail->host;
    // The test is for a known expiry, not for a number above zero: 0 days left still sets the text
    // and the level.
    if (const auto days = mail->certDays(now)) {
        model.cert = u"SSL "_s + expiryText(*days);
        model.certLevel = certLevel(*days);
    }
    for (const MailState::Port& port : mail->ports)
        model.ports.append({port.name, port.open ? u"открыт"_s : u"закрыт"_s,
                            u"проверка с сервера"_s, port.open ? Level::ok : Level::bad,
                            QString()});
    model.dim = stale;
    return model;
}

Sessions sessions(const QList<MailSession>& sessions, const QDateTime& now)
{
    Sessions model;
    if (sessions.isEmpty()) {
        model.notice = FeedNotice{u"сессии IMAP / SMTP"_s, u"mail_sessions"_s};
        return model;
    }
    model.trailing = QString::number(sessions.size());
    for (const MailSession& session : sessions) {
        const QString value = Text::dotJoined(
            {session.proto,
             session.since ? durationText(double(session.since->msecsTo(now)) / 1000.0) : QString()});
        model.rows.append({session.id(), {Level::ok, session.client, session.mailbox, value}});
    }
    return model;
}

Mailboxes mailboxes(const QList<Mailbox>& mailboxes, const QList<MailSession>& sessions,
                    const QDateTime& now)
{
    Mailboxes model;
    if (mailboxes.isEmpty()) {
        model.notice = FeedNotice{u"ящики Mailcow"_s, u"mailboxes"_s};
        return model;
    }
    model.trailing = QString::number(mailboxes.size());
    for (const Mailbox& box : mailboxes) {
        MailboxRow row;
        row.id = box.address;
        row.address = box.address;
        // A zero quota gives ratio 0 instead of a division by zero, and so the level ok. The ratio
        // is not capped here: 12 used of 10 gives 1.2. The limit is inclusive, so 9 of 10 is
        // already warn.
        row.ratio = box.quotaTotal == 0 ? 0 : double(box.quotaUsed) / double(box.quotaTotal);
        const Level quota = row.ratio >= 0.9 ? Level::warn : Level::ok;
        // An inactive mailbox has a bad dot whatever its quota, while the bar keeps the level of
        // the quota alone.
        row.dot = box.active ? quota : Level::bad;
        row.barLevel = quota;
        // Each match adds 1, since the comparison is a bool. With no match the chip stays unset,
        // so the row shows no zero count.
        qint64 n = 0;
        for (const MailSession& session : sessions)
            n += session.mailbox == box.address;
        if (n >= 1)
            row.chip = QString::number(n) + u' ' +
                       Text::plural(n, u"подключение"_s, u"подключения"_s, u"подключений"_s);
        row.sizes = bytesText(box.quotaUsed) + u" из "_s + bytesText(box.quotaTotal);
        if (box.messages)
            row.sizes += u" · "_s + QString::number(*box.messages) + u' ' +
                         Text::plural(*box.messages, u"письмо"_s, u"письма"_s, u"писем"_s);
        if (box.lastLogin)
            row.login = u"вход "_s + agoText(*box.lastLogin, now);
        model.rows.append(row);
    }
    return model;
}

} // namespace MailModel
