/*
 * Opens a mono float playback stream on a device's sink and feeds it from the caller's render
 * function. makeEngine() does the setup under the loop's lock: it finds the sink behind the
 * device, creates the stream, sets its callbacks, connects, and waits until the stream is ready or
 * has failed. The server's requests for data reach onWrite() on the loop's thread, and the
 * destructor detaches the callbacks before it lets the stream go.
 */
#include "platform/AudioEngine.h"

#include "platform/PulseLoop.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

namespace {

constexpr int connectTimeoutMs = 2000;
// What the server keeps queued ahead of the device: short, since the caller buffers already.
constexpr int targetLatencyMs = 40;

QString errorText(int code)
{
    return QString::fromUtf8(pa_strerror(code));
}

} // namespace

void AudioEngine::onWrite(pa_stream* stream, size_t bytes, void* self)
{
    auto* engine = static_cast<AudioEngine*>(self);
    // The server may lend less room than asked for, so a request is filled in rounds. With 2560
    // bytes requested and 2048 lent, the first round renders 512 samples and the next 128.
    while (bytes >= sizeof(float)) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size -= size % sizeof(float);
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        engine->render(static_cast<float*>(data), qsizetype(size / sizeof(float)));
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // The lent piece can also exceed the request; without the minimum the unsigned count would
        // wrap around.
        bytes -= std::min(bytes, size);
    }
}

std::expected<std::unique_ptr<AudioEngine>, QString> makeEngine(quint32 device,
                                                                AudioEngine::Render render)
{
    std::unique_ptr<AudioEngine> engine(new AudioEngine);
    engine->render = std::move(render);
    engine->loop = std::make_unique<PulseLoop>(connectTimeoutMs);
    PulseLoop& loop = *engine->loop;
    if (!loop.ready())
        return std::unexpected(loop.errorText());

    // Declared after engine, so an early return releases the lock first and the engine's
    // destructor can then take it anew.
    PulseLoop::Lock lock(loop);
    // The device plays through its sink; a source of its own has nothing to play into.
    QByteArray sink;
    if (device > 0) {
        const bool read = loop.wait(pa_context_get_source_info_by_index(
            loop.context(), device - 1,
            [](pa_context*, const pa_source_info* info, int eol, void* out) {
                if (eol == 0 && info && info->monitor_of_sink != PA_INVALID_INDEX &&
                    info->monitor_of_sink_name)
                    *static_cast<QByteArray*>(out) = info->monitor_of_sink_name;
            },
            &sink));
        if (!read)
            return std::unexpected(loop.errorText());
    }
    // For a microphone, and for device 0, no sink name was filled in, so the start ends here.
    if (sink.isEmpty())
        return std::unexpected(errorText(PA_ERR_NOENTITY));

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioEngine::sampleRate, 1};
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Микрофон Станции");
    engine->stream =
        pa_stream_new_with_proplist(loop.context(), "Микрофон Станции", &spec, &map, props);
    pa_proplist_free(props);
    if (!engine->stream)
        return std::unexpected(loop.errorText());
    pa_stream_set_state_callback(
        engine->stream, [](pa_stream*, void* l) { static_cast<PulseLoop*>(l)->signal(); }, &loop);
    // The engine stays at this address when its unique_ptr moves to the caller, so the raw pointer
    // remains good.
    pa_stream_set_write_callback(engine->stream, &AudioEngine::onWrite, engine.get());

    // 40 ms at 16000 samples a second are 640 samples, or 2560 bytes. The fields given as -1 are
    // left to the server.
    const uint32_t target = uint32_t(pa_usec_to_bytes(pa_usec_t(targetLatencyMs) * 1000, &spec));
    const pa_buffer_attr attr{uint32_t(-1), target, uint32_t(-1), uint32_t(-1), uint32_t(-1)};
    pa_cvolume volume;
    pa_cvolume_set(&volume, 1, PA_VOLUME_NORM);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(engine->stream, sink.constData(), &attr, flags, &volume,
                                   nullptr) < 0)
        return std::unexpected(loop.errorText());
    pa_stream* stream = engine->stream;
    loop.waitUntil([stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        // A wait that merely ran out may leave no error code behind; it is then reported as a
        // timeout.
        const int code = loop.error();
        return std::unexpected(errorText(code ? code : int(PA_ERR_TIMEOUT)));
    }
    loop.clearDeadline();
    return engine;
}

QString AudioEngine::failure() const
{
    PulseLoop::Lock lock(*loop);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        return {};
    const int code = pa_context_errno(loop->context());
    return errorText(code ? code : int(PA_ERR_CONNECTIONTERMINATED));
}

AudioEngine::~AudioEngine()
{
    if (!loop)
        return;
    if (stream) {
        PulseLoop::Lock lock(*loop);
        // With the lock held no callback is under way, and once both are cleared none can reach
        // this object again. The loop goes last, because the stream belongs to its context.
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    loop.reset();
}
