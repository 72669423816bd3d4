// The sound server's client library is loaded the first time the program speaks to the server,
// not with the program: with the eleven libraries it brings it was a tenth of the start of a
// picture, which never plays a sound. Each function the audio layer calls is defined here as
// its header declares it (the compiler holds the two alike) and passes the call on. Without the
// library a call returns nothing, which the layer reads as a server it cannot reach.

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <dlfcn.h>

#include <type_traits>

namespace {

// One handle serves all the wrappers below. The static is set on the first call, and other threads
// that arrive meanwhile wait for it, so the load is tried once per run: a failed load stays null
// and is not tried again. Nothing closes the handle, which keeps the function pointers held by the
// wrappers valid.
void* library()
{
    // RTLD_NOW binds the library's undefined functions during the load, so a library that cannot
    // be bound fails here with null and not in the middle of a later call. RTLD_LOCAL keeps its
    // names out of the lookups of objects loaded afterwards; dlsym with this handle still finds
    // them.
    static void* const handle = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Function cannot be deduced, so the caller must name the exact pointer type: dlsym gives an
// untyped address and the cast checks nothing. Null stands both for a missing library and for one
// without that name, so an older library costs only the functions it lacks.
template <typename Function>
Function symbol(const char* name)
{
    void* const handle = library();
    // The handle must be tested first. In glibc a null handle is RTLD_DEFAULT, with which dlsym
    // searches the program too and could return the wrapper of the same name, which would then
    // call itself without end.
    return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

// Stands in for a function that was not found: null for a pointer, zero for a number or an enum.
// Zero reads as PA_CONTEXT_UNCONNECTED for a context's state but as success for an int such as
// pa_context_connect's, so a caller must check the pointer from pa_threaded_mainloop_new or
// pa_context_new_with_proplist before it relies on an int.
template <typename Result>
Result nothing()
{
    // For void the branch is dropped and the function just ends. A void function may return a void
    // expression, so one macro body fits both kinds of result.
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace

// Defines one function under the header's own name. decltype(&name) takes the pointer type from
// the declaration and #name the text to look up; the static makes that lookup happen once per
// function, on its first call. params and args carry their own parentheses, so their commas do not
// split the macro's arguments: with (c, cb, userdata) the last line becomes return real (c, cb,
// userdata). A variadic function cannot be passed on this way.
#define PELORIX_PULSE(result, name, params, args)                                                  \
    extern "C" result name params                                                                  \
    {                                                                                              \
        static const auto real = symbol<decltype(&name)>(#name);                                   \
        if (!real)                                                                                 \
            return nothing<result>();                                                              \
        return real args;                                                                          \
    }

using ChannelMap = pa_channel_map*;
using Context = pa_context*;
using Volume = pa_cvolume*;
using Operation = pa_operation*;
using Proplist = pa_proplist*;
using Stream = pa_stream*;
using Text = const char*;
using TimeEvent = pa_time_event*;
using Mainloop = pa_threaded_mainloop*;
using MainloopApi = pa_mainloop_api*;

// A libpulse function newly called by the program needs a line here, or the linker finds no
// definition for it; helpers that are inline in the headers, such as PA_CONTEXT_IS_GOOD, need
// none. args must repeat the parameter names in the order of params. A function without parameters
// takes (void) and ().
PELORIX_PULSE(ChannelMap, pa_channel_map_init_mono, (pa_channel_map* m), (m))
PELORIX_PULSE(int, pa_context_connect,
              (pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
              (c, server, flags, api))
PELORIX_PULSE(void, pa_context_disconnect, (pa_context* c), (c))
PELORIX_PULSE(int, pa_context_errno, (const pa_context* c), (c))
PELORIX_PULSE(Operation, pa_context_get_server_info,
              (pa_context* c, pa_server_info_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(Operation, pa_context_get_sink_info_by_index,
              (pa_context* c, uint32_t idx, pa_sink_info_cb_t cb, void* userdata),
              (c, idx, cb, userdata))
PELORIX_PULSE(Operation, pa_context_get_sink_info_list,
              (pa_context* c, pa_sink_info_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(Operation, pa_context_get_source_info_by_index,
              (pa_context* c, uint32_t idx, pa_source_info_cb_t cb, void* userdata),
              (c, idx, cb, userdata))
PELORIX_PULSE(Operation, pa_context_get_source_info_list,
              (pa_context* c, pa_source_info_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(Operation, pa_context_get_source_output_info_list,
              (pa_context* c, pa_source_output_info_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
PELORIX_PULSE(Context, pa_context_new_with_proplist,
              (pa_mainloop_api* mainloop, const char* name, const pa_proplist* proplist),
              (mainloop, name, proplist))
PELORIX_PULSE(TimeEvent, pa_context_rttime_new,
              (const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb, void* userdata),
              (c, usec, cb, userdata))
PELORIX_PULSE(Operation, pa_context_set_default_source,
              (pa_context* c, const char* name, pa_context_success_cb_t cb, void* userdata),
              (c, name, cb, userdata))
PELORIX_PULSE(void, pa_context_set_state_callback,
              (pa_context* c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(void, pa_context_set_subscribe_callback,
              (pa_context* c, pa_context_subscribe_cb_t cb, void* userdata), (c, cb, userdata))
PELORIX_PULSE(Operation, pa_context_subscribe,
              (pa_context* c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void* userdata),
              (c, m, cb, userdata))
PELORIX_PULSE(void, pa_context_unref, (pa_context* c), (c))
PELORIX_PULSE(Volume, pa_cvolume_set, (pa_cvolume* a, unsigned channels, pa_volume_t v),
              (a, channels, v))
PELORIX_PULSE(void, pa_operation_cancel, (pa_operation* o), (o))
PELORIX_PULSE(pa_operation_state_t, pa_operation_get_state, (const pa_operation* o), (o))
PELORIX_PULSE(void, pa_operation_set_state_callback,
              (pa_operation* o, pa_operation_notify_cb_t cb, void* userdata), (o, cb, userdata))
PELORIX_PULSE(void, pa_operation_unref, (pa_operation* o), (o))
PELORIX_PULSE(void, pa_proplist_free, (pa_proplist* p), (p))
PELORIX_PULSE(Text, pa_proplist_gets, (const pa_proplist* p, const char* key), (p, key))
PELORIX_PULSE(Proplist, pa_proplist_new, (void), ())
PELORIX_PULSE(int, pa_proplist_sets, (pa_proplist* p, const char* key, const char* value),
              (p, key, value))
PELORIX_PULSE(pa_usec_t, pa_rtclock_now, (void), ())
PELORIX_PULSE(int, pa_stream_begin_write, (pa_stream* p, void** data, size_t* nbytes),
              (p, data, nbytes))
PELORIX_PULSE(int, pa_stream_cancel_write, (pa_stream* p), (p))
PELORIX_PULSE(int, pa_stream_connect_playback,
              (pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
               const pa_cvolume* volume, pa_stream* sync_stream),
              (s, dev, attr, flags, volume, sync_stream))
PELORIX_PULSE(int, pa_stream_disconnect, (pa_stream* s), (s))
PELORIX_PULSE(pa_stream_state_t, pa_stream_get_state, (const pa_stream* p), (p))
PELORIX_PULSE(Stream, pa_stream_new_with_proplist,
              (pa_context* c, const char* name, const pa_sample_spec* ss,
               const pa_channel_map* map, pa_proplist* p),
              (c, name, ss, map, p))
PELORIX_PULSE(void, pa_stream_set_state_callback,
              (pa_stream* s, pa_stream_notify_cb_t cb, void* userdata), (s, cb, userdata))
PELORIX_PULSE(void, pa_stream_set_write_callback,
              (pa_stream* p, pa_stream_request_cb_t cb, void* userdata), (p, cb, userdata))
PELORIX_PULSE(void, pa_stream_unref, (pa_stream* s), (s))
PELORIX_PULSE(int, pa_stream_write,
              (pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset,
               pa_seek_mode_t seek),
              (p, data, nbytes, free_cb, offset, seek))
PELORIX_PULSE(Text, pa_strerror, (int error), (error))
PELORIX_PULSE(void, pa_threaded_mainloop_free, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(MainloopApi, pa_threaded_mainloop_get_api, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(Mainloop, pa_threaded_mainloop_new, (void), ())
PELORIX_PULSE(void, pa_threaded_mainloop_set_name, (pa_threaded_mainloop* m, const char* name),
              (m, name))
PELORIX_PULSE(void, pa_threaded_mainloop_signal, (pa_threaded_mainloop* m, int wait_for_accept),
              (m, wait_for_accept))
PELORIX_PULSE(int, pa_threaded_mainloop_start, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(void, pa_threaded_mainloop_wait, (pa_threaded_mainloop* m), (m))
PELORIX_PULSE(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec* spec), (t, spec))
