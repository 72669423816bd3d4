/*
 * Tests reading a remote server over SSH, first in parts and then as a whole. One remote command
 * prints a JSON snapshot followed by marked sections; the early tests cover splitting that text,
 * counting failed logins, finding addresses and decoding the snapshot. The middle tests fix the
 * exact SSH arguments and command text and show that refused settings start nothing. The last runs
 * everything against a local SSH server and checks that a bad snapshot and a failed connection
 * give different errors.
 */
#include "collectors/RemoteCollector.h"

#include "Print.h"
#include "support/TestSshd.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array, which then fails to decode as a snapshot.
QByteArray fixture(const QString& name)
{
    QFile f(fixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The listed "travel" matches a router id in the last test, where it decides how an offline router
// is judged.
AppConfig::VPS vpsSettings(const QString& ssh, const QString& key, const QString& snapshot)
{
    return {u"Главный"_s, ssh, key, snapshot, QStringList{u"travel"_s}};
}

// The fixture snapshot with one key path replaced (or removed when `value` is undefined).
QByteArray snapshotWith(const QStringList& path, const QJsonValue& value)
{
    // The path needs at least one key. An object missing along the way is created, because
    // toObject gives an empty one for an absent value.
    QJsonObject root = QJsonDocument::fromJson(fixture(u"vps/snapshot.json"_s)).object();
    // A std::function, so that the lambda can call itself by name.
    const std::function<void(QJsonObject&, qsizetype)> edit = [&](QJsonObject& o, qsizetype i) {
        if (i + 1 == path.size()) {
            if (value.isUndefined())
                o.remove(path[i]);
            else
                o.insert(path[i], value);
            return;
        }
        // This is a copy, so the changed object has to be inserted again on the way back up. For
        // metrics, disk, used_bytes the new disk goes into metrics and then metrics into the root.
        QJsonObject inner = o.value(path[i]).toObject();
        edit(inner, i + 1);
        o.insert(path[i], inner);
    };
    edit(root, 0);
    return QJsonDocument(root).toJson();
}

} // namespace

TEST(RemoteCollector, SectionsSplitAtMarkersAndKeepEmptyLines)
{
    // The text before the first marker is stored under the empty key, which is present even when
    // nothing stands there. The line break just before a marker belongs to neither section: "{}",
    // an empty line and a marker leave "{}\n". A marker must start its line with "#QEL-", and the
    // whole line becomes the key, so " #QEL-SSH" and "#QEL" are ordinary text.
    const struct {
        QString text;
        QMap<QString, QString> want;
    } cases[] = {
        {u"{}\n"_s, {{u""_s, u"{}\n"_s}}},
        {u"a\n\nb"_s, {{u""_s, u"a\n\nb"_s}}},
        {u"#QEL-SSH\nx\n"_s, {{u""_s, u""_s}, {u"#QEL-SSH"_s, u"x\n"_s}}},
        {u"{}\n\n#QEL-F2B\n\nbanned\n\n#QEL-BACKUP x\nResult=success"_s,
         {{u""_s, u"{}\n"_s},
          {u"#QEL-F2B"_s, u"\nbanned\n"_s},
          {u"#QEL-BACKUP x"_s, u"Result=success"_s}}},
        // A repeated marker replaces the earlier section.
        {u"s\n#QEL-SSH\none\n#QEL-F2B\n#QEL-SSH\ntwo"_s,
         {{u""_s, u"s"_s}, {u"#QEL-SSH"_s, u"two"_s}, {u"#QEL-F2B"_s, u""_s}}},
        {u" #QEL-SSH\n#QEL"_s, {{u""_s, u" #QEL-SSH\n#QEL"_s}}},
        {QString(), {{u""_s, u""_s}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCollector::sections(c.text), c.want) << c.text.toStdString();
}

TEST(RemoteCollector, FailedLoginsCountConnectionsNotLines)
{
    // Three lines with different times but the same process number, 812, so they make one
    // connection.
    const QString invalid =
        u"1700000000.1 vps sshd[812]: Invalid user admin from 203.0.113.9 port 4022\n"
        "1700000001.1 vps sshd[812]: Failed password for invalid user admin from 203.0.113.9 port "
        "4022 ssh2\n"
        "1700000002.1 vps sshd[812]: Connection closed by authenticating user admin 203.0.113.9 port 4022 [preauth]\n"_s;
    // An accepted login on the same connection cancels its failures, whether it comes before or
    // after them in the log.
    const QString accepted =
        u"1700000003.1 vps sshd[812]: Accepted publickey for admin from 203.0.113.9 port 4022 ssh2\n"_s;
    const QString own =
        u"1700000004.1 vps sshd[900]: Failed password for root from 10.8.0.2 port 1 ssh2\n"_s;
    // "Failed password" counts only at the start of the message, so "x Failed password" gives 0,
    // while "invalid user" and "authenticating user" also count further in. Three such lines
    // without a bracket are three different connections and give 3.
    const struct {
        QString section;
        QSet<QString> ignoring;
        qint64 want;
    } cases[] = {
        {invalid, {}, 1},
        {invalid + accepted, {}, 0},
        {accepted + invalid, {}, 0},
        {invalid + own, {}, 2},
        {invalid + own, {u"10.8.0.2"_s}, 1},
        // The own address takes the whole connection out, even its other lines.
        {invalid + u"1 vps sshd[812]: Failed password from 10.8.0.2\n"_s, {u"10.8.0.2"_s}, 0},
        {u"1 vps sshd[5]: Failed password for root from 192.0.2.1 port 1\n"
         "1 vps sshd[6]: Failed password for root from 192.0.2.1 port 2\n"_s,
         {},
         2},
        // Without "]: " the whole line is both the connection and the message.
        {u"Failed password for root from 192.0.2.1\n"_s, {}, 1},
        {u"x Failed password for root from 192.0.2.1\n"_s, {}, 0},
        {u"x invalid user from 192.0.2.1\nx authenticating user\nmaximum authentication attempts\n"_s,
         {},
         3},
        {u"x sshd[1]: Failed password\nx sshd[1]: Failed password\n"_s, {}, 1},
        {u"no bracket]: Failed password\n"_s, {}, 1},
        {u"1 vps sshd[7]: Disconnected from 192.0.2.1\n\n"_s, {}, 0},
        {QString(), {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCollector::sshAttempts(c.section, c.ignoring), c.want)
            << c.section.toStdString();
}

TEST(RemoteCollector, FirstIPv4IsADottedQuadOfShortDigitRuns)
{
    const struct {
        const char* text;
        std::optional<QString> want;
    } cases[] = {
        {"from 203.0.113.9 port 22", u"203.0.113.9"_s},
        {"999.1.1.1 first", u"999.1.1.1"_s},
        {"x .1.2.3.4. y", u".1.2.3.4."_s},
        {"1..2.3.4", u"1..2.3.4"_s},
        {"203.0.113.9: 10.0.0.1", u"10.0.0.1"_s},
        {"1.2.3.4, 1.2.3", std::nullopt},
        {"1.2.3.4444 1.2.3.4.5", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCollector::firstIPv4(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(RemoteCollector, BannedReadsTheCurrentlyBannedFigure)
{
    // The first matching line decides, so 7 wins over the later 9. Whitespace around the number is
    // dropped and a sign is accepted, but anything else after it makes the figure absent. A line
    // without a number does not borrow the 5 from the line below.
    const struct {
        const char* section;
        std::optional<qint64> want;
    } cases[] = {
        {"Status for the jail: sshd\n   |- Currently banned:\t3\n   `- Banned IP list:\n", 3},
        {"Currently banned: +7  \nCurrently banned: 9", 7},
        {"Currently banned:\t-2", -2},
        {"Currently banned:   \n5", std::nullopt},
        {"Currently banned: 3 hosts", std::nullopt},
        {"Currently failed:\t1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCollector::banned(QString::fromUtf8(c.section)), c.want) << c.section;
}

TEST(RemoteCollector, SnapshotBecomesAReading)
{
    const auto snapshot = RemoteCollector::Snapshot::fromJson(fixture(u"vps/snapshot.json"_s));
    // The message is built only when the check fails, so error() is not called on a decoded
    // snapshot.
    ASSERT_TRUE(snapshot) << snapshot.error().toStdString();
    const VPSInfo info = RemoteCollector::vpsInfo(
        *snapshot, vpsSettings(u"root@203.0.113.1"_s, u"~/.ssh/id"_s, u"/srv/s.json"_s));
    EXPECT_EQ(info.name, u"Главный"_s);
    EXPECT_EQ(info.ip, u"203.0.113.1"_s);
    // The time keeps its fraction of a second: the last three digits are 500 milliseconds.
    EXPECT_EQ(info.generatedAt, QDateTime::fromMSecsSinceEpoch(1765800000500, Qt::UTC));
    EXPECT_EQ(info.cpuPercent, 12.5);
    EXPECT_EQ(info.cpuCount, 4);
    EXPECT_EQ(info.ramTotal, 8000000000u);
    EXPECT_EQ(info.ramUsed, 3000000000u);
    EXPECT_EQ(info.swapTotal, 1000000000u);
    EXPECT_EQ(info.swapUsed, 0u);
    EXPECT_EQ(info.diskTotal, 100000000000u);
    EXPECT_EQ(info.diskUsed, 40000000000u);
    EXPECT_EQ(info.uptime, 86400.25);
    EXPECT_EQ(info.services, (QList<ServiceState>{{u"nginx"_s, true, u"running"_s, 0},
                                                  {u"x-ui"_s, false, u"failed"_s, 3},
                                                  {u"odd"_s, false, u"?"_s, 0}}));
    EXPECT_EQ(info.certificates,
              (QMap<QString, QDateTime>{
                  {u"example.org"_s, QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC)}}));
    EXPECT_EQ(info.sshFailedLastHour, 2);
    // Bans, backup and routers stay empty when only the snapshot is converted; the full reading in
    // the last test has all three.
    EXPECT_FALSE(info.sshBanned);
    EXPECT_FALSE(info.backup);
    EXPECT_TRUE(info.routers.isEmpty());

    // The address is what follows the last "@", or the whole target when there is none. "@@"
    // therefore leaves an empty text.
    const struct {
        const char* ssh;
        const char* ip;
    } targets[] = {{"203.0.113.1", "203.0.113.1"}, {"a@b@host", "host"}, {"@@", ""}};
    for (const auto& t : targets)
        EXPECT_EQ(
            RemoteCollector::vpsInfo(*snapshot, vpsSettings(QString::fromUtf8(t.ssh), {}, {})).ip,
            QString::fromUtf8(t.ip));
}

TEST(RemoteCollector, SnapshotDecodingIsStrict)
{
    // Each case changes one place in the good snapshot, and the error names it as a dotted path
    // with list positions in brackets. Unsigned 64-bit values end near 1.845e19, so 1.8e19 still
    // fits and 1.9e19 fails. The logs may be missing or null, but a log entry that is present must
    // have the right types. An empty service list is accepted, a missing one is not.
    const struct {
        QStringList path;
        QJsonValue value;
        const char* failed; // nullptr: decodes
    } cases[] = {
        {{u"generated_at"_s}, QJsonValue::Undefined, "generated_at"},
        {{u"generated_at"_s}, QJsonValue::Null, "generated_at"},
        {{u"generated_at"_s}, u"1765800000"_s, "generated_at"},
        {{u"metrics"_s, u"cpu_count"_s}, 4.5, "metrics.cpu_count"},
        {{u"metrics"_s, u"ram_total_bytes"_s}, -1, "metrics.ram_total_bytes"},
        {{u"metrics"_s, u"ram_total_bytes"_s}, 1.5, "metrics.ram_total_bytes"},
        {{u"metrics"_s, u"ram_total_bytes"_s}, 1.8e19, nullptr},
        {{u"metrics"_s, u"ram_total_bytes"_s}, 1.9e19, "metrics.ram_total_bytes"},
        {{u"metrics"_s, u"disk"_s, u"used_bytes"_s},
         QJsonValue::Undefined,
         "metrics.disk.used_bytes"},
        {{u"services"_s}, QJsonValue::Undefined, "services"},
        {{u"services"_s},
         QJsonArray{QJsonObject{{u"unit"_s, u"a"_s}, {u"NRestarts"_s, u"3"_s}}},
         "services[0].NRestarts"},
        {{u"services"_s},
         QJsonArray{QJsonObject{{u"ActiveState"_s, u"active"_s}}},
         "services[0].unit"},
        {{u"services"_s}, QJsonArray{}, nullptr},
        {{u"sites"_s}, QJsonArray{QJsonObject{{u"host"_s, 5}}}, "sites[0].host"},
        {{u"logs"_s}, QJsonValue::Undefined, nullptr},
        {{u"logs"_s}, QJsonValue::Null, nullptr},
        {{u"logs"_s}, QJsonArray{QJsonObject{{u"category"_s, 1}}}, "logs[0].category"},
    };
    for (const auto& c : cases) {
        const auto got = RemoteCollector::Snapshot::fromJson(snapshotWith(c.path, c.value));
        if (c.failed) {
            ASSERT_FALSE(got) << c.failed;
            EXPECT_EQ(got.error(), QString::fromUtf8(c.failed));
        } else {
            EXPECT_TRUE(got) << got.error().toStdString();
        }
    }
    // Valid JSON, but a list where an object is needed.
    EXPECT_FALSE(RemoteCollector::Snapshot::fromJson("[]"));
    EXPECT_FALSE(RemoteCollector::Snapshot::fromJson(""));
    EXPECT_FALSE(RemoteCollector::Snapshot::fromJson("cat: /srv/s.json: No such file\n"));
}

TEST(RemoteCollector, SshArgumentsAreExactAndTheCommandIsOneArgument)
{
    // Gives the test a home folder of its own, so the expanded key path below can be predicted.
    TempHome home;
    const AppConfig::VPS vps =
        vpsSettings(u"root@203.0.113.1"_s, u"~/.ssh/id_vps"_s, u"~/snapshot.json"_s);
    const QString command = RemoteCollector::snapshotCommand(vps);
    // The "~" of the key is expanded here, because the local ssh reads that file. The one in the
    // snapshot path stays as written, since the remote shell has to expand it to the remote home.
    // BatchMode keeps ssh from stopping at a password prompt that nobody would answer.
    EXPECT_EQ(RemoteCollector::sshArguments(vps.key, vps.ssh, command),
              (QStringList{u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=8"_s, u"-o"_s,
                           u"StrictHostKeyChecking=accept-new"_s, u"-i"_s,
                           home.path() + u"/.ssh/id_vps"_s, u"root@203.0.113.1"_s, command}));
    // The bare echo after cat puts the first marker on a line of its own even if the snapshot
    // lacks a final line break. The commands are joined by semicolons, so one that fails does not
    // stop the next, and the closing "true" makes the exit status zero whatever happened before.
    // The markers must stay in step with what sections() recognises. "nvalid user" matches either
    // case of the first letter, and TZ=UTC makes the backup times independent of the server's
    // zone.
    const char* want =
        R"cmd(cat ~/snapshot.json; echo; echo '#QEL-SSH'; )cmd"
        R"cmd(journalctl -u ssh -u sshd --since '-1 hour' --no-pager -o short-unix 2>/dev/null | )cmd"
        R"cmd(grep -E 'nvalid user|Failed |authenticating user|maximum authentication|Accepted '; )cmd"
        R"cmd(echo '#QEL-F2B'; fail2ban-client status sshd 2>/dev/null; )cmd"
        R"cmd(echo '#QEL-BACKUP'; env TZ=UTC systemctl show vps-backup.service -p Result )cmd"
        R"cmd(-p ExecMainStatus -p ExecMainStartTimestamp -p ExecMainStartTimestampMonotonic )cmd"
        R"cmd(-p Type -p Id -p Description -p ExecStartPre -p ExecStartPost --no-pager; )cmd"
        R"cmd(journalctl -u vps-backup.service --since '-10 days' --no-pager -o short-unix | )cmd"
        R"cmd(grep -E ' systemd\[[0-9]+\]: ((Finished|Started) |[^ ]+: Failed with result )' | )cmd"
        R"cmd(tail -3; )cmd"
        R"cmd(echo '#QEL-ROUTERS'; curl -s -m 4 http://127.0.0.1:8090/api/routers | )cmd"
        R"cmd(python3 -c 'import json,sys; K=("id","person","location","model","status",)cmd"
        R"cmd("statusText","lastSeen","_last_heartbeat_ts","agentVersion","serverName","ping"); )cmd"
        R"cmd(print(json.dumps([{k:r.get(k) for k in K} for r in )cmd"
        R"cmd(json.load(sys.stdin).get("routers",[])]))' 2>/dev/null; true)cmd";
    EXPECT_EQ(command, QString::fromUtf8(want));
}

TEST(RemoteCollector, RefusedSettingsStartNoProcess)
{
    TempHome home;
    // Would leave a trace if anything ran it.
    const QString trap = home.write(u"ssh"_s, "#!/bin/sh\ntouch \"$0.ran\"\n");
    // Without the execute permission the script could not run at all, and its missing trace would
    // prove nothing.
    QFile(trap).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each entry spoils one setting: a target that ssh would read as an option, a semicolon, a
    // space in the key path, shell syntax in the snapshot path, an empty target. The other two
    // settings keep an acceptable form, so the refusal comes from the spoiled one.
    const AppConfig::VPS cases[] = {
        vpsSettings(u"-oProxyCommand=x"_s, u"~/.ssh/id"_s, u"/srv/s.json"_s),
        vpsSettings(u"root@host;reboot"_s, u"~/.ssh/id"_s, u"/srv/s.json"_s),
        vpsSettings(u"root@host"_s, u"~/.ssh/my key"_s, u"/srv/s.json"_s),
        vpsSettings(u"root@host"_s, u"~/.ssh/id"_s, u"/srv/s.json; rm -rf /"_s),
        vpsSettings(u"root@host"_s, u"~/.ssh/id"_s, u"$(reboot)"_s),
        vpsSettings(QString(), u"~/.ssh/id"_s, u"/srv/s.json"_s),
    };
    for (const auto& vps : cases) {
        const auto got = RemoteCollector::vps(vps, {}, trap);
        ASSERT_FALSE(got) << vps.ssh.toStdString();
        // Refused settings share the error of a server that does not answer; no separate error
        // tells them apart.
        EXPECT_EQ(got.error(), RemoteCollector::VPSError::ssh);
    }
    // Checked once after the loop, since a run by any of the cases would have left the file.
    EXPECT_FALSE(QFile::exists(trap + u".ran"_s));
    EXPECT_EQ(RemoteCollector::text(RemoteCollector::VPSError::ssh), u"SSH не ответил"_s);
    EXPECT_EQ(RemoteCollector::text(RemoteCollector::VPSError::format),
              u"не удалось прочитать снимок"_s);
}

TEST(RemoteCollector, ReadsARealServerOverSsh)
{
    TestSshd sshd;
    // A machine that cannot offer an SSH server skips the test, while a server that should have
    // started and did not fails it.
    if (!sshd.unavailable().isEmpty())
        GTEST_SKIP() << sshd.unavailable().toStdString();
    ASSERT_TRUE(sshd.failure().isEmpty()) << sshd.failure().toStdString();
    const QString snapshot = sshd.path(u"snapshot.json"_s);
    ASSERT_TRUE(QFile::copy(fixturePath(u"vps/snapshot.json"_s), snapshot));
    // The router service on the VPS answers on its fixed local port.
    const QByteArray routers =
        R"j({"routers":[{"id":"r1","person":"Аня","status":"online","lastSeen":"сейчас",
        "serverName":"NL (Amsterdam)","ping":40,"secret":"x"},
        {"id":"r2","location":"Дача","status":"offline"},{"id":"travel","status":"offline"}]})j";
    // The port is written into the remote command, so it cannot be chosen freely, and the test
    // fails when something else holds it. The reply also carries a "secret" key, which is not
    // among the names the remote command copies.
    TestHttp service(8090, routers);
    ASSERT_TRUE(service.listening()) << "port 8090 is taken";

    // Taken before the call, so that the time of the reading can be checked against it at the end.
    const QDateTime before = QDateTime::currentDateTime();
    const auto got = RemoteCollector::vps(vpsSettings(u"root@127.0.0.1"_s, sshd.key(), snapshot),
                                          {u"10.8.0.2"_s}, sshd.ssh());
    ASSERT_TRUE(got) << RemoteCollector::text(got.error()).toStdString();
    EXPECT_EQ(got->ip, u"127.0.0.1"_s);
    EXPECT_EQ(got->services.size(), 3);
    EXPECT_EQ(got->sshFailedLastHour, 2);
    EXPECT_EQ(got->sshBanned, 3);
    ASSERT_TRUE(got->backup);
    EXPECT_EQ(got->backup->level, Level::ok);
    EXPECT_EQ(got->backup->detail, u"успешно"_s);
    ASSERT_TRUE(got->backup->last);
    // The last backup lies two hours before the reading, which is 7200 seconds; the margin of 60
    // absorbs the time the test itself takes.
    EXPECT_NEAR(double(got->backup->last->secsTo(got->fetchedAt)), 7200, 60);
    ASSERT_EQ(got->routers.size(), 3);
    EXPECT_EQ(got->routers[0].title, u"Аня"_s);
    EXPECT_TRUE(got->routers[0].online);
    // The short name is the part in parentheses: "NL (Amsterdam)" gives "Amsterdam".
    EXPECT_EQ(got->routers[0].vpnShort(), u"Amsterdam"_s);
    EXPECT_EQ(got->routers[0].ping, 40);
    // Both remaining routers are offline. This one is not in the configured list and counts as
    // bad; "travel" is listed and counts as unplugged.
    EXPECT_EQ(got->routers[1].level(), Level::bad);
    EXPECT_TRUE(got->routers[2].unplugged());
    EXPECT_GE(got->fetchedAt, before);

    // A missing snapshot file still runs to the end on the server, so it is a format error.
    const auto missing = RemoteCollector::vps(
        vpsSettings(u"root@127.0.0.1"_s, sshd.key(), sshd.path(u"none.json"_s)), {}, sshd.ssh());
    ASSERT_FALSE(missing);
    // The SSH call itself succeeded, because the remote command ends in "true"; what failed was
    // decoding an empty snapshot section.
    EXPECT_EQ(missing.error(), RemoteCollector::VPSError::format);

    // Comes last because the readings above need the server. The settings are those of the
    // successful call, so the different outcome comes from the stopped server.
    sshd.stop();
    const auto stopped = RemoteCollector::vps(
        vpsSettings(u"root@127.0.0.1"_s, sshd.key(), snapshot), {}, sshd.ssh());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), RemoteCollector::VPSError::ssh);
    EXPECT_EQ(RemoteCollector::text(stopped.error()), u"SSH не ответил"_s);
}
