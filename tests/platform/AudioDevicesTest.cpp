/*
 * Tests the device queries, the default input switch and the recording checks against a private
 * PulseAudio server, then the same calls against a server that is absent or mute.
 * InProcessRecorder supplies recordings whose process id and paused state the test controls, which
 * an outside recorder would not allow. ServerAddress redirects the process through PULSE_SERVER
 * for the failure tests. Changes reach the server asynchronously, so tests that start, pause or
 * end a recording poll with spinUntil for the expected state.
 */
#include "platform/AudioDevices.h"
#include "platform/AudioEngine.h"

#include "support/TestPulse.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// ASSERT_TRUE returns from the calling function, so this works only directly in a test body or
// another void function, and belongs before the first device call.
#define REQUIRE_PULSE(p) ASSERT_TRUE((p).failure().isEmpty()) << (p).failure().toStdString()

QString defaultSource(const TestPulse& pulse)
{
    // A failed query becomes an empty string, which matches no source name; trimming drops the
    // line end of the output.
    return pulse.pactl({u"get-default-source"_s}).value_or(QString()).trimmed();
}

// A recording stream of this very process, on a source of the test server. It can pass itself
// off as another process's stream, and start paused.
class InProcessRecorder {
public:
    // Returns once the stream is ready or has failed, and ready() tells which. A null pretendPid
    // leaves the process id that libpulse fills in, this process's own.
    InProcessRecorder(const char* source, const char* pretendPid, bool corked)
    {
        loop = pa_threaded_mainloop_new();
        pa_proplist* props = pa_proplist_new();
        if (pretendPid)
            pa_proplist_sets(props, PA_PROP_APPLICATION_PROCESS_ID, pretendPid);
        ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "test recorder",
                                           props);
        // The context keeps a copy of the properties, so the list can go at once.
        pa_proplist_free(props);
        // Runs on the loop's thread at each state change and wakes the wait below. The 0 means
        // that the signalling thread does not wait for the woken one.
        pa_context_set_state_callback(
            ctx,
            [](pa_context*, void* l) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
            },
            loop);
        pa_threaded_mainloop_start(loop);
        // From the start of the loop on, its thread uses the context too, so calls on the context
        // or stream need this lock.
        pa_threaded_mainloop_lock(loop);
        // With no server named, libpulse takes PULSE_SERVER when it is set. NOAUTOSPAWN makes a
        // missing server an error instead of starting one.
        pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        // The wait gives up the lock while it sleeps, or the loop could not advance. A wake-up may
        // be for a middle state such as authorizing, hence the loop; a failed or ended context is
        // no longer "good" and ends it.
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) &&
               pa_context_get_state(ctx) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop);
        if (pa_context_get_state(ctx) == PA_CONTEXT_READY) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 16000, 1};
            stream = pa_stream_new(ctx, "test recording", &spec, nullptr);
            pa_stream_set_state_callback(
                stream,
                [](pa_stream*, void* l) {
                    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
                },
                loop);
            // Read and drop whatever comes, so the stream never stalls.
            pa_stream_set_read_callback(
                stream,
                [](pa_stream* s, size_t, void*) {
                    const void* data;
                    size_t n;
                    // A peek that gives no data but n > 0 is a hole in the recording and must be
                    // dropped like data. With n == 0 the buffer is empty and there is nothing to
                    // drop.
                    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 &&
                           n > 0)
                        pa_stream_drop(s);
                },
                nullptr);
            // A corked stream still becomes ready, so the wait below ends for a paused start as
            // well.
            pa_stream_connect_record(stream, source, nullptr,
                                     corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS);
            while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) &&
                   pa_stream_get_state(stream) != PA_STREAM_READY)
                pa_threaded_mainloop_wait(loop);
            // Stays false when the context never got ready or the source refused the stream.
            ok = pa_stream_get_state(stream) == PA_STREAM_READY;
        }
        pa_threaded_mainloop_unlock(loop);
    }
    // Disconnects under the lock, then releases it before stopping the loop: the stop joins the
    // loop's thread, which may need that lock to finish. Only then are the context and the loop
    // freed, as nothing else runs on them.
    ~InProcessRecorder()
    {
        pa_threaded_mainloop_lock(loop);
        // Null when the context never became ready.
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        pa_context_disconnect(ctx);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_context_unref(ctx);
        pa_threaded_mainloop_free(loop);
    }
    bool ready() const { return ok; }
    void setCorked(bool corked)
    {
        pa_threaded_mainloop_lock(loop);
        // Only sends the request; releasing the operation does not cancel it. The server applies
        // it later, so callers poll for the effect. Needs a recorder that is ready(), since stream
        // is used unchecked.
        if (pa_operation* op = pa_stream_cork(stream, corked, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop);
    }

private:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;
    bool ok = false;
};

// Points this process at another server address for one test.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray& address)
        : had(qEnvironmentVariableIsSet("PULSE_SERVER")), previous(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address);
    }
    ~ServerAddress()
    {
        if (had)
            qputenv("PULSE_SERVER", previous);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    // Tells an unset variable from an empty one, as qgetenv gives an empty array for both.
    bool had;
    QByteArray previous;
};

} // namespace

TEST(AudioDevices, ListsDevicesAndFindsOneByItsExactName)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    // The sink and its monitor are one device, then the three sources, in server order.
    const QList<quint32> ids = AudioDevices::listDevices();
    ASSERT_EQ(ids.size(), 4);
    EXPECT_TRUE(std::ranges::is_sorted(ids));
    // 0 has to stay free, because it stands for "no device" in defaultInput() and in the
    // value_or(0) calls of these tests.
    EXPECT_FALSE(ids.contains(0u));

    EXPECT_EQ(AudioDevices::device(u"BlackHole 2ch"_s), ids[0]);
    EXPECT_EQ(AudioDevices::device(u"Line In"_s), ids[1]);
    EXPECT_EQ(AudioDevices::device(u"USB Microphone"_s), ids[2]);
    EXPECT_EQ(AudioDevices::device(u"Микрофон MacBook"_s), ids[3]);
    // The near misses differ in case, length, a trailing space or the monitor's prefix; the last
    // is a null name.
    for (const QString& missing : {u"blackhole 2ch"_s, u"BlackHole"_s, u"BlackHole 2ch "_s,
                                   u"Monitor of BlackHole 2ch"_s, QString()})
        EXPECT_EQ(AudioDevices::device(missing), std::nullopt) << missing.toStdString();

    // Two devices of one name: the first in the server's order.
    ASSERT_TRUE(
        pulse.load(u"module-null-sink"_s,
                   u"sink_name=second sink_properties=device.description=\"BlackHole\\ 2ch\""_s));
    // The new sink and its monitor add one entry, not two.
    ASSERT_EQ(AudioDevices::listDevices().size(), 5);
    EXPECT_EQ(AudioDevices::device(u"BlackHole 2ch"_s), ids[0]);
}

TEST(AudioDevices, SwitchesTheDefaultInputAndReadsItBack)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    const quint32 station = AudioDevices::device(u"BlackHole 2ch"_s).value_or(0);
    const quint32 usb = AudioDevices::device(u"USB Microphone"_s).value_or(0);
    const quint32 builtin = AudioDevices::device(u"Микрофон MacBook"_s).value_or(0);
    ASSERT_TRUE(station && usb && builtin);

    EXPECT_TRUE(AudioDevices::useStationAsDefaultInput(true, u"BlackHole 2ch"_s));
    // Asks the server itself as well, so that a wrong switch and an equally wrong read-back cannot
    // agree.
    EXPECT_EQ(defaultSource(pulse), TestPulse::monitor());
    EXPECT_EQ(AudioDevices::defaultInput(), station);
    EXPECT_TRUE(AudioDevices::isStationDefaultInput(u"BlackHole 2ch"_s));
    EXPECT_FALSE(AudioDevices::isStationDefaultInput(u"blackhole 2ch"_s));
    // A name that matches nothing must fail and leave the default as it was.
    EXPECT_FALSE(AudioDevices::useStationAsDefaultInput(true, u"No Such Device"_s));
    EXPECT_EQ(AudioDevices::defaultInput(), station);

    // Back to the computer's microphone: the first device that looks like one wins, whether
    // by "Microphone" in its name or by starting with "Микрофон".
    struct Step {
        const char* unload; // before the switch
        bool switched;
        // Used only when switched is true; otherwise the default is compared with its value before
        // the call.
        quint32 expected;
    };
    // The steps build on each other, as an unloaded module stays away. With both microphones
    // present the USB one wins, then the built-in one, and with neither the switch fails although
    // "Line In" is still there.
    const QList<Step> steps = {
        {nullptr, true, usb},
        {"usbmic", true, builtin},
        {"builtinmic", false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.unload ? s.unload : "all present");
        if (s.unload) {
            const auto module = pulse.moduleOf(QString::fromLatin1(s.unload));
            ASSERT_TRUE(module);
            ASSERT_TRUE(pulse.unload(*module));
        }
        // Read after the unload, because the server picks another default when the current one
        // disappears.
        const quint32 before = AudioDevices::defaultInput();
        EXPECT_EQ(AudioDevices::useStationAsDefaultInput(false, u"BlackHole 2ch"_s), s.switched);
        EXPECT_EQ(AudioDevices::defaultInput(), s.switched ? s.expected : before);
        EXPECT_FALSE(AudioDevices::isStationDefaultInput(u"BlackHole 2ch"_s));
    }
}

TEST(AudioDevices, RunsSomewhereWhileAnotherProgramRecordsIt)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    const quint32 station = AudioDevices::device(u"BlackHole 2ch"_s).value_or(0);
    const quint32 line = AudioDevices::device(u"Line In"_s).value_or(0);
    ASSERT_TRUE(station && line);
    EXPECT_FALSE(AudioDevices::isRunningSomewhere(station));
    EXPECT_FALSE(AudioDevices::anyOtherInput());

    // Atomic because the listener may call back on another thread. Declared before the listener,
    // so it outlives it.
    std::atomic<int> heard = 0;
    AudioDevices::Listener listener(station, [&] { ++heard; });
    ASSERT_TRUE(listener.listening());

    auto recorder = pulse.record();
    ASSERT_TRUE(spinUntil([&] { return AudioDevices::isRunningSomewhere(station); }));
    EXPECT_TRUE(AudioDevices::anyOtherInput());
    EXPECT_FALSE(AudioDevices::isRunningSomewhere(line));
    // One call for the start of the recording; the end below makes it two.
    EXPECT_TRUE(spinUntil([&] { return heard == 1; }, 5000));

    recorder->terminate();
    recorder->waitForFinished(5000);
    EXPECT_TRUE(spinUntil([&] { return !AudioDevices::isRunningSomewhere(station); }));
    EXPECT_FALSE(AudioDevices::anyOtherInput());
    EXPECT_TRUE(spinUntil([&] { return heard == 2; }, 5000));

    // A recorder on another device runs that device, not the Station's, and tells the
    // listener nothing; it still counts as another program recording.
    auto elsewhere = pulse.record(u"linein"_s);
    ASSERT_TRUE(spinUntil([&] { return AudioDevices::isRunningSomewhere(line); }));
    EXPECT_TRUE(AudioDevices::anyOtherInput());
    EXPECT_FALSE(AudioDevices::isRunningSomewhere(station));
    // The condition never holds, so this just lets 200 ms pass for a stray call to arrive.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(heard.load(), 2);
    elsewhere->terminate();
    elsewhere->waitForFinished(5000);
}

TEST(AudioDevices, OwnAndPausedRecordingsAreNoOtherProgram)
{
    TestPulse pulse;
    REQUIRE_PULSE(pulse);
    {
        // Recording but under this process's own id, so it must not count. The block ends it
        // before the next recorder starts.
        InProcessRecorder own("linein", nullptr, false);
        ASSERT_TRUE(own.ready());
        EXPECT_FALSE(AudioDevices::anyOtherInput());
    }
    // A stream that names another process counts once it is not paused.
    InProcessRecorder other("linein", "1", true);
    ASSERT_TRUE(other.ready());
    // The foreign id alone is not enough while the stream is paused.
    EXPECT_FALSE(AudioDevices::anyOtherInput());
    other.setCorked(false);
    EXPECT_TRUE(spinUntil([] { return AudioDevices::anyOtherInput(); }, 5000));
    other.setCorked(true);
    EXPECT_TRUE(spinUntil([] { return !AudioDevices::anyOtherInput(); }, 5000));
}

// Each query against no server at the address, and against one that takes the connection but
// never answers; one test per pair, so that the two-second waits run side by side.
struct Unreadable {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the list.
    const char* name;
    // True when the call gave the answer it keeps for a server it cannot read.
    std::function<bool()> unreadable;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Unreadable. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Unreadable& u, std::ostream* os)
{
    *os << u.name;
}

class AudioDevicesWithoutServer : public testing::TestWithParam<std::tuple<bool, Unreadable>> {};

TEST_P(AudioDevicesWithoutServer, AnswersCannotBeReadWithinItsTimeOut)
{
    const auto& [silent, query] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"native"_s);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // When silent, the kernel completes connections to the listening socket though nobody accepts
    // them, so the client waits for a reply that never comes. Otherwise the socket stays unbound,
    // the path does not exist and connecting fails at once.
    if (silent) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.toUtf8().constData(), sizeof addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 8), 0);
    }
    const ServerAddress address((u"unix:"_s + path).toUtf8());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(query.unreadable());
    // Bounded by the time-out, not by the server.
    EXPECT_LT(clock.elapsed(), 4000);
    ::close(fd);
}

// Two kinds of server times ten queries make 20 tests. Most queries answer with their empty, false
// or zero value, but anyOtherInput must answer true: when the server cannot be read, another
// program is taken to be recording.
INSTANTIATE_TEST_SUITE_P(
    Queries, AudioDevicesWithoutServer,
    testing::Combine(
        testing::Bool(),
        testing::Values(
            Unreadable{"listDevices", [] { return AudioDevices::listDevices().isEmpty(); }},
            Unreadable{"device", [] { return !AudioDevices::device(u"BlackHole 2ch"_s); }},
            Unreadable{"defaultInput", [] { return AudioDevices::defaultInput() == 0; }},
            Unreadable{
                "useStationOn",
                [] { return !AudioDevices::useStationAsDefaultInput(true, u"BlackHole 2ch"_s); }},
            Unreadable{
                "useStationOff",
                [] { return !AudioDevices::useStationAsDefaultInput(false, u"BlackHole 2ch"_s); }},
            Unreadable{"isStationDefaultInput",
                       [] { return !AudioDevices::isStationDefaultInput(u"BlackHole 2ch"_s); }},
            Unreadable{"isRunningSomewhere", [] { return !AudioDevices::isRunningSomewhere(1); }},
            Unreadable{"anyOtherInput", [] { return AudioDevices::anyOtherInput(); }},
            Unreadable{"Listener", [] { return !AudioDevices::Listener(1, [] {}).listening(); }},
            Unreadable{"makeEngine",
                       [] { return !makeEngine(1, [](float*, qsizetype) {}).has_value(); }})),
    [](const auto& info) {
        // Gives names such as silent_listDevices and absent_listDevices, so the prefix keeps the
        // two runs of a query apart.
        return std::string(std::get<0>(info.param) ? "silent_" : "absent_") +
               std::get<1>(info.param).name;
    });
