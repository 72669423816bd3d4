/*
 * Drives a FlushHandshake on a real Ring with made-up times, so nothing here sleeps. handle()
 * answers a request at once or keeps it as a waiter with a sample count to reach and a deadline;
 * settle(), called by the tests in place of a timer, answers the waiters whose audio has been
 * consumed or whose time has passed, and all of them once the stream has ended. Handshake records
 * the answers and poll switches, and the log lines tell which way a waiter ended.
 */
#include "mic/FlushHandshake.h"

#include "LogHome.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The times in the read() cases count seconds from the same epoch, so 1'800'000'000 is t0 itself.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// A handshake on a real ring, with its answers and poll switches recorded, and the log lines
// it wrote since it was made.
struct Handshake {
    // The callbacks hold `this`, so a Handshake must stay where it was made. `logged` skips the
    // lines earlier tests left in the shared log.
    Handshake()
        : flush(ring, {[this](const QString& id) { answers.push_back(id); },
                       [this](bool on) { polls.push_back(on); }}),
          logged(logLines().size())
    {
    }

    // Plays `count` samples out of the ring: its consumed count grows by as much.
    void play(qsizetype count)
    {
        // One buffer feeds the ring and takes back what it renders; just the count matters, not
        // the values.
        std::vector<float> samples(std::size_t(count), 0.1f);
        ring.write(samples.data(), count);
        ring.render(samples.data(), count);
    }

    QByteArrayList newLog() const { return logLines().mid(logged); }

    // Declared before `flush`, which is constructed from it.
    Ring ring{64000};
    FlushHandshake flush;
    QStringList answers;
    QList<bool> polls;
    qsizetype logged;
};

QByteArray tail(const char* word, qint64 index, qint64 consumed)
{
    // The exact text of the log. The tests pass "отдан" for a waiter whose audio was consumed and
    // "по таймауту" for one answered without that: by its deadline, by the end of the stream or by
    // being pushed out.
    return u"хвост для QelVoice: %1 (ждали отсчёт %2, отдано %3)"_s.arg(QString::fromUtf8(word))
        .arg(index)
        .arg(consumed)
        .toUtf8();
}

bool endsWith(const QByteArrayList& lines, qsizetype i, const QByteArray& text)
{
    // An index past the end is a failed check, not a crash. The stamp before the text is not
    // compared.
    return i < lines.size() && lines[i].endsWith(" " + text);
}

} // namespace

TEST(FlushHandshake, NamesAndRequestsAsTheVoiceToolSendsThem)
{
    EXPECT_EQ(FlushHandshake::flushRequest(), u"org.pelorix.Station.flush"_s);
    EXPECT_EQ(FlushHandshake::flushDone(), u"org.pelorix.Station.flushed"_s);
    EXPECT_EQ(FlushHandshake::holdNotice(u"com.example.Voice"_s), u"com.example.Voice.hold"_s);

    // Unlike any moment given in the cases, so falling back to the arrival time can be told from
    // reading "t".
    const QDateTime arrival = t0.addSecs(5);
    struct Case {
        const char* name;
        QString object;
        QVariantMap userInfo;
        QString id;
        QDateTime moment;
    };
    const QList<Case> cases = {
        {"both given", u"obj"_s, {{u"id"_s, u"u-1"_s}, {u"t"_s, 1'800'000'001.5}}, u"u-1"_s,
         t0.addMSecs(1500)},
        {"whole seconds", u""_s, {{u"id"_s, u"u-2"_s}, {u"t"_s, qint64(1'800'000'002)}}, u"u-2"_s,
         t0.addSecs(2)},
        {"id from the object", u"obj"_s, {{u"id"_s, 7}, {u"t"_s, 1'800'000'000.0}}, u"obj"_s, t0},
        {"nothing usable", u""_s, {{u"t"_s, u"1800000000"_s}}, u""_s, arrival},
        {"not a real number", u"o"_s, {{u"t"_s, qQNaN()}}, u"o"_s, arrival},
        {"beyond any clock", u"o"_s, {{u"t"_s, 1e300}}, u"o"_s, arrival},
        {"a flag is no time", u"o"_s, {{u"t"_s, true}}, u"o"_s, arrival},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is taken from the object when "id" is no string, like the 7. "t" may be whole or
        // fractional, 1'800'000'001.5 being t0 plus 1500 ms; a string, a flag, NaN or a number out
        // of range gives the arrival time.
        const FlushHandshake::Request r = FlushHandshake::read(c.object, c.userInfo, arrival);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.moment, c.moment);
    }
}

TEST(FlushHandshake, WhileNothingPlaysEveryRequestIsAnsweredAtOnceUnlogged)
{
    Handshake h;
    h.flush.handle(u"idle"_s, false, 100, true, t0);
    // A stream is on but has no sample index for the moment, so there is nothing to wait for.
    h.flush.handle(u"no audio yet"_s, true, std::nullopt, true, t0);
    EXPECT_EQ(h.answers, (QStringList{u"idle"_s, u"no audio yet"_s}));
    EXPECT_TRUE(h.flush.waiters().isEmpty());
    EXPECT_TRUE(h.polls.isEmpty());
    EXPECT_TRUE(h.newLog().isEmpty());
}

TEST(FlushHandshake, TheMomentWaitsAMarginAndTheSuppressorsDelay)
{
    Handshake h;
    h.play(5600);
    ASSERT_EQ(h.ring.consumed(), 5600);

    h.flush.handle(u"on"_s, true, 5000, true, t0);
    h.flush.handle(u"off"_s, true, 5000, false, t0);
    // Sample 5000 plus the margin of 1600 is 6600, and the suppressor adds 512 to make 7112. Both
    // are beyond the 5600 consumed, so both wait, for 2 s at most.
    const FlushHandshake::Waiter on{u"on"_s, 5000 + 1600 + 512, t0.addSecs(2)};
    const FlushHandshake::Waiter off{u"off"_s, 5000 + 1600, t0.addSecs(2)};
    EXPECT_EQ(h.flush.waiters(), (QList<FlushHandshake::Waiter>{on, off}));
    EXPECT_TRUE(h.answers.isEmpty());

    // A moment whose audio has already gone (the stream's first sample, say) is answered
    // while the request is handled.
    h.flush.handle(u"gone"_s, true, 0, true, t0);
    // 0 + 1600 + 512 = 2112 is below the 5600 already consumed.
    EXPECT_EQ(h.answers, QStringList{u"gone"_s});

    // The younger waiter is due first; the older one stays.
    h.play(1000);
    // 5600 + 1000 = 6600 is exactly what "off" waits for: reaching the count is enough.
    h.flush.settle(false, t0.addMSecs(40));
    EXPECT_EQ(h.answers, (QStringList{u"gone"_s, u"off"_s}));
    EXPECT_EQ(h.flush.waiters(), QList<FlushHandshake::Waiter>{on});
    h.play(511);
    // 6600 + 511 = 7111, one sample short of "on".
    h.flush.settle(false, t0.addMSecs(80));
    EXPECT_EQ(h.answers.size(), 2);
    h.play(1);
    h.flush.settle(false, t0.addMSecs(120));
    EXPECT_EQ(h.answers, (QStringList{u"gone"_s, u"off"_s, u"on"_s}));

    const QByteArrayList log = h.newLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(endsWith(log, 0, tail("отдан", 2112, 5600)));
    EXPECT_TRUE(endsWith(log, 1, tail("отдан", 6600, 6600)));
    EXPECT_TRUE(endsWith(log, 2, tail("отдан", 7112, 7112)));
    // One poll ran for all of them.
    EXPECT_EQ(h.polls, (QList<bool>{true, false}));
}

TEST(FlushHandshake, AStalledStreamIsAnsweredByTheDeadlineWithinOnePoll)
{
    Handshake h;
    h.play(5600);
    h.flush.handle(u"stalled"_s, true, 5600, true, t0);
    // The poll every 40 ms: at exactly 2 s it still waits, the next one answers.
    int ms = 0;
    while (h.answers.isEmpty() && ms < 3000) {
        ms += FlushHandshake::pollMs;
        h.flush.settle(false, t0.addMSecs(ms));
    }
    // Nothing more is played, so 5600 never reaches 7712. Poll 50 falls on the deadline of 2000
    // ms, which is not yet past; poll 51 answers.
    EXPECT_EQ(ms, 2040);
    EXPECT_EQ(h.answers, QStringList{u"stalled"_s});
    const QByteArrayList log = h.newLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(endsWith(log, 0, tail("по таймауту", 5600 + 2112, 5600)));
    EXPECT_EQ(h.polls, (QList<bool>{true, false}));
}

TEST(FlushHandshake, TwoRequestsAreAnsweredInOrderOnceEach)
{
    Handshake h;
    h.play(5600);
    h.flush.handle(u"first"_s, true, 6000, false, t0);
    h.flush.handle(u"second"_s, true, 6100, false, t0.addMSecs(10));
    h.play(3000);
    // 5600 + 3000 = 8600 passes both 7600 and 7700, so this call answers both. The two after it,
    // even the one that ends the stream, must not answer again.
    h.flush.settle(false, t0.addMSecs(40));
    h.flush.settle(false, t0.addMSecs(80));
    h.flush.settle(true, t0.addMSecs(120));
    EXPECT_EQ(h.answers, (QStringList{u"first"_s, u"second"_s}));
}

TEST(FlushHandshake, TheEndOfTheStreamAnswersEveryWaiter)
{
    Handshake h;
    h.play(5600);
    h.flush.handle(u"a"_s, true, 5600, false, t0);
    h.flush.handle(u"b"_s, true, 3000, true, t0);
    // The second one's audio is gone already; the end of the stream answers the first.
    h.flush.settle(true, t0.addMSecs(500));
    EXPECT_EQ(h.answers, (QStringList{u"b"_s, u"a"_s}));
    EXPECT_TRUE(h.flush.waiters().isEmpty());
    const QByteArrayList log = h.newLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(endsWith(log, 0, tail("отдан", 5112, 5600)));
    // Only 500 ms of the 2 s have gone, yet a waiter cut off by the end of the stream is logged as
    // timed out.
    EXPECT_TRUE(endsWith(log, 1, tail("по таймауту", 7200, 5600)));
    EXPECT_EQ(h.polls, (QList<bool>{true, false}));
    // Nothing left: finishing again does nothing.
    h.flush.settle(true, t0.addSecs(1));
    EXPECT_EQ(h.answers.size(), 2);
}

TEST(FlushHandshake, PastThirtyTwoWaitersTheOldestIsAnsweredAtOnce)
{
    Handshake h;
    h.play(5600);
    for (int i = 0; i < 32; ++i)
        h.flush.handle(u"w%1"_s.arg(i), true, 10'000 + i, false, t0);
    // They wait for 11'600 to 11'631, well beyond 5600, so 32 is the most that may wait at once.
    EXPECT_EQ(h.flush.waiters().size(), 32);
    EXPECT_TRUE(h.answers.isEmpty());

    // The 33rd pushes out the front of the list, and the newcomer goes to its end.
    h.flush.handle(u"w32"_s, true, 20'000, false, t0.addMSecs(5));
    EXPECT_EQ(h.answers, QStringList{u"w0"_s});
    EXPECT_EQ(h.flush.waiters().size(), 32);
    EXPECT_EQ(h.flush.waiters().first().id, u"w1"_s);
    EXPECT_EQ(h.flush.waiters().last().id, u"w32"_s);
    const QByteArrayList log = h.newLog();
    ASSERT_EQ(log.size(), 1);
    // Logged as timed out after 5 ms, with 10'000 + 1600 as the count it waited for.
    EXPECT_TRUE(endsWith(log, 0, tail("по таймауту", 11'600, 5600)));

    // A flood stays at 32, and still one poll.
    for (int i = 33; i < 1000; ++i)
        h.flush.handle(u"w%1"_s.arg(i), true, 30'000, false, t0.addMSecs(5));
    EXPECT_EQ(h.flush.waiters().size(), 32);
    EXPECT_EQ(h.answers.size(), 1000 - 32);
    // The list never became empty in between, so polling was neither stopped nor started again.
    EXPECT_EQ(h.polls, QList<bool>{true});
    // Past the latest deadline, t0 plus 2.005 s, so the last 32 are answered together.
    h.flush.settle(false, t0.addSecs(3));
    EXPECT_EQ(h.answers.size(), 1000);
    EXPECT_EQ(h.polls, (QList<bool>{true, false}));
}
