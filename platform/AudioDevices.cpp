/*
 * Answers questions about the sound server's devices and switches its default source, over
 * PulseAudio's asynchronous introspection calls. The free functions each open their own PulseLoop
 * and pick their answer from the Snapshot that read() gathers, except anyOtherInput(), which asks
 * for the recording streams directly; their callbacks write through a void pointer into locals of
 * the waiting function. Listener instead keeps one loop open: events lead to refresh(), which
 * sends queries, and the last answer leads to settle(), which compares and reports.
 */
#include "platform/AudioDevices.h"

#include "platform/PulseLoop.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace AudioDevices {

namespace {

constexpr int queryTimeoutMs = 2000;

struct Device {
    quint32 id = 0;
    QString name;
    QByteArray input; // the server's name of its input side (a source)
    bool running = false;
};

struct Snapshot {
    QList<Device> devices;
    QByteArray defaultSource;
};

// Copied out field by field, because the info struct handed to a callback is valid only while the
// callback runs.
struct SinkEntry {
    quint32 index;
    QString description;
    bool running;
};

struct SourceEntry {
    quint32 index;
    QByteArray name;
    QString description;
    quint32 monitorOf;
    bool running;
};

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Called once per sink with eol at 0, then a last time with eol nonzero and no sink to read, so
// only the first kind appends.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* out)
{
    if (eol == 0 && info)
        static_cast<QList<SinkEntry>*>(out)->append(
            {info->index, text(info->description), info->state == PA_SINK_RUNNING});
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* out)
{
    if (eol == 0 && info)
        static_cast<QList<SourceEntry>*>(out)->append(
            {info->index, QByteArray(info->name ? info->name : ""), text(info->description),
             info->monitor_of_sink, info->state == PA_SOURCE_RUNNING});
}

// The answer comes in a single call with no end marker. Without a default source the output stays
// empty, which defaultOf() turns into 0.
void onServer(pa_context*, const pa_server_info* info, void* out)
{
    if (info && info->default_source_name)
        *static_cast<QByteArray*>(out) = info->default_source_name;
}

// The devices as one connection sees them: each source in index order, a monitor named and
// run by its sink as well.
std::optional<Snapshot> read(PulseLoop& loop, bool withDefault)
{
    if (!loop.ready())
        return std::nullopt;
    PulseLoop::Lock lock(loop);
    QList<SinkEntry> sinks;
    QList<SourceEntry> sources;
    Snapshot snapshot;
    // Either list failing gives up the whole read, so no caller mistakes a half-filled snapshot
    // for the full set.
    if (!loop.wait(pa_context_get_sink_info_list(loop.context(), onSink, &sinks)) ||
        !loop.wait(pa_context_get_source_info_list(loop.context(), onSource, &sources)))
        return std::nullopt;
    if (withDefault &&
        !loop.wait(pa_context_get_server_info(loop.context(), onServer, &snapshot.defaultSource)))
        return std::nullopt;
    std::ranges::stable_sort(sources, {}, &SourceEntry::index);
    for (const SourceEntry& source : sources) {
        // Index 4 becomes id 5; the shift keeps 0 free to mean no device, and Listener takes the 1
        // off again.
        Device d{source.index + 1, source.description, source.name, source.running};
        if (source.monitorOf != PA_INVALID_INDEX) {
            const auto sink = std::ranges::find(sinks, source.monitorOf, &SinkEntry::index);
            // The lists come from two separate queries, so the sink may be absent from the first;
            // the device then keeps the source's own description and state.
            if (sink != sinks.end()) {
                d.name = sink->description;
                d.running = d.running || sink->running;
            }
        }
        snapshot.devices.append(d);
    }
    return snapshot;
}

const Device* find(const Snapshot& s, const QString& name)
{
    const auto it = std::ranges::find(s.devices, name, &Device::name);
    return it == s.devices.end() ? nullptr : &*it;
}

quint32 defaultOf(const Snapshot& s)
{
    // Without this check an empty default would match a source that came without a name, since
    // onSource() stores that as an empty one.
    if (s.defaultSource.isEmpty())
        return 0;
    const auto it = std::ranges::find(s.devices, s.defaultSource, &Device::input);
    return it == s.devices.end() ? 0 : it->id;
}

// The built-in microphone's usual names, tested in this order on each device.
bool looksLikeMicrophone(const QString& name)
{
    return name.startsWith(u"Микрофон") || name.contains(u"Microphone");
}

} // namespace

QList<quint32> listDevices()
{
    PulseLoop loop(queryTimeoutMs);
    QList<quint32> ids;
    if (const auto s = read(loop, false))
        for (const Device& d : s->devices)
            ids.append(d.id);
    return ids;
}

std::optional<quint32> device(const QString& name)
{
    PulseLoop loop(queryTimeoutMs);
    const auto s = read(loop, false);
    const Device* d = s ? find(*s, name) : nullptr;
    return d ? std::optional(d->id) : std::nullopt;
}

quint32 defaultInput()
{
    PulseLoop loop(queryTimeoutMs);
    const auto s = read(loop, true);
    return s ? defaultOf(*s) : 0;
}

bool useStationAsDefaultInput(bool on, const QString& deviceName)
{
    PulseLoop loop(queryTimeoutMs);
    const auto s = read(loop, false);
    if (!s)
        return false;
    const Device* target = nullptr;
    if (on) {
        target = find(*s, deviceName);
    } else {
        const auto it = std::ranges::find_if(s->devices, looksLikeMicrophone, &Device::name);
        target = it == s->devices.end() ? nullptr : &*it;
    }
    if (!target)
        return false;
    PulseLoop::Lock lock(loop);
    int success = 0;
    const bool done = loop.wait(pa_context_set_default_source(
        loop.context(), target->input.constData(),
        [](pa_context*, int ok, void* out) { *static_cast<int*>(out) = ok; }, &success));
    // A finished request can still be a refusal: done says that the answer came, success holds
    // what it said.
    return done && success;
}

bool isStationDefaultInput(const QString& deviceName)
{
    PulseLoop loop(queryTimeoutMs);
    const auto s = read(loop, true);
    const Device* d = s ? find(*s, deviceName) : nullptr;
    return d && d->id == defaultOf(*s);
}

bool isRunningSomewhere(quint32 device)
{
    PulseLoop loop(queryTimeoutMs);
    const auto s = read(loop, false);
    if (!s)
        return false;
    const auto it = std::ranges::find(s->devices, device, &Device::id);
    return it != s->devices.end() && it->running;
}

bool anyOtherInput()
{
    PulseLoop loop(queryTimeoutMs);
    if (!loop.ready())
        return true;
    struct Found {
        bool any = false;
    } found;
    PulseLoop::Lock lock(loop);
    const bool done = loop.wait(pa_context_get_source_output_info_list(
        loop.context(),
        [](pa_context*, const pa_source_output_info* info, int eol, void* out) {
            if (eol != 0 || !info || info->corked)
                return;
            // A stream whose process is not named counts as another program's.
            const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            // A missing process id becomes an empty string and then 0, which is never our own pid.
            // If ours is 4242, a stream of 4242 is passed over and one of 977 sets the flag.
            if (QByteArray(pid ? pid : "").toLongLong() != qint64(::getpid()))
                static_cast<Found*>(out)->any = true;
        },
        &found));
    return !done || found.any;
}

// The listener's state, touched only on its loop's thread (or under its lock).
struct Listener::Impl {
    quint32 source = PA_INVALID_INDEX; // the device's input side
    quint32 sink = PA_INVALID_INDEX;   // and its sink, when it has one
    std::function<void()> changed;
    bool running = false;
    bool sourceRunning = false, sinkRunning = false;
    int pending = 0;    // answers still to come for the current read
    bool again = false; // an event came in while reading
    bool subscribed = false;
    PulseLoop loop{queryTimeoutMs}; // last: stops before the rest goes

    void refresh();
    void settle();
};

// Starts one read of the device's state. It must run on the loop's thread or under its lock, so
// that no answer can arrive before its query is counted in pending.
void Listener::Impl::refresh()
{
    if (pending > 0) {
        // However many events come in during a read, they fold into one more read after it, which
        // settle() starts.
        again = true;
        return;
    }
    pa_context* c = loop.context();
    auto onSourceState = [](pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* d = static_cast<Impl*>(self);
        // An entry only records the state; the end marker that follows it does the counting, so a
        // query lowers pending once, not twice.
        if (eol == 0 && info) {
            d->sourceRunning = info->state == PA_SOURCE_RUNNING;
            return;
        }
        if (eol < 0)
            d->sourceRunning = false; // gone
        d->settle();
    };
    auto onSinkState = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* d = static_cast<Impl*>(self);
        if (eol == 0 && info) {
            d->sinkRunning = info->state == PA_SINK_RUNNING;
            return;
        }
        if (eol < 0)
            d->sinkRunning = false;
        d->settle();
    };
    if (pa_operation* op = pa_context_get_source_info_by_index(c, source, onSourceState, this)) {
        ++pending;
        pa_operation_unref(op);
    }
    // A source of its own has no sink, so one answer completes the read and sinkRunning stays
    // false.
    if (sink != PA_INVALID_INDEX)
        if (pa_operation* op = pa_context_get_sink_info_by_index(c, sink, onSinkState, this)) {
            ++pending;
            pa_operation_unref(op);
        }
}

// Counts one query as answered and finishes the read with the last. For a monitor pending goes
// from 2 to 1 to 0, and only at 0 are the two halves combined, so a new half is not compared
// together with an old one.
void Listener::Impl::settle()
{
    if (--pending > 0)
        return;
    loop.signal();
    const bool now = sourceRunning || sinkRunning;
    // If the sink stops while the source still runs, the combined flag is unchanged and nothing is
    // reported.
    if (subscribed && now != running && changed)
        changed();
    running = now;
    // An event during the read may stand for a change made after the server gave its answer, so
    // the state is asked for once more.
    if (std::exchange(again, false))
        refresh();
}

Listener::Listener(quint32 device, std::function<void()> changed) : d(std::make_unique<Impl>())
{
    if (!d->loop.ready() || device == 0)
        return;
    PulseLoop::Lock lock(d->loop);
    d->source = device - 1;
    struct Side {
        quint32 sink = PA_INVALID_INDEX;
        bool found = false;
    } side;
    const bool known = d->loop.wait(pa_context_get_source_info_by_index(
        d->loop.context(), d->source,
        [](pa_context*, const pa_source_info* info, int eol, void* out) {
            if (eol == 0 && info)
                *static_cast<Side*>(out) = {info->monitor_of_sink, true};
        },
        &side));
    if (!known || !side.found)
        return;
    d->sink = side.sink;
    d->changed = std::move(changed);
    pa_context_set_subscribe_callback(
        d->loop.context(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
            switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
            case PA_SUBSCRIPTION_EVENT_SINK:
            case PA_SUBSCRIPTION_EVENT_SOURCE:
            case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
                // Events are not matched against our index. The read asks only for our own device,
                // so a change elsewhere costs a query and reports nothing.
                static_cast<Impl*>(self)->refresh();
                break;
            default:
                break;
            }
        },
        d.get());
    const auto mask =
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                               PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
    if (!d->loop.wait(pa_context_subscribe(d->loop.context(), mask, nullptr, nullptr)))
        return;
    // The first read only learns the flag; changes from then on are news.
    d->refresh();
    d->loop.waitUntil([this] { return d->pending == 0; });
    d->subscribed = true;
    // The time limit was for the start; the connection now stays open as long as the listener.
    d->loop.clearDeadline();
}

Listener::~Listener() = default;

bool Listener::listening() const
{
    if (!d->loop.ready())
        return false;
    PulseLoop::Lock lock(d->loop);
    // A connection lost after a good start turns this false as well.
    return d->subscribed && PA_CONTEXT_IS_GOOD(pa_context_get_state(d->loop.context()));
}

} // namespace AudioDevices
