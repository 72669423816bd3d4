#include "Backups.h"

#include "collectors/Epoch.h"
#include "collectors/ProcessRunner.h"
#include "common/Files.h"
#include "common/Text.h"
#include "platform/TimeMachine.h"

#include <QLocale>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace Backups {

namespace {

const QString vaultKey = u"backup.vault"_s, vaultName = u"Vault на Mac"_s;

// Seconds from `then` to `now`, fraction kept.
double age(const QDateTime& then, const QDateTime& now)
{
    return double(then.msecsTo(now)) / 1000.0;
}

// Shared by the Vault job and the VPS backup: over 30 hours is late, over 52 hours is broken.
Level byAge(const QDateTime& last, const QDateTime& now)
{
    const double a = age(last, now);
    if (a > 187200)
        return Level::bad;
    if (a > 108000)
        return Level::warn;
    return Level::ok;
}

// An absent time counts as the distant past.
bool later(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    return a && (!b || *a > *b);
}

} // namespace

BackupStatus readVault(const AppConfig::Vault& vault, const QDateTime& now, const QString& manager)
{
    const QString log = tail(vault.logURL(), 16384);
    // A label that could change the command is treated like an agent that is not loaded.
    if (AppConfig::isSafeToken(vault.agent)) {
        const auto output = runProcess(manager, UserAgent::showArguments(vault.agent), 3);
        if (const auto status = output ? UserAgent::readShow(*output) : std::nullopt)
            return Backups::vault(log, status->lastExitCode, now);
    }
    return {vaultKey, vaultName, vaultLog(log).success, Level::bad, u"LaunchAgent не загружен"_s};
}

BackupStatus readTimeMachine(const QDateTime& now, const QString& tmutil)
{
    std::optional<QDateTime> last = TimeMachine::latestSnapshot();
    if (!last) {
        if (const auto output = runProcess(tmutil, {u"latestbackup"_s}, 5))
            last = tmutilDate(*output);
    }
    return timeMachine(last, now);
}

VaultLog vaultLog(const QString& text)
{
    VaultLog out;
    const QLocale posix = QLocale::c();
    for (QStringView line : Text::lines(text)) {
        if (!line.startsWith(u'['))
            continue;
        const qsizetype close = line.indexOf(u']');
        if (close < 0)
            continue;
        const auto w = Text::words(line.sliced(1, close - 1));
        if (w.size() != 6)
            continue;
        // The zone abbreviation is left out: the log is read in the current time zone.
        const QString stamp = QStringList{w[0].toString(), w[1].toString(), w[2].toString(),
                                          w[3].toString(), w[5].toString()}
                                  .join(u' ');
        const QDateTime time = posix.toDateTime(stamp, u"ddd MMM d HH:mm:ss yyyy"_s);
        if (!time.isValid())
            continue;
        const QStringView message = line.sliced(close + 1);
        if (message.contains(u"Старт"))
            out.start = time;
        else if (message.contains(u"создан и проверен"))
            out.success = time;
        else if (message.contains(u"ОШИБКА") || message.contains(u"Ошибка"))
            out.failure = time;
    }
    return out;
}

BackupStatus vault(const QString& log, std::optional<qint64> exitCode, const QDateTime& now)
{
    const VaultLog v = vaultLog(log);
    if (later(v.failure, v.success))
        return {vaultKey, vaultName, v.success, Level::bad, u"ошибка "_s + format(*v.failure)};
    if (exitCode && *exitCode != 0)
        return {vaultKey, vaultName, v.success, Level::bad,
                u"код выхода "_s + QString::number(*exitCode)};
    if (!v.success)
        return {vaultKey, vaultName, std::nullopt, Level::warn, u"нет успешных в логе"_s};
    // A run that began after the last success less than 12 hours ago is still going.
    if (later(v.start, v.success) && age(*v.start, now) < 43200)
        return {vaultKey, vaultName, v.success, Level::ok, u"идёт с "_s + format(*v.start)};
    return {vaultKey, vaultName, v.success, byAge(*v.success, now), u"проверен"_s};
}

namespace {

// The message of a journal line that systemd itself wrote, as `journalctl -o short-unix`
// prints it: "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Backup.".
std::optional<std::pair<QDateTime, QStringView>> managerLine(QStringView line)
{
    const QList<QStringView> w = Text::words(line);
    if (w.size() < 4 || !w[2].startsWith(u"systemd[") || !w[2].endsWith(u"]:"))
        return std::nullopt;
    const auto seconds = Text::toDouble(w[0]);
    if (!seconds)
        return std::nullopt;
    const qsizetype colon = line.indexOf(u"]: ");
    return std::pair{fromEpochSeconds(*seconds), line.sliced(colon + 3)};
}

// Whether `message` is the end of a successful run of the unit. systemd names the unit by its
// status format: "name - Description" (combined), the Description alone, or the name. A
// oneshot's end reads "Finished …" since systemd 245 and "Started …" before; for any other type
// "Started …" is only the start.
bool endOfRun(QStringView message, const QString& unit, const QString& description, bool oneshot)
{
    for (QStringView verb : {u"Finished ", u"Started "}) {
        if (!message.startsWith(verb) || !message.endsWith(u'.') ||
            (verb == u"Started " && !oneshot))
            continue;
        const QStringView named = message.sliced(verb.size()).chopped(1);
        if (named == unit || named.startsWith(unit + u" - "_s) ||
            (!description.isEmpty() && named == description))
            return true;
    }
    return false;
}

// The result word of a failed run, from "vps-backup.service: Failed with result 'exit-code'.".
std::optional<QStringView> failedWith(QStringView message, const QString& unit)
{
    const QString head = unit + u": Failed with result '"_s;
    if (!message.startsWith(head) || !message.endsWith(u"'."))
        return std::nullopt;
    return message.sliced(head.size()).chopped(2);
}

// A time of `systemctl show` as it prints it with TZ=UTC: "Thu 2023-11-14 22:13:20 UTC", the
// weekday in any language. Empty (no run since boot) or in another zone: none.
std::optional<QDateTime> managerTime(QStringView value)
{
    const QList<QStringView> w = Text::words(value);
    if (w.size() != 4 || w[3] != u"UTC")
        return std::nullopt;
    const QDate date = QDate::fromString(w[1], u"yyyy-MM-dd");
    const QTime time = QTime::fromString(w[2], u"HH:mm:ss");
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// The value of a "Name=value" line of `systemctl show`.
std::optional<QStringView> property(QStringView line, QStringView name)
{
    if (line.size() <= name.size() || !line.startsWith(name) || line[name.size()] != u'=')
        return std::nullopt;
    return line.sliced(name.size() + 1);
}

// The status of a step before or after the main process that failed the run, from its line of
// `systemctl show`: "{ path=/bin/sh ; argv[]=/bin/sh -c … ; ignore_errors=no ; start_time=[…] ;
// stop_time=[…] ; pid=812 ; code=exited ; status=3 }". It is read from the end, which no
// argument reaches: "3", or a signal as "15/TERM". None for a step that ran well, has not run
// ("code=(null)") or may fail ("ignore_errors=yes").
std::optional<QString> failedStep(QStringView value)
{
    if (!value.startsWith(u"{ ") || !value.endsWith(u" }"))
        return std::nullopt;
    const QStringView body = value.sliced(2, value.size() - 4);
    const qsizetype status = body.lastIndexOf(u" ; status=");
    const qsizetype code = body.lastIndexOf(u" ; code=");
    const qsizetype ignore = body.lastIndexOf(u" ; ignore_errors=");
    if (status < 0 || code < 0 || code > status || ignore < 0 || ignore > code)
        return std::nullopt;
    if (body.sliced(ignore + 17).startsWith(u"yes"))
        return std::nullopt;
    const QStringView how = body.sliced(code + 8, status - code - 8);
    const QStringView word = body.sliced(status + 10);
    if ((how == u"exited" && word != u"0") || how == u"killed" || how == u"dumped")
        return word.toString();
    return std::nullopt;
}

} // namespace

BackupStatus vps(const QString& section, const QDateTime& now)
{
    const QString key = u"backup.vps"_s, name = u"VPS → Drive"_s;
    QString result, status, type, unit = u"vps-backup.service"_s, description;
    bool ranSinceBoot = false;
    std::optional<QDateTime> runStart;
    // "ExecStartPost, код 3": the step that failed the last run, where the manager tells it.
    std::optional<QString> step;
    QList<std::pair<QDateTime, QStringView>> journal;
    for (QStringView line : Text::lines(section)) {
        if (const auto v = property(line, u"Result"))
            result = v->toString();
        else if (const auto v = property(line, u"ExecMainStatus"))
            status = v->toString();
        else if (const auto v = property(line, u"ExecMainStartTimestamp"))
            runStart = managerTime(*v);
        else if (const auto v = property(line, u"ExecMainStartTimestampMonotonic"))
            ranSinceBoot = Text::toInt64(*v).value_or(0) != 0;
        else if (const auto v = property(line, u"Type"))
            type = v->toString();
        else if (const auto v = property(line, u"Id"); v && !v->isEmpty())
            unit = v->toString();
        else if (const auto v = property(line, u"Description"))
            description = v->toString();
        else if (const auto v = property(line, u"ExecStartPre")) {
            if (const auto code = failedStep(*v); code && !step)
                step = u"ExecStartPre, код "_s + *code;
        } else if (const auto v = property(line, u"ExecStartPost")) {
            if (const auto code = failedStep(*v); code && !step)
                step = u"ExecStartPost, код "_s + *code;
        }
        else if (const auto entry = managerLine(line))
            journal.append(*entry);
    }
    std::optional<QDateTime> success, failure;
    QString failedResult;
    for (const auto& [time, message] : journal) {
        if (endOfRun(message, unit, description, type == u"oneshot"_s)) {
            success = time;
        } else if (const auto word = failedWith(message, unit)) {
            failure = time;
            failedResult = word->toString();
        }
    }

    // The service manager keeps the result in memory only: one other than success is this
    // boot's, and a success speaks for a run since boot alone. After a reboot, or before the
    // first run, it reads success whatever happened, and the journal tells how the last run
    // ended. So it does after `systemctl reset-failed`, which clears the result but leaves the
    // main process's status and start of the failed run: a main process that exited 0 says
    // nothing of a step after it (ExecStartPost=) or before it, so a failure logged since that
    // start tells the run failed.
    // The main process's status 0 names no failure: a step's failure then says why, or
    // nothing does.
    const auto failed = [&step](const QString& result, const QString& status) {
        QString why = result;
        if (step)
            why += u", "_s + *step;
        else if (!status.isEmpty() && status != u"0"_s)
            why += u", код "_s + status;
        return u"не прошёл ("_s + why + u')';
    };
    if (result.isEmpty())
        return {key, name, std::nullopt, Level::warn, u"нет данных"_s};
    if (result != u"success"_s)
        return {key, name, success, Level::bad, failed(result, status)};
    // The start has whole seconds: a failure within its second counts as the run's.
    const bool resultKnows = ranSinceBoot && (status.isEmpty() || status == u"0"_s) && runStart &&
                             !(failure && *failure >= *runStart);
    if (!resultKnows && later(failure, success))
        return {key, name, success, Level::bad, failed(failedResult, {})};
    if (!success)
        return {key, name, std::nullopt, Level::warn, u"нет успешных за 10 дней"_s};
    return {key, name, success, byAge(*success, now), u"успешно"_s};
}

std::optional<QDateTime> tmutilDate(const QString& output)
{
    const QStringList pieces = output.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString stamp = pieces.last().first(std::min<qsizetype>(17, pieces.last().size()));
    const QDateTime time = QLocale::c().toDateTime(stamp, u"yyyy-MM-dd-HHmmss"_s);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

BackupStatus timeMachine(const std::optional<QDateTime>& last, const QDateTime& now)
{
    const QString key = u"backup.tm"_s, name = u"Time Machine"_s;
    if (!last)
        return {key, name, std::nullopt, Level::ok, u"нет доступа"_s};
    const Level level = age(*last, now) > 604800 ? Level::warn : Level::ok;
    return {key, name, last, level, u"последняя копия"_s};
}

QString tail(const QString& path, qint64 bytes)
{
    const auto tail = Files::readTail(path, bytes);
    if (!tail)
        return QString();
    // A character cut at the start of the tail becomes a replacement character.
    QStringDecoder decode(QStringDecoder::Utf8);
    return decode(*tail);
}

QString format(const QDateTime& time)
{
    // The locale's own short clock: its hour digits, and AM/PM where it uses a 12-hour clock.
    // Only the C locale's short clock has seconds, and they are not shown.
    const QLocale locale;
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    clock.remove(u":ss"_s);
    return locale.toString(time.toLocalTime(), u"d MMM "_s + clock);
}

} // namespace Backups
