/*
 * Turns the mail section of a fleet read into a MailState and works out how long its certificate
 * still runs. parse makes one pass over the lines and sorts them by their first word, so their
 * order does not matter; of two lines for the same fact, the later one wins. Only after the pass
 * are the ports laid out, in the order of Fleet::mailPorts().
 */
#include "Mail.h"

#include "collectors/Fleet.h"
#include "common/Text.h"

#include <QHash>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

std::optional<qint64> MailState::certDays(const QDateTime& now) const
{
    if (!certExpires)
        return std::nullopt;
    // Rounding down matters once the date has passed: twelve hours after the end is -0.5 and gives
    // -1, where an integer division would still say 0.
    return qint64(std::floor(double(now.msecsTo(*certExpires)) / 86400000.0));
}

namespace Mail {

namespace {

// "Dec  5 12:00:00 2024" in GMT, as openssl prints the end date.
std::optional<QDateTime> certificateDate(QStringView month, QStringView day, QStringView time,
                                         QStringView year)
{
    const QDate date = QLocale::c().toDate(
        QStringList{month.toString(), day.toString(), year.toString()}.join(u' '), u"MMM d yyyy"_s);
    const QTime clock = QTime::fromString(time.toString(), u"H:m:s"_s);
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(date, clock, Qt::UTC);
}

} // namespace

std::optional<MailState> parse(const QString& section, const QString& host)
{
    std::optional<qint64> https;
    std::optional<QDateTime> certExpires;
    QHash<qint64, bool> ports;
    for (QStringView line : Text::lines(section)) {
        const auto w = Text::words(line);
        if (w.size() == 2 && w[0] == u"https") {
            https = Text::toInt64(w[1]);
            // curl prints 000 when no answer came.
            if (https == 0)
                https.reset();
        } else if (w.size() == 3 && w[0] == u"port" && Text::toInt64(w[1])) {
            ports.insert(*Text::toInt64(w[1]), w[2] == u"open");
        } else if (line.startsWith(u"notAfter=") && w.size() >= 4) {
            // The first word is "notAfter=Dec", so dropping its nine characters leaves the month.
            certExpires = certificateDate(w[0].sliced(9), w[1], w[2], w[3]);
        }
    }
    if (ports.isEmpty())
        return std::nullopt;

    MailState state{host, https, {}, certExpires};
    // A listed port without a line counts as closed, and a reported port outside the list is
    // dropped.
    for (const Fleet::MailPort& p : Fleet::mailPorts())
        state.ports.append({p.name, ports.value(p.port, false)});
    return state;
}

} // namespace Mail
