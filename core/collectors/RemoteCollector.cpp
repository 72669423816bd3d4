/*
 * Fetches a server's state with one SSH call and turns the reply into a VPSInfo. vps checks the
 * configured values, runs the command that snapshotCommand builds and cuts the output at its
 * marker lines with sections. The part before the first marker must decode through
 * Snapshot::fromJson, or the whole read fails; vpsInfo then makes the basic result from it. The
 * marked parts are optional, and each one present sets a single field on top of that result.
 */
#include "RemoteCollector.h"

#include "collectors/Epoch.h"
#include "collectors/ProcessRunner.h"
#include "common/Files.h"
#include "common/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace RemoteCollector {

QString text(VPSError error)
{
    switch (error) {
    case VPSError::ssh:
        return u"SSH не ответил"_s;
    case VPSError::format:
        return u"не удалось прочитать снимок"_s;
    }
    return QString();
}

namespace {

// Strict field reader over key paths such as "metrics.disk.used_bytes". The first path that
// fails is remembered and later failures are ignored, so one check at the end tells whether
// the document decoded.
class Strict {
public:
    // Empty as long as everything has decoded. The readers return a default value after a failure,
    // so callers can read on without checking each field.
    QString failed;

    static QString path(const QString& parent, QLatin1StringView key)
    {
        return parent.isEmpty() ? QString(key) : parent + u'.' + key;
    }
    // Together with the key form this builds paths such as "services[2].unit", counted from zero.
    static QString path(const QString& parent, qsizetype index)
    {
        return parent + u'[' + QString::number(index) + u']';
    }
    // Null counts as absent, so a key written out as null is treated like one left out.
    static bool present(const QJsonObject& o, QLatin1StringView key)
    {
        const QJsonValue v = o.value(key);
        return !v.isUndefined() && !v.isNull();
    }

    // The value under `key`; missing or null fails.
    QJsonValue required(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        if (!present(o, key))
            fail(path(parent, key));
        return o.value(key);
    }

    double number(const QJsonValue& v, const QString& where)
    {
        if (!v.isDouble())
            fail(where);
        return v.toDouble();
    }

    qint64 integer(const QJsonValue& v, const QString& where)
    {
        // Two different defaults tell a whole number that fits from anything else.
        const qint64 a = v.toInteger(0), b = v.toInteger(1);
        // For 3.5 the two calls give their defaults 0 and 1, which differ, so the value is
        // refused; for 7 both give 7.
        if (!v.isDouble() || a != b)
            fail(where);
        return a;
    }

    quint64 unsignedInteger(const QJsonValue& v, const QString& where)
    {
        if (v.isDouble()) {
            const qint64 a = v.toInteger(0), b = v.toInteger(1);
            // A negative number also reads the same twice. It is turned away here and again by the
            // lower bound below, and so ends in fail().
            if (a == b && a >= 0)
                return quint64(a);
            // Beyond qint64 the reader keeps a double; whole values below 2^64 still fit.
            const double d = v.toDouble();
            // The upper bound is strict because 2^64 itself does not fit, and converting a double
            // that is out of range is undefined behaviour.
            if (d >= 0x1p63 && d < 0x1p64 && std::trunc(d) == d)
                return quint64(d);
        }
        fail(where);
        return 0;
    }

    QString string(const QJsonValue& v, const QString& where)
    {
        if (!v.isString())
            fail(where);
        return v.toString();
    }

    QJsonObject object(const QJsonValue& v, const QString& where)
    {
        // A wrong type still returns an empty object, so the keys looked up in it fail as well.
        // Since the first path is kept, a "metrics" that is a string is reported as "metrics", not
        // as "metrics.cpu_percent".
        if (!v.isObject())
            fail(where);
        return v.toObject();
    }

    QJsonArray array(const QJsonValue& v, const QString& where)
    {
        if (!v.isArray())
            fail(where);
        return v.toArray();
    }

    // Shorthands for a required key of a given type.
    double number(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        // A missing key fails twice, in required() and again in the type check, but both times
        // with the same path, so the report is unchanged.
        return number(required(o, parent, key), path(parent, key));
    }
    qint64 integer(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        return integer(required(o, parent, key), path(parent, key));
    }
    quint64 unsignedInteger(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        return unsignedInteger(required(o, parent, key), path(parent, key));
    }
    QString string(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        return string(required(o, parent, key), path(parent, key));
    }
    QJsonObject object(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        return object(required(o, parent, key), path(parent, key));
    }
    QJsonArray array(const QJsonObject& o, const QString& parent, QLatin1StringView key)
    {
        return array(required(o, parent, key), path(parent, key));
    }
    // An optional key: missing or null gives nothing, another type fails.
    std::optional<QString> optionalString(const QJsonObject& o, const QString& parent,
                                          QLatin1StringView key)
    {
        if (!present(o, key))
            return std::nullopt;
        return string(o.value(key), path(parent, key));
    }

private:
    void fail(const QString& where)
    {
        // Later failures are often mere consequences of the first, so they must not overwrite it.
        if (failed.isEmpty())
            failed = where;
    }
};

// Failures collect in the caller's reader; a field that did not decode is left at zero here, and
// fromJson must check `failed` before the result is used.
Snapshot::Metrics readMetrics(Strict& s, const QJsonObject& o)
{
    const QString p = u"metrics"_s, d = u"metrics.disk"_s;
    Snapshot::Metrics m;
    m.cpuPercent = s.number(o, p, "cpu_percent"_L1);
    m.cpuCount = s.integer(o, p, "cpu_count"_L1);
    m.ramTotalBytes = s.unsignedInteger(o, p, "ram_total_bytes"_L1);
    m.ramAvailableBytes = s.unsignedInteger(o, p, "ram_available_bytes"_L1);
    m.swapTotalBytes = s.unsignedInteger(o, p, "swap_total_bytes"_L1);
    m.swapFreeBytes = s.unsignedInteger(o, p, "swap_free_bytes"_L1);
    const QJsonObject disk = s.object(o, p, "disk"_L1);
    m.disk.totalBytes = s.unsignedInteger(disk, d, "total_bytes"_L1);
    m.disk.usedBytes = s.unsignedInteger(disk, d, "used_bytes"_L1);
    m.uptimeSeconds = s.number(o, p, "uptime_seconds"_L1);
    return m;
}

} // namespace

// The error is either the fixed text for input that is not a JSON object, or the path of the first
// field that did not decode. Reading runs through to the end even after a failure, and the
// half-filled snapshot is then discarded. One bad field in one service therefore rejects the whole
// document.
std::expected<Snapshot, QString> Snapshot::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(u"не JSON-объект"_s);
    const QJsonObject root = doc.object();

    Strict s;
    Snapshot out;
    out.generatedAt = s.number(root, {}, "generated_at"_L1);
    out.metrics = readMetrics(s, s.object(root, {}, "metrics"_L1));

    const QJsonArray services = s.array(root, {}, "services"_L1);
    for (qsizetype i = 0; i < services.size(); ++i) {
        const QString p = Strict::path(u"services"_s, i);
        const QJsonObject o = s.object(services[i], p);
        Service service;
        service.unit = s.string(o, p, "unit"_L1);
        service.activeState = s.optionalString(o, p, "ActiveState"_L1);
        service.subState = s.optionalString(o, p, "SubState"_L1);
        // An absent count stays empty, and vpsInfo shows it as 0; one that is present but not a
        // whole number fails the document.
        if (Strict::present(o, "NRestarts"_L1))
            service.nRestarts = s.integer(o.value("NRestarts"_L1), p + u".NRestarts"_s);
        out.services.append(service);
    }

    const QJsonArray sites = s.array(root, {}, "sites"_L1);
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const QString p = Strict::path(u"sites"_s, i);
        const QJsonObject o = s.object(sites[i], p);
        Site site;
        site.host = s.string(o, p, "host"_L1);
        if (Strict::present(o, "certificate_expires_at"_L1))
            site.certificateExpiresAt =
                s.number(o.value("certificate_expires_at"_L1), p + u".certificate_expires_at"_s);
        out.sites.append(site);
    }

    // Without the key `logs` stays unset, which is distinct from an empty list, though vpsInfo
    // counts zero failures for both.
    if (Strict::present(root, "logs"_L1)) {
        const QJsonArray logs = s.array(root.value("logs"_L1), u"logs"_s);
        QList<Log> list;
        for (qsizetype i = 0; i < logs.size(); ++i) {
            const QString p = Strict::path(u"logs"_s, i);
            list.append(Log{s.optionalString(s.object(logs[i], p), p, "category"_L1)});
        }
        out.logs = list;
    }

    if (!s.failed.isEmpty())
        return std::unexpected(s.failed);
    return out;
}

VPSInfo vpsInfo(const Snapshot& snapshot, const AppConfig::VPS& vps)
{
    const Snapshot::Metrics& m = snapshot.metrics;
    VPSInfo info;
    info.name = vps.name;
    // "root@host" gives "host", and a target without "@" is taken whole. Nothing is resolved, so a
    // host name stays a name.
    const QStringList at = vps.ssh.split(u'@', Qt::SkipEmptyParts);
    info.ip = at.isEmpty() ? QString() : at.last();
    info.generatedAt = fromEpochSeconds(snapshot.generatedAt);
    info.cpuPercent = m.cpuPercent;
    info.cpuCount = m.cpuCount;
    info.ramTotal = m.ramTotalBytes;
    // The fields are unsigned, so the available amount is capped at the total: with 8 in total and
    // 9 available the result is 0 instead of wrapping round to a huge number. Swap is handled
    // alike.
    info.ramUsed = m.ramTotalBytes - std::min(m.ramAvailableBytes, m.ramTotalBytes);
    info.swapTotal = m.swapTotalBytes;
    info.swapUsed = m.swapTotalBytes - std::min(m.swapFreeBytes, m.swapTotalBytes);
    info.diskTotal = m.disk.totalBytes;
    info.diskUsed = m.disk.usedBytes;
    info.uptime = m.uptimeSeconds;
    for (const Snapshot::Service& s : snapshot.services) {
        QString unit = s.unit;
        unit.remove(u".service"_s);
        // Only the exact state "active" counts as running; "activating" or an absent state does
        // not. The text shown prefers the sub-state, then the active state, then "?".
        info.services.append({unit, s.activeState == u"active"_s,
                              s.subState.value_or(s.activeState.value_or(u"?"_s)),
                              s.nRestarts.value_or(0)});
    }
    for (const Snapshot::Site& site : snapshot.sites)
        if (site.certificateExpiresAt)
            info.certificates.insert(site.host, fromEpochSeconds(*site.certificateExpiresAt));
    // A first figure from the snapshot's own log entries; vps replaces it when the reply has an
    // SSH section.
    qint64 failed = 0;
    for (const Snapshot::Log& log : snapshot.logs.value_or(QList<Snapshot::Log>()))
        failed += log.category == u"authentication_failed"_s;
    info.sshFailedLastHour = failed;
    return info;
}

// BatchMode stops ssh from asking for a password, which nobody could type here. The connection
// limit of 8 seconds lies within the 20 that vps allows for the whole run. No local shell is
// involved, so the tilde in the key path has to be expanded here, and the command travels as one
// argument for the remote shell to interpret.
QStringList sshArguments(const QString& key, const QString& target, const QString& command)
{
    return {u"-o"_s, u"BatchMode=yes"_s,
            u"-o"_s, u"ConnectTimeout=8"_s,
            u"-o"_s, u"StrictHostKeyChecking=accept-new"_s,
            u"-i"_s, Files::expandTilde(key),
            target,  command};
}

// The snapshot path goes into the shell text unquoted, so callers must check it with isSafePath
// first, as vps does. The bare echo after cat ends a last line that lacks its newline; otherwise
// the first marker would not start a line and sections would miss it. The steps are joined by
// semicolons, so a failing one does not stop the rest, and the closing `true` makes the remote
// status 0, without which runProcess would throw all the output away.
QString snapshotCommand(const AppConfig::VPS& vps)
{
    // Built once, as the inside of a Python tuple. The names take double quotes because the Python
    // program itself stands in single quotes for the shell.
    static const QString keys = [] {
        QStringList quoted;
        for (const char* k :
             {"id", "person", "location", "model", "status", "statusText", "lastSeen",
              "_last_heartbeat_ts", "agentVersion", "serverName", "ping"})
            quoted.append(u'"' + QLatin1StringView(k) + u'"');
        return quoted.join(u',');
    }();
    // The sshd unit is ssh.service on Debian and Ubuntu, sshd.service elsewhere; journalctl
    // gives the union and is silent about a unit that does not exist.
    return u"cat "_s + vps.snapshot +
           u"; echo; echo '#QEL-SSH'; "
           "journalctl -u ssh -u sshd --since '-1 hour' --no-pager -o short-unix 2>/dev/null"
           " | grep -E 'nvalid user|Failed |authenticating user|maximum authentication|Accepted '; "
           "echo '#QEL-F2B'; fail2ban-client status sshd 2>/dev/null; "
           "echo '#QEL-BACKUP'; env TZ=UTC systemctl show vps-backup.service -p Result "
           "-p ExecMainStatus -p ExecMainStartTimestamp -p ExecMainStartTimestampMonotonic "
           "-p Type -p Id -p Description -p ExecStartPre -p ExecStartPost --no-pager; "
           "journalctl -u vps-backup.service --since '-10 days' --no-pager -o short-unix | "
           "grep -E ' systemd\\[[0-9]+\\]: ((Finished|Started) |[^ ]+: Failed with result )' | "
           "tail -3; "
           "echo '#QEL-ROUTERS'; curl -s -m 4 http://127.0.0.1:8090/api/routers | python3 -c "
           "'import json,sys; K=("_s +
           keys +
           u"); print(json.dumps([{k:r.get(k) for k in K} for r in "
           "json.load(sys.stdin).get(\"routers\",[])]))' 2>/dev/null; true"_s;
}

std::expected<VPSInfo, VPSError> vps(const AppConfig::VPS& vps, const QSet<QString>& ownIPs,
                                     const QString& ssh)
{
    // These values end up in the ssh arguments and the remote command, so the check must come
    // before both are built. A refused value is reported like a failed connection, and nothing is
    // started.
    if (!AppConfig::isSafeToken(vps.ssh) || !AppConfig::isSafePath(vps.snapshot) ||
        !AppConfig::isSafePath(vps.key))
        return std::unexpected(VPSError::ssh);
    const auto output = runProcess(ssh, sshArguments(vps.key, vps.ssh, snapshotCommand(vps)), 20);
    // A time-out, a failed launch, a non-zero status and output that is not UTF-8 all end here, as
    // runProcess does not tell them apart.
    if (!output)
        return std::unexpected(VPSError::ssh);

    const QMap<QString, QString> parts = sections(*output);
    // The text before the first marker is filed under the default key. If cat found no file, it
    // holds no JSON and the read ends as a format error.
    const auto snapshot = Snapshot::fromJson(parts.value(QString()).toUtf8());
    if (!snapshot)
        return std::unexpected(VPSError::format);
    VPSInfo info = vpsInfo(*snapshot, vps);

    // Taken once, after the reply has arrived, so that the backup, the routers and fetchedAt all
    // refer to the same moment.
    const QDateTime readAt = QDateTime::currentDateTime();
    // A section that is present but has no matching lines sets the count to 0; a missing section
    // leaves the figure from vpsInfo.
    if (const auto it = parts.find(u"#QEL-SSH"_s); it != parts.end())
        info.sshFailedLastHour = sshAttempts(*it, ownIPs);
    if (const auto it = parts.find(u"#QEL-F2B"_s); it != parts.end())
        info.sshBanned = banned(*it);
    if (const auto it = parts.find(u"#QEL-BACKUP"_s); it != parts.end())
        info.backup = Backups::vps(*it, readAt);
    if (const auto it = parts.find(u"#QEL-ROUTERS"_s); it != parts.end()) {
        const QStringList portable = vps.portableRouters.value_or(QStringList());
        info.routers = Routers::parse(*it, readAt, QSet<QString>(portable.begin(), portable.end()));
    }
    info.fetchedAt = readAt;
    return info;
}

// Splits at the lines that start with a marker, and the whole marker line becomes the key. "a",
// "#QEL-F2B", "b" on three lines give "a" under the default key and "b" under "#QEL-F2B". Should a
// marker occur twice, the later part replaces the earlier.
QMap<QString, QString> sections(const QString& text)
{
    QMap<QString, QString> out;
    QString key;
    QStringList collected;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u"#QEL-"_s)) {
            out.insert(key, collected.join(u'\n'));
            key = line;
            collected.clear();
        } else {
            collected.append(line);
        }
    }
    // The last part has no marker after it to store it, so it is stored here.
    out.insert(key, collected.join(u'\n'));
    return out;
}

// Counts connections, not lines, since sshd can log several lines for one connection. Each line is
// filed under the process number in its brackets: "sshd[812]: Failed password" has the connection
// "812" and the message "Failed password".
qint64 sshAttempts(const QString& section, const QSet<QString>& ignoring)
{
    // These sets hold views, not copies, so the text they point into must outlive the final count.
    QSet<QStringView> own, accepted, failed;
    for (QStringView line : Text::lines(section)) {
        const qsizetype colon = line.indexOf(u"]: ");
        // Without a bracketed number the whole line serves as the key, so such lines count one by
        // one unless they are identical.
        const qsizetype bracket = colon < 0 ? -1 : line.first(colon).lastIndexOf(u'[');
        const QStringView connection =
            bracket < 0 ? line : line.sliced(bracket + 1, colon - bracket - 1);
        const QStringView message = colon < 0 ? line : line.sliced(colon + 3);
        const auto address = firstIPv4(message);
        // The own address is tested first, so a single line that shows it marks the connection as
        // own, whatever the message says. "nvalid user" lacks its first letter to match both
        // "Invalid" and "invalid".
        if (address && ignoring.contains(*address))
            own.insert(connection);
        else if (message.startsWith(u"Accepted "))
            accepted.insert(connection);
        else if (message.contains(u"nvalid user") || message.startsWith(u"Failed ") ||
                 message.contains(u"authenticating user") ||
                 message.contains(u"maximum authentication attempts"))
            failed.insert(connection);
    }
    qint64 count = 0;
    // Judged only after all lines are read, because a success may follow a failure. If 1 fails
    // twice, 2 fails and is then accepted, and 3 fails from an own address, the count is 1.
    for (const QStringView c : failed)
        count += !accepted.contains(c) && !own.contains(c);
    return count;
}

std::optional<QString> firstIPv4(QStringView text)
{
    for (QStringView piece : Text::words(text)) {
        const auto parts = piece.split(u'.', Qt::SkipEmptyParts);
        // Checks the shape alone: four groups of at most three ASCII digits, with no test of their
        // range. A word with a port or a bracket attached does not match.
        const bool quad =
            parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](QStringView p) {
                return p.size() <= 3 && std::all_of(p.begin(), p.end(),
                                                    [](QChar c) { return c >= u'0' && c <= u'9'; });
            });
        if (quad)
            return piece.toString();
    }
    return std::nullopt;
}

std::optional<qint64> banned(const QString& section)
{
    const QString marker = u"Currently banned:"_s;
    const qsizetype at = section.indexOf(marker);
    // No marker means that no figure was given, for example where fail2ban is not installed; this
    // stays distinct from 0 banned.
    if (at < 0)
        return std::nullopt;
    QStringView rest = QStringView(section).sliced(at + marker.size());
    // Cut at the line's end before trimming, so that nothing from the following lines gets into
    // the number.
    if (const qsizetype end = rest.indexOf(u'\n'); end >= 0)
        rest = rest.first(end);
    // Horizontal white space only: blanks, tabs and the other space separators.
    const auto horizontal = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    while (!rest.isEmpty() && horizontal(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && horizontal(rest.back()))
        rest.chop(1);
    return Text::toInt64(rest);
}

} // namespace RemoteCollector
