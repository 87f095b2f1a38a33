// A private PulseAudio server for the tests and benchmarks that play through a real sound
// server: a null sink ("vexsink") whose monitor is recorded, started and stopped by the test.
// Programs reach it through PULSE_SERVER (SDL's pulseaudio driver and Wine's winepulse both use
// libpulse). POSIX only.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vex::test {

// A child process with extra environment; its standard output may go to a file.
struct Child {
    pid_t pid = -1;
    // Starts argv[0] (looked up in PATH) with `env` ("NAME=value") added to this environment.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& stdout_path = "/dev/null",
               const std::string& stderr_path = "/dev/null");
    // Sends `sig`, waits; returns the wait status.
    int stop(int sig);
    // Waits at most timeout_ms, then kills; the wait status, or -1 after a kill.
    int wait(int timeout_ms);
};

// Runs a program to its end (at most timeout_ms); the wait status, -1 when it had to be killed.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        int timeout_ms = 60000, const std::string& stdout_path = "/dev/null",
        const std::string& stderr_path = "/dev/null");

class SoundServer {
  public:
    // Starts the server; on failure error() says why (no pulseaudio, it did not come up...).
    // The recording sink (the default) runs at 10 ms like a sound card and never rewinds; a
    // plain one is module-null-sink as a user loads it, which with its rewinds may hold a new
    // stream until its current 2 s idle block ends.
    enum class Sink { recording, plain };
    explicit SoundServer(Sink sink = Sink::recording);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool running() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The directory the server lives in; tests may put their files there.
    const std::string& dir() const { return dir_; }
    // PULSE_SERVER=..., plus what SDL needs to pick the server's driver.
    std::vector<std::string> env() const;

    // Ends the server at once, as a crash would, while its clients play on.
    void kill_server();

    // Records the sink's monitor (48000 Hz, s16le stereo) into a file until stop_recording.
    bool start_recording(const std::string& path);
    std::vector<uint8_t> stop_recording();

  private:
    std::string dir_, error_, record_path_;
    Child server_, recorder_;
    bool warm_up();
};

// The sink's monitor recorded in this process, on the listener's time: each read is stamped
// with the monotonic clock (CLOCK_MONOTONIC, the player's out_now_ns) less the latency the
// monitor reports with its sign, which is the sink's: negative, since the monitor captures a
// frame when the sink mixes it, before the sink has played it. A line through these stamps tells
// when frame k of the recording was heard: the sink's own pace (its clock is not the system's) is
// measured, not taken as 48000 frames a second.
class TimedRecording {
  public:
    TimedRecording() = default;
    ~TimedRecording() { stop(); }
    TimedRecording(const TimedRecording&) = delete;
    TimedRecording& operator=(const TimedRecording&) = delete;
    bool start(const SoundServer& server); // false when the monitor cannot be opened
    void stop();
    const std::vector<uint8_t>& pcm() const { return pcm_; }
    // When frame k was heard, by least squares through the reads' stamps (a late read finds
    // more waiting, which its latency counts). fit() once recording has stopped.
    void fit();
    double heard_ns(double frame) const { return start_ + frame * ns_per_frame_; }
    double ns_per_frame() const { return ns_per_frame_; }

  private:
    struct Pulse;
    Pulse* pulse_ = nullptr;
    void read(void* stream);
    std::vector<uint8_t> pcm_;
    std::vector<std::pair<double, double>> stamps_; // per read: its last frame, when heard
    double start_ = 0, ns_per_frame_ = 1e9 / 48000;
};

// The monotonic clock the player's heard clock runs on, in nanoseconds.
int64_t monotonic_ns();

// nproc busy loops (a shell's `while :; do :; done` each), ended with the object.
class BusyCores {
  public:
    explicit BusyCores(int count = 0); // 0: one per core
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::vector<Child> loops_;
};

// How much of a render a recording holds: both are trimmed of leading silence, then followed
// frame by frame in order. Silence in the recording where the render has sound is taken as
// inserted by the server (an underrun) and skipped, and counted; any other difference ends the
// blocks heard.
struct BlocksHeard {
    size_t heard = 0;    // blocks from the first on, each heard whole, bit for bit
    size_t rendered = 0; // blocks in the render
    size_t first_wrong = SIZE_MAX;
    size_t gaps = 0, gap_frames = 0; // inserted silence
    size_t first_gap_block = 0;      // the render's block the first one came before
    std::string summary;             // "heard 518 of 534 blocks bit for bit, in order; ..."
};
BlocksHeard compare_blocks(const std::vector<uint8_t>& rendered,
                           const std::vector<uint8_t>& recorded);

std::vector<uint8_t> read_file(const std::string& path);
// Bytes from the first frame that is not silent to the end.
size_t sound_bytes(const std::vector<uint8_t>& pcm);

} // namespace vex::test
