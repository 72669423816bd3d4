/*
 * Checks how the watch over the Station times its probes, judges their answers, breaks or heals
 * the microphone and sends a reboot, with no real ssh and no waiting. StationHealth gets a
 * FakeMic, whose state word it reads and changes, and the launcher of a FakeRunner, which queues
 * each child until the test ends it with finish(). Time goes in as an argument of probe() and
 * reboot(), so a test picks its moments freely. Watch ties these together and marks where the log
 * stood, and the tests compare calls, state and new log lines.
 */
#include "mic/StationHealth.h"

#include "LogHome.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The moments in these tests are offsets from this fixed time, so no interval depends on the real
// clock.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The microphone as the watch sees it: a state word and the calls it received.
struct FakeMic : StationHealth::Mic {
    bool isBroken() const override { return state == "broken"; }
    bool isRebooting() const override { return state == "rebooting"; }
    QString host() const override { return hostName; }
    QString port() const override { return u"2222"_s; }
    QString controlPath() const override { return u"/home/u/Library/Caches/Pelorix/ssh-station"_s; }
    // Noted only: the state word stays as it was. The setters below go through set(), which
    // changes it.
    void stopStream() override { calls.push_back("stop"); }
    void setBroken(const QString& detail) override { set("broken", detail); }
    void setRebooting(const QString& detail) override { set("rebooting", detail); }
    void setIdle() override { set("idle", {}); }
    void endControlConnection() override { calls.push_back("end master"); }

    // Changes the state and notes it in one step. An empty detail leaves the bare word, as in
    // "idle"; otherwise the entry reads "broken: " and the detail, which is the form the tests
    // compare.
    void set(const QString& s, const QString& detail)
    {
        state = s;
        calls.push_back(detail.isEmpty() ? s : s + u": "_s + detail);
    }

    QString state = u"idle"_s;
    QString hostName = u"station.local"_s;
    QStringList calls;
};

// Children that end when the test says so.
struct FakeRunner {
    // One launch as it was asked for. The callback waits here until finish() calls it, so a child
    // "runs" for as long as the test likes.
    struct Child {
        QStringList arguments;
        bool output;
        int killAfterMs;
        std::function<void(const StationHealth::Exit&)> done;
    };

    // The launcher holds a pointer to this runner, so the runner has to outlive whoever keeps it.
    // With launches off it returns false, queues nothing and drops the callback uncalled.
    StationHealth::Run run()
    {
        return [this](const QStringList& args, bool output, int killAfterMs,
                      std::function<void(const StationHealth::Exit&)> done) {
            if (!launches)
                return false;
            children.push_back({args, output, killAfterMs, std::move(done)});
            return true;
        };
    }

    // Ends the oldest child first, which decides whose answer comes first when a probe and a
    // reboot are both under way.
    void finish(int status, const QByteArray& output = {}, bool signal = false)
    {
        ASSERT_FALSE(children.empty());
        // Taken out of the list before its callback runs: a callback that launched another child
        // would append to the same vector.
        Child c = std::move(children.front());
        children.erase(children.begin());
        c.done({status, signal, output});
    }

    bool launches = true;
    std::vector<Child> children;
};

// The order of the members matters: mic and runner are built before health, which is given both,
// and logged is counted last, once health exists.
struct Watch {
    Watch() : health(mic, runner.run()), logged(logLines().size()) {}

    // The lines logged since this Watch was built, without their times. Only the part up to the
    // first space is cut, so the spaces within the text stay.
    QByteArrayList newLog() const
    {
        QByteArrayList texts;
        for (const QByteArray& line : logLines().mid(logged))
            texts.append(line.mid(line.indexOf(' ') + 1));
        return texts;
    }

    FakeMic mic;
    FakeRunner runner;
    StationHealth health;
    qsizetype logged;
};

QByteArray u8(const char* s)
{
    return QByteArray(s);
}

} // namespace

TEST(StationHealth, CommandLinesAreTheStationsOwn)
{
    // The bracket in '[m]aind' keeps grep from counting its own command line. The last command is
    // a grep -c, which exits with 1 when it counts zero, so a probe of a Station without crashes
    // normally ends with 1.
    EXPECT_EQ(StationHealth::probeArguments(u"/s"_s, u"10.0.0.5"_s, u"2222"_s),
              (QStringList{u"-o"_s, u"ControlMaster=no"_s, u"-o"_s, u"ControlPath=/s"_s, u"-o"_s,
                           u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=4"_s, u"-p"_s,
                           u"2222"_s, u"root@10.0.0.5"_s,
                           u"head -1 /proc/asound/card0/pcm2c/sub0/status; ps | grep -c "
                           u"'[m]aind --platformd'; dmesg | grep -c 'unhandled exception'"_s}));
    // The remote shell puts the reboot in the background, a second late and with all three streams
    // redirected, so ssh can return with a status before the Station goes down.
    EXPECT_EQ(StationHealth::rebootArguments(u"st"_s, u"22"_s),
              (QStringList{u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=5"_s, u"-p"_s,
                           u"22"_s, u"root@st"_s,
                           u"(sleep 1; reboot) </dev/null >/dev/null 2>&1 &"_s}));
}

TEST(StationHealth, ProbesComeOneAtATimeAtTheirState)
{
    Watch w;
    // The first tick probes at once, with its output wanted and a kill after 10 s.
    w.health.probe(t0);
    ASSERT_EQ(w.runner.children.size(), 1u);
    EXPECT_TRUE(w.runner.children[0].output);
    EXPECT_EQ(w.runner.children[0].killAfterMs, 10000);
    EXPECT_EQ(w.runner.children[0].arguments.last(), StationHealth::probeCommand());
    // Never two at once, however long the first one takes.
    w.health.probe(t0.addSecs(200));
    EXPECT_EQ(w.runner.children.size(), 1u);
    w.runner.finish(0, "RUNNING\n1\n0\n");
    EXPECT_FALSE(w.health.healthRunning);

    // The interval runs from start to start: more than 120 s after t0.
    w.health.probe(t0.addSecs(120));
    EXPECT_TRUE(w.runner.children.empty());
    // The time has gone back from 200 s to here, so this start also shows that the probe refused
    // at 200 s did not count as the last one.
    w.health.probe(t0.addMSecs(120'001));
    ASSERT_EQ(w.runner.children.size(), 1u);
    w.runner.finish(1, "RUNNING\n1\n0\n");

    // Broken: every 30 s.
    w.mic.state = u"broken"_s;
    // The start of the probe that has just ended; the shorter interval is measured from it.
    // Exactly 30 s is still too early, 30.001 s is enough.
    const QDateTime b = t0.addMSecs(120'001);
    w.health.probe(b.addSecs(30));
    EXPECT_TRUE(w.runner.children.empty());
    w.health.probe(b.addMSecs(30'001));
    ASSERT_EQ(w.runner.children.size(), 1u);
    w.runner.finish(255);
    EXPECT_EQ(w.mic.calls, QStringList{}) << "no answer changes nothing";

    // A probe that cannot start frees the way, and the next one comes an interval later.
    w.runner.launches = false;
    // The start of the last probe that ran. The failed launch at c + 30.001 s counts as a start
    // too: 1 ms later is refused, and c + 60.002 s, which is 30.001 s after the failure, is
    // accepted.
    const QDateTime c = b.addMSecs(30'001);
    w.health.probe(c.addMSecs(30'001));
    EXPECT_FALSE(w.health.healthRunning);
    w.runner.launches = true;
    w.health.probe(c.addMSecs(30'002));
    EXPECT_TRUE(w.runner.children.empty());
    w.health.probe(c.addMSecs(60'002));
    EXPECT_EQ(w.runner.children.size(), 1u);
}

TEST(StationHealth, AfterARebootNoProbeFor20sThenEvery8s)
{
    Watch w;
    w.health.reboot(t0);
    ASSERT_EQ(w.runner.children.size(), 1u);
    // Ends the reboot's own ssh, so that from here on the list holds probes only.
    w.runner.finish(0);
    for (int s = 0; s < 20; ++s)
        w.health.probe(t0.addSecs(s));
    w.health.probe(t0.addMSecs(19'999));
    EXPECT_TRUE(w.runner.children.empty());
    // The 20 s are inclusive, unlike the interval between probes: 28 s is exactly 8 s after this
    // one and is refused below, 28.001 s is not.
    w.health.probe(t0.addSecs(20));
    ASSERT_EQ(w.runner.children.size(), 1u);
    // Still booting: the capture is not up yet, twice, and yet it is never called broken.
    w.runner.finish(1, "closed\n0\n0\n");
    w.health.probe(t0.addSecs(28));
    EXPECT_TRUE(w.runner.children.empty());
    w.health.probe(t0.addMSecs(28'001));
    ASSERT_EQ(w.runner.children.size(), 1u);
    w.runner.finish(1, "closed\n0\n0\n");
    // Outside a reboot, two such answers in a row would have made the state broken.
    EXPECT_EQ(w.mic.state, u"rebooting"_s);
    // The first healthy answer brings it back.
    w.health.probe(t0.addSecs(37));
    ASSERT_EQ(w.runner.children.size(), 1u);
    w.runner.finish(0, "RUNNING\n1\n0\n");
    EXPECT_EQ(w.mic.state, u"idle"_s);
    EXPECT_EQ(w.newLog(), (QByteArrayList{u8("перезагрузка Станции по кнопке"),
                                          u8("сторож: Станция снова здорова")}));
}

// Each case is the second of two bad answers, so the final state tells whether it was taken:
// broken if it was, idle if not. Exit statuses 0 and 1 are taken; another status, a signal or
// bytes that are not UTF-8 discard the answer.
TEST(StationHealth, AnswersThatCountAndThoseThatDoNot)
{
    struct Case {
        const char* name;
        int status;
        bool signal;
        QByteArray output;
        bool counts;
    };
    const QList<Case> cases = {
        {"exit 0", 0, false, "closed\n1\n0\n", true},
        {"exit 1, the last count found nothing", 1, false, "closed\n1\n0\n", true},
        {"exit 2, though the output is whole", 2, false, "closed\n1\n0\n", false},
        {"killed by SIGHUP", 1, true, "closed\n1\n0\n", false},
        {"ssh could not connect", 255, false, "", false},
        {"not UTF-8", 0, false, "closed\xff\n1\n0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        // Two answers with the capture down make a verdict; one that does not count breaks it.
        w.health.probe(t0);
        w.runner.finish(0, "closed\n1\n0\n");
        // Just past the 120 s interval, since the first bad answer alone has left the state idle.
        w.health.probe(t0.addSecs(121));
        w.runner.finish(c.status, c.output, c.signal);
        EXPECT_EQ(w.mic.state, c.counts ? u"broken"_s : u"idle"_s);
        EXPECT_FALSE(w.health.healthRunning);
    }
}

// The first probe sets the baseline of 0 crash lines, so a count of 3 reads as 3 new ones. Once
// the mic is broken the interval is 30 s, hence the steps of 31 s from 121 to 152 and 183.
TEST(StationHealth, AFaultBreaksTheMicOnceAndHealthHealsIt)
{
    Watch w;
    w.health.probe(t0);
    w.runner.finish(0, "RUNNING\n1\n0\n");
    EXPECT_TRUE(w.mic.calls.isEmpty());

    const QString crashes = u"на Станции падают процессы (3 новых) — нужна перезагрузка"_s;
    w.health.probe(t0.addSecs(121));
    w.runner.finish(0, "RUNNING\n1\n3\n");
    EXPECT_EQ(w.mic.calls, (QStringList{u"stop"_s, u"broken: "_s + crashes}));
    // Broken already: the same fault changes nothing.
    w.health.probe(t0.addSecs(152));
    w.runner.finish(0, "RUNNING\n1\n4\n");
    // The count rose from 3 to 4, yet there is no second stop, no new detail and, as the log below
    // shows, no further line.
    EXPECT_EQ(w.mic.calls.size(), 2);
    w.health.probe(t0.addSecs(183));
    w.runner.finish(0, "RUNNING\n1\n0\n");
    EXPECT_EQ(w.mic.calls.last(), u"idle"_s);
    EXPECT_EQ(w.newLog(), (QByteArrayList{("сторож: " + crashes).toUtf8(),
                                          u8("сторож: Станция снова здорова")}));
}

// The stream is stopped before the state changes. The control connection is ended only in the
// cases where ssh started. A failure then makes the mic broken, with a different text for an ssh
// that could not start.
TEST(StationHealth, RebootOutcomes)
{
    const QString rebooting = u"rebooting: Станция перезагружается — около минуты"_s;
    struct Case {
        const char* name;
        bool launches;
        int status;
        bool signal;
        QStringList calls;
        QByteArrayList log;
    };
    const QList<Case> cases = {
        {"success", true, 0, false, {u"stop"_s, rebooting, u"end master"_s},
         {u8("перезагрузка Станции по кнопке")}},
        {"ssh fails", true, 255, false,
         {u"stop"_s, rebooting, u"end master"_s,
          u"broken: Станция не отвечает по SSH — перезагрузи шнуром"_s},
         {u8("перезагрузка Станции по кнопке"), u8("перезагрузка: ssh код 255")}},
        {"killed at 12 s", true, 15, true,
         {u"stop"_s, rebooting, u"end master"_s,
          u"broken: Станция не отвечает по SSH — перезагрузи шнуром"_s},
         {u8("перезагрузка Станции по кнопке"), u8("перезагрузка: ssh код 15")}},
        {"ssh cannot start", false, 0, false,
         {u"stop"_s, rebooting, u"broken: не удалось запустить ssh"_s},
         {u8("перезагрузка Станции по кнопке")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        w.runner.launches = c.launches;
        w.health.reboot(t0);
        // The start is noted even when ssh could not be launched.
        EXPECT_EQ(w.health.rebootStarted, t0);
        if (c.launches) {
            ASSERT_EQ(w.runner.children.size(), 1u);
            EXPECT_FALSE(w.runner.children[0].output);
            EXPECT_EQ(w.runner.children[0].killAfterMs, 12000);
            EXPECT_EQ(w.runner.children[0].arguments,
                      StationHealth::rebootArguments(u"station.local"_s, u"2222"_s));
            // For a killed child the status is the signal's number, and the log shows it just like
            // an exit code: 15 here.
            w.runner.finish(c.status, {}, c.signal);
        }
        EXPECT_EQ(w.mic.calls, c.calls);
        EXPECT_EQ(w.newLog(), c.log);
    }
}

TEST(StationHealth, RebootIsRefusedWhileRebootingOrWithoutAStation)
{
    Watch w;
    w.health.reboot(t0);
    // At the same moment, as a clock that moves coarsely gives it.
    w.health.reboot(t0);
    EXPECT_EQ(w.runner.children.size(), 1u);
    EXPECT_EQ(w.health.rebootStarted, t0);
    // A failure that comes once the state has moved on changes nothing.
    w.mic.state = u"idle"_s;
    // This is the first reboot's ssh failing late. The mic is no longer rebooting, so it is not
    // called broken.
    w.runner.finish(255);
    EXPECT_EQ(w.mic.state, u"idle"_s);

    Watch none;
    // With no host the reboot is dropped before any effect: no child, no call on the mic, no log
    // line.
    none.mic.hostName.clear();
    none.health.reboot(t0);
    EXPECT_TRUE(none.runner.children.empty());
    EXPECT_TRUE(none.mic.calls.isEmpty());
    EXPECT_TRUE(none.newLog().isEmpty());
}

TEST(StationHealth, AProbeUnderWayWhenTheRebootIsSentGivesNoVerdict)
{
    Watch w;
    w.health.probe(t0);
    ASSERT_EQ(w.runner.children.size(), 1u);
    // At the same moment, as a clock that moves coarsely gives it.
    w.health.reboot(t0);
    ASSERT_EQ(w.runner.children.size(), 2u);
    // The probe's healthy answer comes after the reboot was sent: it is from before it.
    w.runner.finish(0, "RUNNING\n1\n0\n");
    EXPECT_EQ(w.mic.state, u"rebooting"_s);
    EXPECT_FALSE(w.health.healthRunning);
    // So a failed reboot is still told.
    w.runner.finish(255);
    EXPECT_EQ(w.mic.state, u"broken"_s);
    EXPECT_EQ(w.mic.calls.last(), u"broken: Станция не отвечает по SSH — перезагрузи шнуром"_s);
}
