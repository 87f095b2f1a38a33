// PulseAudio way of the Linux backend: a playback stream of its own on a threaded main loop, so
// that the player chooses the server's buffering, hears the server's own latency (for the heard
// clock) and drops what the server holds at a stop instead of waiting for it to drain.
//
// Write callback rules, as for any audio callback: no allocation, no locks of ours, no I/O; the
// main loop's lock is held by libpulse around it. libpulse is loaded when a device is first
// opened, as SDL is.
#include "player/base/thread.h"
#include "player/device/device_native.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <new>

namespace vex {

namespace {

// The server's buffering, sink included (PA_STREAM_ADJUST_LATENCY), and how much it asks for at
// a time. By default enough for the write callback to be 50 ms late on a loaded machine
// without a gap; a stop drops it, so it costs no stop time, only what a start needs to fill.
// Low latency keeps 25 ms, which a real-time audio thread refills in time; with every core busy
// the server's own main thread, which takes the data and is not real-time, is late more often
// with less (15 and 20 ms broke up several times a minute), and a control still is heard within
// 22 ms.
constexpr uint32_t TARGET_MS = 60, REQUEST_MS = 10;
constexpr uint32_t LOW_TARGET_MS = 25, LOW_REQUEST_MS = 5;
constexpr uint32_t MAX_PIECE = 65536;

struct PulseCalls {
    decltype(&pa_threaded_mainloop_new) mainloop_new;
    decltype(&pa_threaded_mainloop_free) mainloop_free;
    decltype(&pa_threaded_mainloop_start) mainloop_start;
    decltype(&pa_threaded_mainloop_stop) mainloop_stop;
    decltype(&pa_threaded_mainloop_lock) lock;
    decltype(&pa_threaded_mainloop_unlock) unlock;
    decltype(&pa_threaded_mainloop_wait) wait;
    decltype(&pa_threaded_mainloop_signal) signal;
    decltype(&pa_threaded_mainloop_get_api) get_api;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_stream_new) stream_new;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback;
    decltype(&pa_stream_set_latency_update_callback) stream_set_latency_update_callback;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_begin_write) stream_begin_write;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_stream_get_time) stream_get_time;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_unref) stream_unref;
};

// Null when libpulse is not installed. Loaded for the life of the process, as SDL is.
const PulseCalls* pulse_calls() {
    static const PulseCalls* const calls = []() -> const PulseCalls* {
        static PulseCalls c;
        void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        bool ok = resolve(lib, "pa_threaded_mainloop_new", c.mainloop_new) &&
                  resolve(lib, "pa_threaded_mainloop_free", c.mainloop_free) &&
                  resolve(lib, "pa_threaded_mainloop_start", c.mainloop_start) &&
                  resolve(lib, "pa_threaded_mainloop_stop", c.mainloop_stop) &&
                  resolve(lib, "pa_threaded_mainloop_lock", c.lock) &&
                  resolve(lib, "pa_threaded_mainloop_unlock", c.unlock) &&
                  resolve(lib, "pa_threaded_mainloop_wait", c.wait) &&
                  resolve(lib, "pa_threaded_mainloop_signal", c.signal) &&
                  resolve(lib, "pa_threaded_mainloop_get_api", c.get_api) &&
                  resolve(lib, "pa_context_new", c.context_new) &&
                  resolve(lib, "pa_context_set_state_callback", c.context_set_state_callback) &&
                  resolve(lib, "pa_context_connect", c.context_connect) &&
                  resolve(lib, "pa_context_get_state", c.context_get_state) &&
                  resolve(lib, "pa_context_disconnect", c.context_disconnect) &&
                  resolve(lib, "pa_context_unref", c.context_unref) &&
                  resolve(lib, "pa_stream_new", c.stream_new) &&
                  resolve(lib, "pa_stream_set_state_callback", c.stream_set_state_callback) &&
                  resolve(lib, "pa_stream_set_write_callback", c.stream_set_write_callback) &&
                  resolve(lib, "pa_stream_set_latency_update_callback",
                          c.stream_set_latency_update_callback) &&
                  resolve(lib, "pa_stream_connect_playback", c.stream_connect_playback) &&
                  resolve(lib, "pa_stream_get_state", c.stream_get_state) &&
                  resolve(lib, "pa_stream_begin_write", c.stream_begin_write) &&
                  resolve(lib, "pa_stream_write", c.stream_write) &&
                  resolve(lib, "pa_stream_get_time", c.stream_get_time) &&
                  resolve(lib, "pa_stream_disconnect", c.stream_disconnect) &&
                  resolve(lib, "pa_stream_unref", c.stream_unref);
        return ok ? &c : nullptr;
    }();
    return calls;
}

} // namespace

struct PulseOut {
    const PulseCalls* pa = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool moved = false; // main loop thread: the stream's time has moved since the start
    DevDevice* device = nullptr;
};

namespace {

uint32_t bytes_for_ms(uint32_t ms) {
    return DEV_BYTES_PER_SECOND / 1000 * ms;
}

// A server that ends (or drops the stream) fails the context or the stream; the write callback
// is then never called again, and the device is lost for good.
void on_context_state(pa_context* context, void* user) {
    auto* out = static_cast<PulseOut*>(user);
    if (!PA_CONTEXT_IS_GOOD(out->pa->context_get_state(context)))
        out->device->lost.store(true, std::memory_order_relaxed);
    out->pa->signal(out->loop, 0);
}

void on_stream_state(pa_stream* stream, void* user) {
    auto* out = static_cast<PulseOut*>(user);
    if (!PA_STREAM_IS_GOOD(out->pa->stream_get_state(stream)))
        out->device->lost.store(true, std::memory_order_relaxed);
    out->pa->signal(out->loop, 0);
}

// Where the listener is: the stream's time is what the speaker plays now (the server's and the
// sink's latency taken off, interpolated between the server's reports), read against the
// monotonic clock. Until it first moves (before the first sound), the clock stands.
void publish_clock(pa_stream* stream, DevDevice& d) {
    pa_usec_t usec = 0;
    if (d.pulse->pa->stream_get_time(stream, &usec) != 0) return;
    uint64_t heard = usec * DEV_BYTES_PER_SECOND / 1000000 & ~uint64_t{DEV_FRAME_BYTES - 1};
    if (heard > d.taken) heard = d.taken;
    DevClock c;
    c.heard = static_cast<uint32_t>(heard);
    // Two readings close together may tell the same time: only the start waits for it to move.
    if (heard > 0) d.pulse->moved = true;
    c.limit = d.pulse->moved ? static_cast<uint32_t>(d.taken) : c.heard;
    c.time_ns = out_now_ns();
    d.clock.store(c);
}

void on_latency_update(pa_stream* stream, void* user) {
    publish_clock(stream, *static_cast<DevDevice*>(user));
}

// What the server asks for, then where the listener is.
void on_write(pa_stream* stream, size_t bytes, void* user) {
    auto& d = *static_cast<DevDevice*>(user);
    const PulseCalls& pa = *d.pulse->pa;
    while (bytes >= DEV_FRAME_BYTES) {
        void* data = nullptr;
        size_t n = bytes < MAX_PIECE ? bytes : MAX_PIECE;
        if (pa.stream_begin_write(stream, &data, &n) < 0 || !data) return;
        n &= ~size_t{DEV_FRAME_BYTES - 1};
        if (n == 0) return;
        dev_fill(d, static_cast<uint8_t*>(data), static_cast<uint32_t>(n));
        pa.stream_write(stream, data, n, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= n;
    }
    publish_clock(stream, d);
}

void release(PulseOut* out) {
    const PulseCalls& pa = *out->pa;
    if (out->loop) pa.mainloop_stop(out->loop);
    if (out->stream) pa.stream_unref(out->stream);
    if (out->context) {
        pa.context_disconnect(out->context);
        pa.context_unref(out->context);
    }
    if (out->loop) pa.mainloop_free(out->loop);
    delete out;
}

} // namespace

bool pulse_open(DevDevice& d) {
    const PulseCalls* pa = pulse_calls();
    if (!pa) return false;
    auto* out = new (std::nothrow) PulseOut;
    if (!out) return false;
    out->pa = pa;
    out->device = &d;
    out->loop = pa->mainloop_new();
    if (!out->loop) {
        release(out);
        return false;
    }
    out->context = pa->context_new(pa->get_api(out->loop), "Vexomarin");
    if (!out->context) {
        release(out);
        return false;
    }
    pa->context_set_state_callback(out->context, on_context_state, out);
    // No server started on our behalf: without one, SDL's other drivers are tried.
    if (pa->context_connect(out->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa->mainloop_start(out->loop) < 0) {
        release(out);
        return false;
    }
    d.pulse = out; // before any callback can look
    pa->lock(out->loop);
    pa_context_state_t state;
    while ((state = pa->context_get_state(out->context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(state))
        pa->wait(out->loop);
    bool ok = state == PA_CONTEXT_READY;
    if (ok) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, MIX_RATE, DEV_CHANNELS};
        out->stream = pa->stream_new(out->context, "music", &format, nullptr);
        ok = out->stream != nullptr;
    }
    if (ok) {
        pa->stream_set_state_callback(out->stream, on_stream_state, out);
        pa->stream_set_write_callback(out->stream, on_write, &d);
        pa->stream_set_latency_update_callback(out->stream, on_latency_update, &d);
    }
    pa->unlock(out->loop);
    if (!ok) {
        d.pulse = nullptr;
        release(out);
        return false;
    }
    return true;
}

bool pulse_start(DevDevice& d) {
    PulseOut* out = d.pulse;
    const PulseCalls& pa = *out->pa;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes_for_ms(d.low_latency ? LOW_TARGET_MS : TARGET_MS);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = bytes_for_ms(d.low_latency ? LOW_REQUEST_MS : REQUEST_MS);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    pa.lock(out->loop);
    bool ok = pa.stream_connect_playback(out->stream, nullptr, &attr, flags, nullptr, nullptr) == 0;
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    while (ok && (state = pa.stream_get_state(out->stream)) != PA_STREAM_READY &&
           PA_STREAM_IS_GOOD(state))
        pa.wait(out->loop);
    ok = ok && state == PA_STREAM_READY;
    pa.unlock(out->loop);
    return ok;
}

void pulse_close(DevDevice& d) {
    PulseOut* out = d.pulse;
    if (!out) return;
    const PulseCalls& pa = *out->pa;
    // Under the lock no write callback runs; disconnecting drops what the server still holds.
    pa.lock(out->loop);
    pa.stream_set_write_callback(out->stream, nullptr, nullptr);
    pa.stream_set_latency_update_callback(out->stream, nullptr, nullptr);
    pa.stream_set_state_callback(out->stream, nullptr, nullptr);
    pa.stream_disconnect(out->stream);
    pa.unlock(out->loop);
    release(out);
    d.pulse = nullptr;
}

} // namespace vex
