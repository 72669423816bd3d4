/*
 * Probes the speaker over ssh and turns the answers into state changes of the microphone. `probe`
 * decides whether one is due and launches it; its exit handler passes a reading, or none, to
 * `apply`, which asks `health` for a verdict and breaks or heals the microphone. `reboot` shares
 * this state: it restarts the quiet period and makes the answer of a probe already under way count
 * for nothing. The exit handlers capture `this`, so the object must outlive the children it
 * starts.
 */
#include "StationHealth.h"

#include "common/Text.h"
#include "mic/Diag.h"

using namespace Qt::StringLiterals;

namespace {

const QDateTime& distantPast()
{
    // A real date and not a null `QDateTime`, for which `msecsTo` returns 0: the first probe would
    // then never be due.
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

} // namespace

QString StationHealth::probeCommand()
{
    // The brackets keep `grep` from counting its own line in `ps`. The semicolons run each part
    // whatever the one before returned, so the exit status is that of the last `grep`.
    return u"head -1 /proc/asound/card0/pcm2c/sub0/status; ps | grep -c '[m]aind --platformd'; "
           u"dmesg | grep -c 'unhandled exception'"_s;
}

QString StationHealth::rebootCommand()
{
    // The subshell waits a second in the background with its streams redirected, so ssh can return
    // 0 before the speaker goes down.
    return u"(sleep 1; reboot) </dev/null >/dev/null 2>&1 &"_s;
}

QStringList StationHealth::probeArguments(const QString& socket, const QString& host,
                                          const QString& port)
{
    // `BatchMode` makes ssh fail where it would otherwise wait for a password nobody can type.
    // `ControlMaster=no` lets the probe use a shared connection but not become its master.
    return {u"-o"_s, u"ControlMaster=no"_s, u"-o"_s, u"ControlPath="_s + socket,
            u"-o"_s, u"BatchMode=yes"_s,    u"-o"_s, u"ConnectTimeout=4"_s,
            u"-p"_s, port,                  u"root@"_s + host, probeCommand()};
}

QStringList StationHealth::rebootArguments(const QString& host, const QString& port)
{
    return {u"-o"_s, u"BatchMode=yes"_s, u"-o"_s,          u"ConnectTimeout=5"_s,
            u"-p"_s, port,               u"root@"_s + host, rebootCommand()};
}

StationHealth::StationHealth(Mic& mic, Run run)
    : healthCheckedAt(distantPast()), rebootStarted(distantPast()), mic(mic), run(std::move(run))
{
}

void StationHealth::probe(const QDateTime& now)
{
    const bool rebooting = mic.isRebooting();
    // A speaker that is still shutting down would only look faulty.
    if (rebooting && rebootStarted.msecsTo(now) < quietAfterRebootMs)
        return;
    if (healthRunning)
        return;
    const qint64 interval = rebooting ? rebootingIntervalMs
                            : mic.isBroken() ? brokenIntervalMs
                                             : intervalMs;
    if (healthCheckedAt.msecsTo(now) <= interval)
        return;
    // Set before the launch, so that a launch that fails also waits a full interval before the
    // next try.
    healthCheckedAt = now;
    healthRunning = true;
    // `generation` is a copy of the count at launch; the handler compares it with the current one.
    const bool launched = run(probeArguments(mic.controlPath(), mic.host(), mic.port()), true,
                              probeKillMs, [this, generation = rebootsSent](const Exit& exit) {
                                  // The last count exits 1 when it counted nothing; a kill or
                                  // ssh's own 255 is no answer. Nor is what the speaker said
                                  // before a reboot was sent: it would call it healthy while
                                  // it goes down.
                                  const bool answered = !exit.signal
                                                        && (exit.status == 0 || exit.status == 1)
                                                        && generation == rebootsSent;
                                  if (!answered) {
                                      apply(std::nullopt);
                                      return;
                                  }
                                  apply(StationHealthWatch::parse(
                                      Text::strictUtf8(exit.output).value_or(QString())));
                              });
    if (!launched)
        healthRunning = false;
}

void StationHealth::apply(const std::optional<StationHealthWatch::Reading>& reading)
{
    // Cleared before any return, since a probe without an answer must also let the next one start.
    healthRunning = false;
    if (!reading)
        return;
    const StationHealthWatch::Verdict verdict = health.judge(*reading);
    const bool down = mic.isBroken() || mic.isRebooting();
    switch (verdict.kind) {
    case StationHealthWatch::Verdict::Kind::healthy:
        // A microphone that is neither broken nor rebooting is left alone, so a healthy verdict
        // does not disturb a running stream.
        if (down) {
            Diag::log(u"сторож: Станция снова здорова"_s);
            mic.setIdle();
        }
        return;
    case StationHealthWatch::Verdict::Kind::undecided:
        return;
    case StationHealthWatch::Verdict::Kind::faulty:
        // While rebooting a speaker that is still coming up is never called broken.
        if (!down) {
            Diag::log(u"сторож: "_s + verdict.text);
            mic.stopStream();
            mic.setBroken(verdict.text);
        }
        return;
    }
}

void StationHealth::reboot(const QDateTime& now)
{
    if (mic.isRebooting() || mic.host().isEmpty())
        return;
    Diag::log(u"перезагрузка Станции по кнопке"_s);
    mic.stopStream();
    mic.setRebooting(u"Станция перезагружается — около минуты"_s);
    rebootStarted = now;
    ++rebootsSent;
    const bool launched = run(rebootArguments(mic.host(), mic.port()), false, rebootKillMs,
                              [this](const Exit& exit) {
                                  // If the microphone has left the rebooting state meanwhile, a
                                  // late ssh failure must not overwrite the newer state.
                                  if ((!exit.signal && exit.status == 0) || !mic.isRebooting())
                                      return;
                                  Diag::log(u"перезагрузка: ssh код %1"_s.arg(exit.status));
                                  mic.setBroken(
                                      u"Станция не отвечает по SSH — перезагрузи шнуром"_s);
                              });
    // No reboot was sent, so the control connection is left up.
    if (!launched) {
        mic.setBroken(u"не удалось запустить ssh"_s);
        return;
    }
    mic.endControlConnection();
}
