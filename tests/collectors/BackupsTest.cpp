/*
 * Checks how the state of three backups is worked out from text: a job's log, `systemctl show`
 * output followed by journal lines, and a path printed by tmutil. The first tests hand strings and
 * a fixed "now" to the parsing and deciding functions, so their results depend on neither the
 * clock nor a service manager. The later ones go through files: logs in a temporary folder, a
 * FIFO, and small shell scripts passed as the program to run, which record their arguments for the
 * test to compare. Log stamps are expected in local time, journal stamps as seconds since the
 * epoch. The default locale is shared by the whole process, so the test that changes it puts it
 * back.
 */
#include "collectors/Backups.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "Print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds expected times in the machine's own zone, because the log's stamps are expected to be
// read as local time whatever zone word they carry. The fixtures therefore hold in any zone the
// tests run in.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A success line of the Vault job at Tue Dec 5 14:03:00 2023 local time.
const QString successLine = u"[Tue Dec  5 14:03:00 MSK 2023] архив создан и проверен\n"_s;
// The instant the line above must be read as. Tests derive their "now" from it, so it has to
// change together with that text.
const QDateTime successAt = local(2023, 12, 5, 14, 3);

} // namespace

// A success stays ok up to and including 30 hours (108000 s), warns up to and including 52 hours
// (187200 s), and is bad from the next second. One table drives both backups, so a threshold
// changed for one of them alone fails here.
TEST(Backups, AgeThresholdsAreStrict)
{
    const struct {
        qint64 age;
        Level level;
    } cases[] = {{0, Level::ok},
                 {108000, Level::ok},
                 {108001, Level::warn},
                 {187200, Level::warn},
                 {187201, Level::bad}};
    // Must equal the number that starts the journal line below; the ages are counted from it.
    const QDateTime vpsSuccess = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // There is no Id= or Description= here, so the end line has to be recognised by the name
    // vps-backup.service alone.
    const QString section = u"Result=success\nExecMainStatus=0\n"
                            "1700000000.000000 host systemd[1]: Finished vps-backup.service.\n"_s;
    for (const auto& c : cases) {
        // Exit code 0 and a log with nothing but a success leave age as the one thing to decide.
        // The detail stays the same at all three levels: age changes the level, not the text.
        const BackupStatus v = Backups::vault(successLine, 0, successAt.addSecs(c.age));
        EXPECT_EQ(v.level, c.level) << c.age;
        EXPECT_EQ(v.detail, u"проверен"_s);
        EXPECT_EQ(v.last, successAt);

        // QDateTime compares instants, so the check of `last` below does not depend on which zone
        // the result is expressed in.
        const BackupStatus s = Backups::vps(section, vpsSuccess.addSecs(c.age));
        EXPECT_EQ(s.level, c.level) << c.age;
        EXPECT_EQ(s.detail, u"успешно"_s);
        EXPECT_EQ(s.last, vpsSuccess);
    }
}

// A stamp counts when the bracket opens the line, is closed, holds six fields and names a real
// time. Five fields (no zone), seven, a leading space, a missing bracket or hour 25 make the line
// count for nothing. The zone word itself is not applied: the MSK and UTC rows both expect the
// local time as written.
TEST(Backups, VaultLogReadsOnlyWellFormedBrackets)
{
    // An empty optional means the log holds no line of that kind, so a rejected line expects three
    // of them. "ОШИБКА" and "Ошибка" both mark a failure while lowercase "ошибка" does not. When a
    // kind occurs twice the later line is kept: 5 December, then 6 December, gives the 6th.
    const struct {
        const char* log;
        std::optional<QDateTime> start, success, failure;
    } cases[] = {
        {"[Tue Dec  5 14:03:00 MSK 2023] Старт\n", local(2023, 12, 5, 14, 3), {}, {}},
        {"[Tue Dec 12 09:00:05 UTC 2023] Старт\n", local(2023, 12, 12, 9, 0, 5), {}, {}},
        {"[Tue Dec 5 14:03:00 2023] Старт\n", {}, {}, {}},
        {"[Tue Dec 5 14:03:00 MSK 2023 x] Старт\n", {}, {}, {}},
        {" [Tue Dec 5 14:03:00 MSK 2023] Старт\n", {}, {}, {}},
        {"[Tue Dec 5 14:03:00 MSK 2023 Старт\n", {}, {}, {}},
        {"[Tue Dec 5 25:03:00 MSK 2023] Старт\n", {}, {}, {}},
        {"[Tue Dec 5 14:03:00 MSK 2023] архив создан и проверен\n", {}, successAt, {}},
        {"[Tue Dec 5 14:03:00 MSK 2023] ОШИБКА: нет диска\n", {}, {}, successAt},
        {"[Tue Dec 5 14:03:00 MSK 2023] Ошибка сети\n", {}, {}, successAt},
        {"[Tue Dec 5 14:03:00 MSK 2023] ошибка сети\n", {}, {}, {}},
        // The first rule that matches wins.
        {"[Tue Dec 5 14:03:00 MSK 2023] Старт после ОШИБКА\n", successAt, {}, {}},
        {"[Tue Dec 5 14:03:00 MSK 2023] Старт\n\n[Wed Dec 6 01:00:00 MSK 2023] Старт\n",
         local(2023, 12, 6, 1, 0),
         {},
         {}},
    };
    for (const auto& c : cases) {
        // The literals are UTF-8 bytes; converting them this way keeps the Cyrillic markers that
        // the rules look for.
        const auto v = Backups::vaultLog(QString::fromUtf8(c.log));
        EXPECT_EQ(v.start, c.start) << c.log;
        EXPECT_EQ(v.success, c.success) << c.log;
        EXPECT_EQ(v.failure, c.failure) << c.log;
    }
}

// Shows what outranks what: a failure logged after the last success, then a non-zero exit code,
// then a run in progress or the age of the success. `last` keeps the latest success even where the
// verdict is bad.
TEST(Backups, VaultDecision)
{
    // Twelve hours after the success, less three minutes, so in a log that holds both the failure
    // is the newer. As "now" it also leaves the success well inside the 30 hours that count as ok.
    const QString failureLine = u"[Wed Dec  6 02:00:00 MSK 2023] ОШИБКА копирования\n"_s;
    const QDateTime failureAt = local(2023, 12, 6, 2, 0);
    // A "now" three days after the success: about 72 hours, past the 52-hour limit, so age alone
    // makes it bad.
    const QDateTime success3DaysAgo = successAt.addDays(3);
    const QString startLine = u"[Fri Dec  8 03:03:00 MSK 2023] Старт\n"_s;
    // About 61 hours after the success, which is already too old by itself. With "now" 11 hours
    // later the success is 72 hours old, yet the row expects ok because the run in progress covers
    // it. At exactly 12 hours the cover ends and the same old success is bad again.
    const QDateTime startAt = local(2023, 12, 8, 3, 3);
    // A start and a failure that both precede the success. Put before it, they must change
    // nothing: what counts is whether such a line is newer than the last success, not whether the
    // log has one.
    const QString earlier = u"[Mon Dec  4 10:00:00 MSK 2023] Старт\n"
                            "[Mon Dec  4 11:00:00 MSK 2023] ОШИБКА сети\n"_s;

    // The code is empty when no exit code is known, and a log without a success then gives the
    // same warning as code 0 does. A negative code such as -9 is the form UserAgent::readShow
    // gives to a run ended by a signal; it is shown with its sign.
    const struct {
        QString log;
        std::optional<qint64> code;
        QDateTime now;
        Level level;
        QString detail;
        std::optional<QDateTime> last;
    } cases[] = {
        // A later failure wins even when the agent exited cleanly.
        {successLine + failureLine, 0, failureAt, Level::bad,
         u"ошибка "_s + Backups::format(failureAt), successAt},
        {earlier + successLine, 0, failureAt, Level::ok, u"проверен"_s, successAt},
        {failureLine, std::nullopt, failureAt, Level::bad,
         u"ошибка "_s + Backups::format(failureAt), std::nullopt},
        {successLine, 78, successAt, Level::bad, u"код выхода 78"_s, successAt},
        {successLine, -9, successAt, Level::bad, u"код выхода -9"_s, successAt},
        {QString(), 0, successAt, Level::warn, u"нет успешных в логе"_s, std::nullopt},
        {QString(), std::nullopt, successAt, Level::warn, u"нет успешных в логе"_s, std::nullopt},
        // A start after the last success is a run in progress for 12 hours.
        {successLine + startLine, 0, startAt.addSecs(11 * 3600), Level::ok,
         u"идёт с "_s + Backups::format(startAt), successAt},
        {successLine + startLine, 0, startAt.addSecs(12 * 3600), Level::bad, u"проверен"_s,
         successAt},
        {earlier + successLine, 0, success3DaysAgo, Level::bad, u"проверен"_s, successAt},
    };
    for (const auto& c : cases) {
        // The key and name checked next are the same in all rows: they identify the backup and do
        // not depend on the outcome.
        const BackupStatus s = Backups::vault(c.log, c.code, c.now);
        EXPECT_EQ(s.key, u"backup.vault"_s);
        EXPECT_EQ(s.name, u"Vault на Mac"_s);
        EXPECT_EQ(s.level, c.level) << c.log.toStdString();
        EXPECT_EQ(s.detail, c.detail) << c.log.toStdString();
        EXPECT_EQ(s.last, c.last) << c.log.toStdString();
    }
}

// Result= is the gate. When it is missing or empty the answer is "нет данных" with no last time,
// even though a Finished line follows; when it names a failure that failure is reported; when it
// is success the journal still has to supply the end line.
TEST(Backups, VpsSectionRules)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'007'200, Qt::UTC);
    // Equals 1700000000, the whole seconds of the Finished line. The rows add 123 ms because
    // QDateTime holds milliseconds and the .123456 of the journal is cut to that.
    const QDateTime twoHoursAgo = now.addSecs(-7200);
    const QString finished =
        u"1700000000.123456 vps systemd[1]: Finished vps-backup.service - Backup.\n"_s;
    // An hour after the success and an hour before "now". The row that uses it still expects the
    // earlier success as `last`, so a failure does not wipe out when the backup last worked.
    const QString failed = u"1700003600.5 vps systemd[1]: vps-backup.service: Failed with "
                           "result 'exit-code'.\n"_s;
    // The status joins the text when it is non-zero: Result=exit-code with status 2 gives
    // "(exit-code, код 2)", while Result=timeout without a status gives "(timeout)". In the last
    // row each line breaks one condition: no number in front, a number with a letter stuck to it,
    // and a sender other than systemd[1].
    const struct {
        QString section;
        Level level;
        QString detail;
        std::optional<QDateTime> last;
    } cases[] = {
        {u"Result=success\nExecMainStatus=0\n"_s + finished, Level::ok, u"успешно"_s,
         twoHoursAgo.addMSecs(123)},
        {u"Result=exit-code\nExecMainStatus=2\n"_s + finished + failed, Level::bad,
         u"не прошёл (exit-code, код 2)"_s, twoHoursAgo.addMSecs(123)},
        // No status, or the main process's 0, names no failure.
        {u"Result=timeout\n"_s, Level::bad, u"не прошёл (timeout)"_s, std::nullopt},
        // The status is shown as written, never turned into a number on the way.
        {u"Result=exit-code\nExecMainStatus=-9223372036854775808\n"_s + finished, Level::bad,
         u"не прошёл (exit-code, код -9223372036854775808)"_s, twoHoursAgo.addMSecs(123)},
        {u"Result=success\nExecMainStatus=0\n"_s, Level::warn, u"нет успешных за 10 дней"_s,
         std::nullopt},
        {u"ExecMainStatus=0\n"_s + finished, Level::warn, u"нет данных"_s, std::nullopt},
        {u"Result=\nExecMainStatus=0\n"_s + finished, Level::warn, u"нет данных"_s, std::nullopt},
        {QString(), Level::warn, u"нет данных"_s, std::nullopt},
        // Only systemd's own lines with a time in front count.
        {u"Result=success\nwhen systemd[1]: Finished vps-backup.service.\n"
         "1700000000x vps systemd[1]: Finished vps-backup.service.\n"
         "1700000000 vps backup.sh[77]: Finished vps-backup.service.\n"_s,
         Level::warn, u"нет успешных за 10 дней"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const BackupStatus s = Backups::vps(c.section, now);
        EXPECT_EQ(s.key, u"backup.vps"_s);
        EXPECT_EQ(s.name, u"VPS → Drive"_s);
        EXPECT_EQ(s.level, c.level) << c.section.toStdString();
        EXPECT_EQ(s.detail, c.detail) << c.section.toStdString();
        EXPECT_EQ(s.last, c.last) << c.section.toStdString();
    }
}

// What `systemctl show` and the journal's end and failure lines of a backup service
// (`journalctl -o short-unix`) read on each kind of host.
TEST(Backups, VpsJournalOfEverySystemd)
{
    // Two hours after the success lines, far below the 30-hour limit, so no level in this table
    // comes from age.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'007'200, Qt::UTC);
    // 1700000000 is 22:13:20 UTC on 14 November 2023, and the failures at 1700003600.5 fall at
    // 23:13:20.5. Those are the clock times to hold against ExecMainStartTimestamp in the rows.
    const QDateTime atEnd = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).addMSecs(123);
    // A Result other than success is final. With success, a journal failure newer than the last
    // end line can still overrule it, unless the manager knows of a run that started later. A
    // start at 23:15:00 is after the failure at 23:13:20.5, so the result is ok; 23:13:15 is
    // before it, so bad. A start of 23:13:20 also gives bad, since its fraction is unknown.
    // 00:15:00 CET is the same instant as 23:15:00 UTC, but it is not converted, so the journal's
    // failure stands.
    const struct {
        const char* host;
        const char* section;
        Level level;
        QString detail;
        std::optional<QDateTime> last;
    } cases[] = {
        {"combined status format (Debian 12, Fedora, RHEL)",
         "Result=success\nExecMainStatus=0\nId=sync.service\n"
         "Description=Copy inventory records for the dashboards\n"
         "1700000000.123456 vps systemd[1]: Finished sync.service - Copy inventory records for "
         "the dashboards.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"description status format (upstream default, Ubuntu)",
         "Result=success\nExecMainStatus=0\nId=logrotate.service\nDescription=Rotate log files\n"
         "1700000000.123456 vps systemd[1]: Finished Rotate log files.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"systemd before 245: a oneshot's end is \"Started\"",
         "Type=oneshot\nResult=success\nExecMainStatus=0\nId=fstrim.service\n"
         "Description=Discard unused blocks\n"
         "1700000000.123456 vps systemd[1]: Started Discard unused blocks.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"a failure, then a success",
         "Result=success\nExecMainStatus=0\nId=logrotate.service\nDescription=Rotate log files\n"
         "1699913600.500000 vps systemd[1]: logrotate.service: Failed with result 'exit-code'.\n"
         "1699913600.600000 vps systemd[1]: Failed to start Rotate log files.\n"
         "1700000000.123456 vps systemd[1]: Finished Rotate log files.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"the last run failed: the unit says so",
         "Result=exit-code\nExecMainStatus=1\nId=logrotate.service\nDescription=Rotate log files\n"
         "1700000000.123456 vps systemd[1]: Finished Rotate log files.\n"
         "1700003600.500000 vps systemd[1]: logrotate.service: Failed with result 'exit-code'.\n"
         "1700003600.600000 vps systemd[1]: Failed to start Rotate log files.\n",
         Level::bad, u"не прошёл (exit-code, код 1)"_s, atEnd},
        {"a unit without Description is named by its name",
         "Result=success\nExecMainStatus=0\nId=vps-backup.service\n"
         "Description=vps-backup.service\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"a failure before a reboot: the manager forgot it, the journal did not",
         "Type=oneshot\nResult=success\nExecMainStartTimestampMonotonic=0\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n"
         "1700003600.600000 vps systemd[1]: Failed to start vps-backup.service - Back up the server "
         "to Drive.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"a success before a reboot",
         "Type=oneshot\nResult=success\nExecMainStartTimestampMonotonic=0\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1699913600.500000 vps systemd[1]: vps-backup.service: Failed with result 'timeout'.\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"a failure before a reboot on systemd before 245",
         "Type=oneshot\nResult=success\nExecMainStartTimestampMonotonic=0\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Started Back up the server to Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"a run since boot: the unit's own result holds",
         "Type=oneshot\nResult=success\nExecMainStartTimestamp=Tue 2023-11-14 22:12:10 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\n"
         "ExecMainStatus=0\nId=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1699913600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"a run since boot that started after the journal's failure: its success outweighs it",
         "Type=oneshot\nResult=success\nExecMainStartTimestamp=Tue 2023-11-14 23:15:00 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\n"
         "ExecMainStatus=0\nId=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::ok, u"успешно"_s, atEnd},
        // The main process exits 0 and ExecStartPost= fails: the unit fails with the main
        // process's status 0, and reset-failed then clears the result alone.
        {"a failed ExecStartPost= since boot",
         "Type=oneshot\nResult=exit-code\nExecMainStartTimestamp=Tue 2023-11-14 23:13:15 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        // The manager's line of each step, as `systemctl show -p ExecStartPre -p ExecStartPost`
        // prints it under TZ=UTC: the one that failed is named with its status.
        {"a failed ExecStartPost= since boot, the steps listed",
         "Type=oneshot\nResult=exit-code\nExecMainStartTimestamp=Tue 2023-11-14 23:13:15 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "ExecStartPre={ path=/usr/bin/test ; argv[]=/usr/bin/test -d /srv ; ignore_errors=no ; "
         "start_time=[Tue 2023-11-14 23:13:15 UTC] ; stop_time=[Tue 2023-11-14 23:13:15 UTC] ; "
         "pid=4101 ; code=exited ; status=0 }\n"
         "ExecStartPost={ path=/usr/local/bin/prune ; argv[]=/usr/local/bin/prune --keep 7 ; "
         "ignore_errors=yes ; start_time=[Tue 2023-11-14 23:13:19 UTC] ; "
         "stop_time=[Tue 2023-11-14 23:13:19 UTC] ; pid=4140 ; code=exited ; status=1 }\n"
         "ExecStartPost={ path=/bin/sh ; argv[]=/bin/sh -c rclone check /srv drive: ; exit $? ; "
         "ignore_errors=no ; start_time=[Tue 2023-11-14 23:13:19 UTC] ; "
         "stop_time=[Tue 2023-11-14 23:13:20 UTC] ; pid=4141 ; code=exited ; status=3 }\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code, ExecStartPost, код 3)"_s, atEnd},
        {"a step killed by a signal; the steps after it never ran",
         "Type=oneshot\nResult=signal\nExecMainStartTimestampMonotonic=5231873314\n"
         "ExecMainStatus=0\nId=vps-backup.service\nDescription=Back up the server to Drive\n"
         "ExecStartPre={ path=/usr/local/bin/mount-drive ; argv[]=/usr/local/bin/mount-drive ; "
         "ignore_errors=no ; start_time=[Tue 2023-11-14 23:13:15 UTC] ; "
         "stop_time=[Tue 2023-11-14 23:13:45 UTC] ; pid=4101 ; code=killed ; status=15/TERM }\n"
         "ExecStartPost={ path=/bin/true ; argv[]=/bin/true ; ignore_errors=no ; start_time=[n/a] "
         "; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n",
         Level::bad, u"не прошёл (signal, ExecStartPre, код 15/TERM)"_s, atEnd},
        {"a failed ExecStartPost= since boot, then reset-failed: the failure is newer than the "
         "run's start",
         "Type=oneshot\nResult=success\nExecMainStartTimestamp=Tue 2023-11-14 23:13:15 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"the run's start has whole seconds: a failure within its second is the run's",
         "Type=oneshot\nResult=success\nExecMainStartTimestamp=Tue 2023-11-14 23:13:20 UTC\n"
         "ExecMainStartTimestampMonotonic=5231873314\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"a start the manager wrote in another zone is not known: the journal decides",
         "Type=oneshot\nResult=success\nExecMainStartTimestamp=Wed 2023-11-15 00:15:00 CET\n"
         "ExecMainStartTimestampMonotonic=5231873314\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"a failure since boot, then reset-failed: the result is cleared, the status is not",
         "Type=oneshot\nResult=success\nExecMainStartTimestampMonotonic=5231873314\n"
         "ExecMainStatus=1\nId=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"a step before the main process failed since boot: the unit says so",
         "Type=oneshot\nResult=exit-code\nExecMainStartTimestampMonotonic=0\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup.service: Failed with result 'exit-code'.\n",
         Level::bad, u"не прошёл (exit-code)"_s, atEnd},
        {"\"Started\" of a simple unit is its start, not its end",
         "Type=simple\nResult=success\nExecMainStartTimestampMonotonic=5231873314\n"
         "ExecMainStatus=0\nId=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Started vps-backup.service - Back up the server to "
         "Drive.\n",
         Level::warn, u"нет успешных за 10 дней"_s, std::nullopt},
        {"another unit's failure is not the backup's",
         "Type=oneshot\nResult=success\nExecMainStartTimestampMonotonic=0\nExecMainStatus=0\n"
         "Id=vps-backup.service\nDescription=Back up the server to Drive\n"
         "1700000000.123456 vps systemd[1]: Finished vps-backup.service - Back up the server to "
         "Drive.\n"
         "1700003600.500000 vps systemd[1]: vps-backup-prune.service: Failed with result "
         "'exit-code'.\n",
         Level::ok, u"успешно"_s, atEnd},
        {"another unit's end or the service's own words are not its end",
         "Result=success\nExecMainStatus=0\nId=logrotate.service\nDescription=Rotate log files\n"
         "1700000000.123456 vps systemd[1]: Finished Rotate log files again.\n"
         "1700000000.123456 vps systemd[1]: Started logrotate.service.d.\n"
         "1700000000.123456 vps logrotate[812]: Finished Rotate log files.\n",
         Level::warn, u"нет успешных за 10 дней"_s, std::nullopt},
    };
    // In the rows that list steps, the detail names the step that made the unit fail. The prune
    // step exited 1 but has ignore_errors=yes, so it is passed over and the sh step's status 3 is
    // shown. That step's argv contains " ; exit $? ; ", so the separator can occur inside a field
    // and must not hide the fields after it. A step with pid=0 did not run and is not named.
    for (const auto& c : cases) {
        // The end line may name the unit by Id, by Description, or as "Id - Description". A name
        // that merely begins the same way, as in "Rotate log files again" or
        // "logrotate.service.d", does not match. "Started" counts as an end for Type=oneshot, not
        // for Type=simple.
        const BackupStatus s = Backups::vps(QString::fromUtf8(c.section), now);
        EXPECT_EQ(s.level, c.level) << c.host;
        EXPECT_EQ(s.detail, c.detail) << c.host;
        EXPECT_EQ(s.last, c.last) << c.host;
    }
}

TEST(Backups, TmutilDateIsTheStampOfTheLastPathPiece)
{
    // The stamp carries no zone; it is expected as local time, down to the second.
    const QDateTime stamp = local(2024, 3, 9, 18, 5, 42);
    const struct {
        const char* output;
        std::optional<QDateTime> want;
    } cases[] = {
        {"/Volumes/TM/Backups.backupdb/Mac/2024-03-09-180542.backup\n", stamp},
        {"/Volumes/TM/Backups.backupdb/Mac/2024-03-09-180542/\n", std::nullopt},
        {"2024-03-09-180542", stamp},
        {"2024-03-09-180542\n", stamp},
        {"", std::nullopt},
        {"///", std::nullopt},
        {"/Volumes/TM/latest\n", std::nullopt},
        {"Unable to locate machine directory for host.\n", std::nullopt},
        {"/x/2024-13-09-180542", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Backups::tmutilDate(QString::fromUtf8(c.output)), c.want) << c.output;
}

// An unknown last copy is reported as ok with "нет доступа", and an old one warns at worst. The
// limit is seven days: 604800 seconds is still ok, 604801 warns.
TEST(Backups, TimeMachineIsNeverBad)
{
    const QDateTime last = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const BackupStatus none = Backups::timeMachine(std::nullopt, last);
    // Comparing the whole struct checks the five fields at once, in the order key, name, last,
    // level, detail. A reordered or added field changes what these initialisers mean.
    EXPECT_EQ(none, (BackupStatus{u"backup.tm"_s, u"Time Machine"_s, std::nullopt, Level::ok,
                                  u"нет доступа"_s}));
    EXPECT_EQ(Backups::timeMachine(last, last.addSecs(604800)).level, Level::ok);
    const BackupStatus old = Backups::timeMachine(last, last.addSecs(604801));
    EXPECT_EQ(old, (BackupStatus{u"backup.tm"_s, u"Time Machine"_s, last, Level::warn,
                                 u"последняя копия"_s}));
}

// The limit is in bytes, not characters, so the cut can land inside a UTF-8 sequence.
TEST(Backups, TailReadsOnlyTheEndAndRepairsACutCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"vault.log"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "ж" is two bytes; cutting one byte into it leaves a broken first character.
    f.write(QByteArray(100, 'a') + u"ж"_s.toUtf8() + "tail");
    // Closing writes out QFile's buffer. tail() is given the path, not this object, and could
    // otherwise find the file short.
    f.close();
    // The file has 106 bytes: 100 + 2 + 4. The last five begin at the second byte of "ж", which
    // decodes to U+FFFD; the last six take the letter whole.
    EXPECT_EQ(Backups::tail(path, 5), u"\uFFFDtail"_s);
    EXPECT_EQ(Backups::tail(path, 6), u"жtail"_s);
    // A limit above the file's size returns everything. The count is 105, not 106, because "ж" is
    // one character in the QString.
    EXPECT_EQ(Backups::tail(path, 1000).size(), 105);
    // A missing file reads as empty text, not as an error. QString's == treats null and empty
    // alike, so this does not tell which of the two comes back.
    EXPECT_EQ(Backups::tail(dir.filePath(u"missing.log"_s), 10), QString());
}

TEST(Backups, FormatShowsDayMonthAndTimeOfTheLocale)
{
    // A default-constructed QLocale is the current default; it is kept here so that the last line
    // can restore it.
    const QLocale previous;
    // The 59 seconds show that they are dropped, not rounded: 14:03:59 is shown as 14:03.
    const QDateTime t = local(2023, 12, 5, 14, 3, 59);
    // Day comes before month in all three rows, the American one included. The locale supplies the
    // month's name and the choice of a 12- or 24-hour clock.
    const struct {
        QLocale locale;
        QString want;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), u"5 дек. 14:03"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"5 Dec 2:03 PM"_s},
        // The locale of a bare environment (LANG=C): its short clock alone has seconds.
        {QLocale::c(), u"5 Dec 14:03"_s},
    };
    for (const auto& c : cases) {
        // format() takes no locale argument, so the default has to be changed before the call.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(Backups::format(t), c.want) << c.locale.name().toStdString();
    }
    // The loop uses EXPECT, not ASSERT, so a mismatch does not return early and this line still
    // runs. Otherwise later tests in the process would inherit the C locale.
    QLocale::setDefault(previous);
}

namespace {

// An executable shell script in `dir` that prints `output` and exits with `status`, leaving
// its arguments in NAME.args.
QString stub(const QTemporaryDir& dir, const QString& name, const QByteArray& output,
             int status = 0)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // An empty path tells the caller that no script was made. The tests do not check for it, so
    // this would show up as a failed expectation further on.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // `output` is pasted between single quotes, so it must not contain one itself. Percent signs,
    // backslashes and newlines pass through unchanged, and no newline is added at the end. The
    // arguments go one per line to a file beside the script, because $0 is the script's own path;
    // each run overwrites the last.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '%s' '" + output + "'\nexit " +
            QByteArray::number(status) + "\n");
    // The script must be complete and no longer open for writing before it is run: Linux refuses
    // to execute a file that someone still holds open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The .args file exists once the script has run, so "(not run)" is how a test proves that the
// program was not started.
QByteArray argumentsOf(const QString& stubPath)
{
    QFile f(stubPath + u".args"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not run)");
}

} // namespace

// The order of the properties does not matter, as the first row shows. ExecMainCode says how to
// read the status: 1 is a normal exit and the status is the code, 2 and 3 are an end by signal and
// the status is negated (9 becomes -9), and 0 means there is no finished run, so the accompanying
// status 0 is not taken for a success.
TEST(Backups, AgentStateComesFromTheServiceManager)
{
    const struct {
        const char* show;
        // Two different kinds of "nothing": an empty outer value means the unit is not loaded, an
        // empty inner one means it is loaded but has no usable exit code. Not-found, masked and
        // empty output give the first; a status of "(none)" or a missing one gives the second.
        std::optional<std::optional<qint64>> want; // outer: loaded
    } cases[] = {
        {"ExecMainCode=1\nExecMainStatus=78\nLoadState=loaded\n", std::optional<qint64>(78)},
        {"LoadState=loaded\nExecMainCode=1\nExecMainStatus=0\n", std::optional<qint64>(0)},
        {"LoadState=loaded\nExecMainCode=0\nExecMainStatus=0\n", std::optional<qint64>()},
        {"LoadState=loaded\nExecMainCode=2\nExecMainStatus=9\n", std::optional<qint64>(-9)},
        // The lowest value has no negative: clamped, never negated past the range.
        {"LoadState=loaded\nExecMainCode=2\nExecMainStatus=-9223372036854775808\n",
         std::optional<qint64>(std::numeric_limits<qint64>::max())},
        {"LoadState=loaded\nExecMainCode=3\nExecMainStatus=-9223372036854775807\n",
         std::optional<qint64>(std::numeric_limits<qint64>::max())},
        {"LoadState=loaded\nExecMainCode=1\nExecMainStatus=(none)\n", std::optional<qint64>()},
        {"LoadState=loaded\n", std::optional<qint64>()},
        {"LoadState=not-found\nExecMainCode=0\nExecMainStatus=0\n", std::nullopt},
        {"LoadState=masked\nExecMainCode=1\nExecMainStatus=1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = UserAgent::readShow(QString::fromUtf8(c.show));
        // ASSERT stops the test on a mismatch, so where `got` has a value below, `c.want` has one
        // too and may be dereferenced.
        ASSERT_EQ(bool(got), bool(c.want)) << c.show;
        if (got) {
            EXPECT_EQ(got->lastExitCode, *c.want) << c.show;
        }
    }
}

// Covers the whole path from log file and service manager to one status. The log is the same good
// one in all cases but the last, so the differences come from the manager's answer.
TEST(Backups, ReadVaultAsksTheManagerOnlyWithASafeLabel)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"vault.log"_s);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line to find sits at the very end, behind 20000 bytes of filler that holds no stamp.
    f.write(QByteArray(20000, '#') + '\n' + successLine.toUtf8());
    f.close();
    // One hour after the success, so age cannot be the cause of a bad level below.
    const QDateTime soon = successAt.addSecs(3600);

    const QString failed =
        stub(dir, u"failed"_s, "LoadState=loaded\nExecMainCode=1\nExecMainStatus=78\n");
    const BackupStatus s = Backups::readVault({log, u"com.example.vault"_s}, soon, failed);
    EXPECT_EQ(s, (BackupStatus{u"backup.vault"_s, u"Vault на Mac"_s, successAt, Level::bad,
                               u"код выхода 78"_s}));
    // The exact command line matters: the script would print the same for any arguments. The "--"
    // ends the options, so the label after it is taken as a unit name.
    EXPECT_EQ(argumentsOf(failed),
              "--user\nshow\n--property=LoadState,ExecMainCode,ExecMainStatus\n--\n"
              "com.example.vault\n");

    // Loaded but without a finished run, so there is no exit code to object to and the log's
    // success decides.
    const QString fine = stub(dir, u"fine"_s, "LoadState=loaded\nExecMainCode=0\n");
    EXPECT_EQ(Backups::readVault({log, u"vault"_s}, soon, fine).detail, u"проверен"_s);

    // The time of the last success still comes from the log when the agent is not loaded; the
    // level and text come from the manager.
    const BackupStatus notLoaded{u"backup.vault"_s, u"Vault на Mac"_s, successAt, Level::bad,
                                 u"LaunchAgent не загружен"_s};
    const QString unknown = stub(dir, u"unknown"_s, "LoadState=not-found\n");
    EXPECT_EQ(Backups::readVault({log, u"vault"_s}, soon, unknown), notLoaded);
    // This script prints "loaded" but exits with 1: a failed call counts as not loaded whatever it
    // printed. The next check expects the same of a program that does not exist.
    const QString broken = stub(dir, u"broken"_s, "LoadState=loaded\n", 1);
    EXPECT_EQ(Backups::readVault({log, u"vault"_s}, soon, broken), notLoaded);
    EXPECT_EQ(Backups::readVault({log, u"vault"_s}, soon, dir.filePath(u"absent"_s)), notLoaded);

    // Answers "loaded", so if it were run the status would be "проверен" and not `notLoaded`. The
    // result and the absent .args file thus both show that the label was refused first.
    const QString trap = stub(dir, u"trap"_s, "LoadState=loaded\n");
    // One label with spaces and a semicolon, one that begins like an option, and an empty one.
    for (const QString& label : {u"vault; rm -rf ~"_s, u"-vault"_s, QString()})
        EXPECT_EQ(Backups::readVault({log, label}, soon, trap), notLoaded) << label.toStdString();
    EXPECT_EQ(argumentsOf(trap), "(not run)");

    // With no log there is no last success, yet the text is still about the agent: an agent that
    // is not loaded outranks "нет успешных в логе".
    const BackupStatus noLog =
        Backups::readVault({dir.filePath(u"none.log"_s), u"vault"_s}, soon, unknown);
    EXPECT_EQ(noLog.last, std::nullopt);
    EXPECT_EQ(noLog.detail, u"LaunchAgent не загружен"_s);
}

// The last copy is taken from what the given program prints, and counts only if that program
// succeeds.
TEST(Backups, ReadTimeMachineFallsBackToTmutil)
{
    QTemporaryDir dir;
    // About 18 hours after the stamp in the script's output, well inside the seven days that count
    // as ok.
    const QDateTime now = local(2024, 3, 10, 12, 0);
    const QString tmutil =
        stub(dir, u"tmutil"_s, "/Volumes/TM/Backups.backupdb/Mac/2024-03-09-180542.backup\n");
    EXPECT_EQ(Backups::readTimeMachine(now, tmutil),
              (BackupStatus{u"backup.tm"_s, u"Time Machine"_s, local(2024, 3, 9, 18, 5, 42),
                            Level::ok, u"последняя копия"_s}));
    EXPECT_EQ(argumentsOf(tmutil), "latestbackup\n");

    // The output holds a valid stamp, so the exit status of 1 is the one reason for the result to
    // be "нет доступа".
    const QString failing = stub(dir, u"failing"_s, "/x/2024-03-09-180542\n", 1);
    EXPECT_EQ(Backups::readTimeMachine(now, failing).detail, u"нет доступа"_s);
    // The program's own path: Linux has no tmutil, so the fallback text applies.
    if (!QFile::exists(u"/usr/bin/tmutil"_s)) {
        EXPECT_EQ(Backups::readTimeMachine(now),
                  (BackupStatus{u"backup.tm"_s, u"Time Machine"_s, std::nullopt, Level::ok,
                                u"нет доступа"_s}));
    }
}

TEST(Backups, VaultLogTailOfARegularFileOnly)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"vault.log"_s);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("старое\n[2026-03-05 10:00:00] ok\n");
    f.close();
    // The second line is 25 bytes with its newline, so the cut falls exactly on its start and
    // nothing is lost or broken. The full file is 38 bytes, as the six Cyrillic letters take two
    // each.
    EXPECT_EQ(Backups::tail(log, 25), u"[2026-03-05 10:00:00] ok\n"_s);
    EXPECT_EQ(Backups::tail(log, 1000), u"старое\n[2026-03-05 10:00:00] ok\n"_s);
    // A FIFO in place of the log would block the read for ever.
    makeFifo(dir.filePath(u"fifo.log"_s));
    // Gives the same empty text as a missing log, so callers need no separate case for a path that
    // is not a regular file.
    EXPECT_EQ(Backups::tail(dir.filePath(u"fifo.log"_s), 1000), QString());
}
