/*
 * Starts child processes and a private PulseAudio server, records what its null sink plays and
 * checks a recording against the render it came from. SoundServer builds on Child and run(): its
 * constructor loads the sink and waits until clients can connect, and env() points later programs
 * at its socket. A recording is taken either by a parec child writing to a file or by
 * TimedRecording, whose libpulse thread gathers samples with time stamps that fit() turns into a
 * line after stop(). compare_blocks() takes the samples as plain bytes, in frames of 4.
 */
#include "tests/support/sound_server.h"

#include <cstring>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vex::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t BLOCK_BYTES = 4096; // 1024 stereo 16-bit frames

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The result is a byte offset on a frame boundary, or pcm.size() when every whole frame is silent,
// so that sound_bytes() then gives 0.
size_t first_sound(const std::vector<uint8_t>& pcm) {
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4)
        if (pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]) return i;
    return pcm.size();
}

} // namespace

// True means only that the fork worked. A program that cannot be executed exits with 127, which
// wait() reports as a nonzero wait status.
bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& stdout_path, const std::string& stderr_path) {
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setpgid(0, 0); // a signal for the child's group reaches what it starts (wine's server)
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (err >= 0) dup2(err, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return true;
}

int Child::wait(int timeout_ms) {
    if (pid < 0) return -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        // Checked before the deadline, so a child that has already finished gives its status even
        // with a timeout of 0.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        sleep_ms(5);
    }
    // The process is reaped and the system may reuse its id; -1 makes a later stop() or wait()
    // return at once instead of signalling another process.
    pid = -1;
    return status;
}

int Child::stop(int sig) {
    if (pid < 0) return -1;
    kill(pid, sig);
    return wait(5000);
}

int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms,
        const std::string& stdout_path, const std::string& stderr_path) {
    Child c;
    if (!c.start(argv, env, stdout_path, stderr_path)) return -1;
    return c.wait(timeout_ms);
}

SoundServer::SoundServer(Sink sink) {
    if (!on_path("pulseaudio") || !on_path("pactl") || !on_path("parec") || !on_path("pacat")) {
        error_ = "pulseaudio and pulseaudio-utils are not installed (scripts/deps.sh sound)";
        return;
    }
    char tmpl[] = "/tmp/vex-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "no temporary directory for the server";
        return;
    }
    dir_ = tmpl;
    // A null sink kept clocked like a sound card: a silent loopback holds it at a 10 ms
    // latency. Alone, the null sink wakes a new stream only at the end of its 2 s idle block.
    // No rewinds: the monitor cannot take back what it has recorded, so a stream mixed in
    // by a rewind would lose its first milliseconds there.
    const std::string socket = dir_ + "/native";
    // With -n no default script is read, so only the modules named here load. Staying in the
    // foreground keeps server_.pid the server itself, and an idle time of -1 keeps it up with no
    // client.
    std::vector<std::string> argv = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=false",
                                     "--log-target=stderr",
                                     "-L",
                                     "module-null-sink sink_name=vexsink rate=48000 channels=2"};
    const bool clocked = sink == Sink::recording;
    // Has to come before the insertions below, while the null sink's arguments are still the last
    // element.
    if (clocked) argv.back() += " norewinds=1";
    if (clocked)
        argv.insert(argv.end(),
                    {"-L", "module-null-source source_name=vexsilence rate=48000 channels=2", "-L",
                     "module-loopback source=vexsilence sink=vexsink latency_msec=10"});
    argv.insert(argv.end(),
                {"-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    server_.start(
        argv,
        {"XDG_RUNTIME_DIR=" + dir_, "PULSE_RUNTIME_PATH=" + dir_ + "/runtime", "HOME=" + dir_},
        "/dev/null", dir_ + "/server.log");
    const auto end = Clock::now() + std::chrono::seconds(5);
    // Asks the server for its info until it answers, pausing 50 ms between tries. Gives up after 5
    // s, or as soon as a failed try finds that the server has exited; the start of its log then
    // becomes the error.
    while (run({"pactl", "-s", "unix:" + socket, "info"}, {}, 2000) != 0) {
        if (Clock::now() >= end || waitpid(server_.pid, nullptr, WNOHANG) == server_.pid) {
            std::ifstream log(dir_ + "/server.log");
            std::string text((std::istreambuf_iterator<char>(log)), {});
            error_ = "the PulseAudio server did not start: " + text.substr(0, 400);
            return;
        }
        sleep_ms(50);
    }
    if (clocked && !warm_up()) error_ = "the null sink did not start running";
}

bool SoundServer::warm_up() {
    // Until the loopback has woken the sink, a short low-latency stream takes up to 2 s.
    const std::string silence = dir_ + "/silence.raw";
    std::ofstream(silence, std::ios::binary) << std::string(4800 * 4, '\0');
    const auto end = Clock::now() + std::chrono::seconds(6);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (run({"pacat", "--latency-msec=10", "--format=s16le", "--rate=48000", "--channels=2",
                 "--raw", silence},
                env(), 5000) != 0)
            return false;
        // The file holds 4800 frames, 100 ms of sound, which a running sink plays well within 250
        // ms. A run of, say, 1.5 s had to wait for the sink, so another is tried until 6 s have
        // passed.
        if (Clock::now() - t0 < std::chrono::milliseconds(250)) return true;
    }
    return false;
}

SoundServer::~SoundServer() {
    // The recorder goes first, while the server it reads from is still there; the directory goes
    // last, after both have ended. stop() returns at once for a child that was never started.
    recorder_.stop(SIGTERM);
    server_.stop(SIGTERM);
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void SoundServer::kill_server() {
    server_.stop(SIGKILL);
}

std::vector<std::string> SoundServer::env() const {
    return {"PULSE_SERVER=unix:" + dir_ + "/native", "SDL_AUDIODRIVER=pulseaudio",
            "XDG_RUNTIME_DIR=" + dir_, "PULSE_RUNTIME_PATH=" + dir_ + "/runtime"};
}

bool SoundServer::start_recording(const std::string& path) {
    record_path_ = path;
    if (!recorder_.start({"parec", "-d", "vexsink.monitor", "--format=s16le", "--rate=48000",
                          "--channels=2", "--raw", "--latency-msec=20"},
                         env(), path))
        return false;
    // The monitor carries the loopback's silence from the first moment it records.
    const auto end = Clock::now() + std::chrono::seconds(3);
    // A successful fork proves little about parec; the first bytes in the file show that recording
    // is under way. On false the recorder is left for stop_recording() or the destructor to end.
    std::error_code ec;
    while (Clock::now() < end) {
        if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return true;
        sleep_ms(5);
    }
    return false;
}

std::vector<uint8_t> SoundServer::stop_recording() {
    recorder_.stop(SIGTERM);
    return read_file(record_path_);
}

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The monitor through libpulse's asynchronous API: the simple one reports a negative latency as
// 0, and a monitor's latency is the sink's, negative (its frames are captured before they play).
struct TimedRecording::Pulse {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
};

namespace {

// Wakes start() from pa_threaded_mainloop_wait, so that it looks at the context's or stream's
// state again.
void signal_loop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

bool TimedRecording::start(const SoundServer& server) {
    // Ends an earlier recording, since pulse_ is replaced below. A return of false after that
    // leaves pulse_ as far as it got, the rest null, and stop() releases what is there.
    stop();
    pulse_ = new Pulse;
    Pulse& p = *pulse_;
    p.loop = pa_threaded_mainloop_new();
    if (!p.loop) return false;
    p.context = pa_context_new(pa_threaded_mainloop_get_api(p.loop), "vex-test");
    if (!p.context) return false;
    pa_context_set_state_callback(
        p.context, [](pa_context*, void* loop) { signal_loop(loop); }, p.loop);
    const std::string address = "unix:" + server.dir() + "/native";
    if (pa_context_connect(p.context, address.c_str(), PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        pa_threaded_mainloop_start(p.loop) < 0)
        return false;
    // The state is read with the loop locked, and the wait gives up the lock while it sleeps, so a
    // change cannot slip in between the check and the wait.
    pa_threaded_mainloop_lock(p.loop);
    pa_context_state_t context_state;
    while ((context_state = pa_context_get_state(p.context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(context_state))
        pa_threaded_mainloop_wait(p.loop);
    bool ok = context_state == PA_CONTEXT_READY;
    if (ok) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 2};
        p.stream = pa_stream_new(p.context, "timed recording", &format, nullptr);
        ok = p.stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(
            p.stream, [](pa_stream*, void* loop) { signal_loop(loop); }, p.loop);
        pa_stream_set_read_callback(
            p.stream,
            [](pa_stream* s, size_t, void* self) { static_cast<TimedRecording*>(self)->read(s); },
            this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = 240 * 4; // 5 ms a read
        // The timing as the simple API asks for it: updated by itself, interpolated between.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_record(p.stream, "vexsink.monitor", &attr, flags) == 0;
        pa_stream_state_t stream_state;
        while (ok && (stream_state = pa_stream_get_state(p.stream)) != PA_STREAM_READY)
            if (PA_STREAM_IS_GOOD(stream_state))
                pa_threaded_mainloop_wait(p.loop);
            else
                ok = false;
    }
    pa_threaded_mainloop_unlock(p.loop);
    return ok;
}

// On the main loop's thread: everything the server has sent, then a stamp for its last frame.
void TimedRecording::read(void* stream) {
    auto* s = static_cast<pa_stream*>(stream);
    const void* data = nullptr;
    size_t bytes = 0;
    bool any = false;
    // Peeking does not consume: each fragment, a hole included, must be dropped before the next
    // one shows. Filling holes with zeros keeps byte position / 4 equal to the frame number the
    // stamps use.
    while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        if (data)
            pcm_.insert(pcm_.end(), static_cast<const uint8_t*>(data),
                        static_cast<const uint8_t*>(data) + bytes);
        else
            pcm_.insert(pcm_.end(), bytes, 0); // a hole: the server lost that much
        pa_stream_drop(s);
        any = true;
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (!any || pcm_.size() < 4 || pa_stream_get_latency(s, &latency, &negative) < 0) return;
    // A latency of 3000 us flagged negative becomes -3,000,000 ns; subtracting it below puts the
    // stamp 3 ms after now.
    const double latency_ns = (negative ? -1.0 : 1.0) * static_cast<double>(latency) * 1000;
    // The last frame read is heard `latency` after now (before it, for a negative latency).
    stamps_.emplace_back(static_cast<double>(pcm_.size() / 4 - 1),
                         static_cast<double>(monotonic_ns()) - latency_ns);
}

void TimedRecording::stop() {
    if (!pulse_) return;
    Pulse& p = *pulse_;
    // Stopped without holding the lock, which the thread may need to finish. Until then pcm_ and
    // stamps_ belong to that thread, so they are to be read only after stop(). The stream, context
    // and loop are then released in that order, each depending on the next.
    if (p.loop) pa_threaded_mainloop_stop(p.loop); // no read runs from here on
    if (p.stream) {
        pa_stream_disconnect(p.stream);
        pa_stream_unref(p.stream);
    }
    if (p.context) {
        pa_context_disconnect(p.context);
        pa_context_unref(p.context);
    }
    if (p.loop) pa_threaded_mainloop_free(p.loop);
    delete pulse_;
    pulse_ = nullptr;
}

void TimedRecording::fit() {
    // One stamp gives no slope: the nominal 48000 frames a second and a start of 0 remain.
    if (stamps_.size() < 2) return;
    // Centred sums, for precision with nanosecond stamps.
    double mx = 0, my = 0;
    for (auto [x, y] : stamps_) mx += x, my += y;
    mx /= stamps_.size(), my /= stamps_.size();
    double sxx = 0, sxy = 0;
    for (auto [x, y] : stamps_) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my);
    // The slope is the sink's measured pace: stamps for frames 239 and 479 that lie 5,000,000 ns
    // apart give 5,000,000 / 240, about 20833.3 ns a frame.
    ns_per_frame_ = sxy / sxx;
    start_ = my - ns_per_frame_ * mx;
}

BusyCores::BusyCores(int count) {
    if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < count; ++i) {
        loops_.emplace_back();
        loops_.back().start({"sh", "-c", "while :; do :; done"});
    }
}

BusyCores::~BusyCores() {
    // A Child does not end its process when it is destroyed, so each loop is killed and reaped
    // here.
    for (Child& c : loops_) c.stop(SIGKILL);
}

size_t sound_bytes(const std::vector<uint8_t>& pcm) {
    return pcm.size() - first_sound(pcm);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

BlocksHeard compare_blocks(const std::vector<uint8_t>& rendered,
                           const std::vector<uint8_t>& recorded) {
    BlocksHeard r;
    const size_t r0 = first_sound(rendered), p0 = first_sound(recorded);
    // The render's own leading silence stays in front of its first sound.
    const size_t lead = r0 < p0 ? r0 : p0;
    // With the render's first sound at byte 400 and the recording's at 1000, lead is 400 and play
    // starts at byte 600, so both have 100 silent frames in front.
    const uint8_t* play = recorded.data() + (p0 - lead);
    const size_t play_frames = (recorded.size() - (p0 - lead)) / 4;
    const size_t frames = rendered.size() / 4;
    r.rendered = (rendered.size() + BLOCK_BYTES - 1) / BLOCK_BYTES;
    if (r0 >= rendered.size()) {
        r.first_wrong = 0;
        r.summary = "the render is silent";
        return r;
    }
    // Frame by frame, in order. Where the recording holds silence that the render does not, the
    // server inserted it (an underrun): the render goes on after it.
    auto frame = [](const uint8_t* p, size_t f) {
        uint32_t v;
        std::memcpy(&v, p + 4 * f, 4);
        return v;
    };
    size_t f = 0, h = 0, gap = 0; // gap: silent frames skipped since the last match
    while (f < frames && h < play_frames) {
        const uint32_t want = frame(rendered.data(), f), got = frame(play, h);
        if (want == got) {
            // A match ends a pending gap. If 480 silent frames were skipped before the render's
            // frame 2100, this adds one gap and 480 gap frames, and the first gap's block is 2100
            // / 1024 = 2.
            if (gap && r.gaps == 0) r.first_gap_block = f / (BLOCK_BYTES / 4);
            if (gap) ++r.gaps, r.gap_frames += gap, gap = 0;
            ++f, ++h;
        } else if (got == 0) {
            ++gap, ++h; // counted once the render goes on after it: silence at the end is none
        } else {
            break;
        }
    }
    // For a render of 2500 frames, stopping at frame 2100 gives 2 blocks heard; reaching 2500
    // gives 2 and the partial last block, so 3, the same as rendered.
    r.heard = f / (BLOCK_BYTES / 4) + (f == frames && frames % (BLOCK_BYTES / 4) != 0 ? 1 : 0);
    if (r.heard < r.rendered) r.first_wrong = r.heard;
    r.summary = "heard " + std::to_string(r.heard) + " of " + std::to_string(r.rendered) +
                " blocks bit for bit, in order";
    if (r.gaps)
        r.summary += ", with " + std::to_string(r.gaps) + " stretches of silence inserted (" +
                     std::to_string(r.gap_frames) + " frames, the first before block " +
                     std::to_string(r.first_gap_block) + ")";
    // Frames left on both sides mean that the loop stopped at a difference: at frame 2100, block 2
    // differs from frame 52 on.
    if (r.heard < r.rendered)
        r.summary += f < frames && h < play_frames
                         ? "; block " + std::to_string(r.heard) + " differs from frame " +
                               std::to_string(f % (BLOCK_BYTES / 4)) + " on"
                         : "; the recording ends in block " + std::to_string(r.heard);
    return r;
}

} // namespace vex::test
