// xmtool info as a program: its exit codes, its messages and its JSON.
#include "tests/tools/xmtool_cli.h"
#include "tools/xmtool/song_dump.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/song_view.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>

namespace vex {
namespace {

// xmtool with the arguments: its exit code and what it wrote to stdout and stderr.
class XmtoolInfo : public XmtoolCli {
  protected:
    // One finished run. Both texts are copies, so a result stays usable after a later run in the
    // same test has overwritten the files it came from.
    struct Run {
        int status;
        std::string out, err;
    };
    // Runs xmtool through the shell with its two streams kept apart: stdout is redirected here,
    // after the arguments, and stderr by xmtool(), which also fills err. The arguments reach the
    // shell unquoted, so a path with a space in it would split. The status is -1 when the program
    // did not exit normally.
    Run run(const std::string& args) const {
        Run r;
        r.status = xmtool(args + " >" + path("stdout.txt"), &r.err);
        r.out = read_text(path("stdout.txt"));
        return r;
    }

    // `xmtool info -` reading bytes from a pipe, which stays open after them when keep_open, as
    // a device or a slow writer's pipe does: its exit code (-1 when it had not ended after
    // 10 s, and was killed, or did not exit) and its standard error.
    Run info_from_pipe(const std::vector<uint8_t>& bytes, bool keep_open) const {
        Run r{-1, "", ""};
        int in[2];
        if (pipe(in) != 0) return r;
        const std::string err_path = path("stderr.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int out = open("/dev/null", O_WRONLY);
            if (err < 0 || out < 0 || dup2(in[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(127);
            close(in[1]);
            const std::string bin = std::string(VEX_BIN_DIR) + "/xmtool";
            execl(bin.c_str(), "xmtool", "info", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        // Less than a pipe holds: written whole before xmtool reads a byte.
        EXPECT_EQ(::write(in[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        if (!keep_open) close(in[1]);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (keep_open) close(in[1]);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read_text(err_path);
        return r;
    }
};

// A small song made of edge cases: a title and a sample name that need escaping in JSON, a pattern
// without rows, and an order list whose last entry, 2, names a pattern that is not built here. The
// tests expect that one to count as a third pattern of 64 blank rows.
XmBuilder two_pattern_song() {
    XmBuilder b;
    b.name("Say \"hi\"\\").channels(2).order({1, 0, 2}).speed(5).bpm(140);
    b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1});
    b.pattern(0).empty();
    // The fadeout of 100 set here is 200 in the expected JSON.
    b.instrument().name("Lead").fadeout(100).sample(
        XmSample::square16(16).loop_pingpong(4, 8).name("Square \"1\""));
    return b;
}

TEST_F(XmtoolInfo, JsonDescribesTheSong) {
    const std::string song = write("info.xm", two_pattern_song().build());
    const Run r = run("info --json " + song);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The parts are looked up one by one, so their order is not checked. They break off where a
    // CRC or the first pattern's packed size would follow, which leaves those values open. The
    // duration is cut, not rounded: 69 * 5 * 857 = 295665 frames at 48000 Hz are 6159.69 ms, given
    // as 6159.
    for (const char* part :
         {"{\"ok\": true, \"title\": \"Say \\\"hi\\\"\\\\\", \"channel_count\": 2, "
          "\"song_length\": 3, "
          "\"restart_position\": 0, \"pattern_count\": 3, \"instrument_count\": 1, \"flags\": 1, "
          "\"default_speed\": 5, \"default_bpm\": 140, \"orders\": [1, 0, 2], \"patterns\": "
          "[{\"rows\": 4, ",
          "{\"rows\": 0, \"packed_size\": 0, \"has_cells\": false, \"cells_crc32\": 0}",
          "{\"rows\": 64, \"packed_size\": 0, \"has_cells\": true, \"cells_crc32\": ",
          "\"instruments\": [{\"samples\": [{\"length\": 16, \"loop_start\": 4, \"loop_length\": "
          "8, "
          "\"loop_type\": 2, \"volume\": 64, \"finetune\": 0, \"panning\": 128, \"relative_note\": "
          "0, "
          "\"data_crc32\": ",
          ", \"name\": \"Square \\\"1\\\"\"}], \"fadeout\": 200, \"volume_envelope_flags\": 0, "
          "\"panning_envelope_flags\": 0, \"name\": \"Lead\"}]",
          // One pass of 69 rows (the empty pattern takes one) of 5 ticks of 857 frames.
          "], \"duration_ms\": 6159, \"loops_to\": null, \"tracker\": \"XmBuilder\"}\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin\n" << r.out;
}

// The whole output is compared, so the CRCs that the test above leaves open must agree between the
// two sources too.
TEST_F(XmtoolInfo, SourcesGiveTheSameJson) {
    const std::string song = write("sources.xm", two_pattern_song().build());
    const Run memory = run("info --json --source memory " + song);
    const Run file = run("info --json --source file " + song);
    EXPECT_EQ(memory.status, 0);
    EXPECT_EQ(memory.out, file.out);
}

TEST_F(XmtoolInfo, CrcsFollowZlib) {
    // 640 zero bytes (64 rows x 2 channels of blank cells) and the standard check string.
    EXPECT_EQ(xmtool::crc32("123456789", 9), 0xCBF43926u);
    const std::string song = write("crc.xm", two_pattern_song().build());
    const Run r = run("info --json " + song);
    // The closing brace pins the number's end. Of the three patterns, only the blank one of 64
    // rows has 640 zero bytes: 64 * 2 cells of 5 bytes.
    EXPECT_NE(r.out.find("\"cells_crc32\": 1266095834}"), std::string::npos) << r.out;
}

TEST_F(XmtoolInfo, AFileThatDoesNotLoadGivesItsReasonOnStderr) {
    XmBuilder bad = two_pattern_song();
    // The order list stays as it was; only the length is overridden with one outside the allowed
    // range.
    bad.name("bad one").song_length(0);
    const std::string bad_path = write("bad.xm", bad.build());
    // With --json the reason is a JSON object on stdout, so a program reading it gets valid JSON
    // on failure as well. Without it, stdout stays empty and the reason goes to stderr.
    const Run failed = run("info --json " + bad_path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "{\"ok\": false, \"error\": \"song length 0 (1 to 256 allowed)\"}\n");
    const Run text = run("info " + bad_path);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "xmtool info: " + bad_path +
                            ": does not load as an XM module: song length 0 (1 to 256 allowed)\n");

    const std::string missing = path("missing.xm");
    const Run unreadable = run("info " + missing);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find(missing + ": No such file or directory"), std::string::npos)
        << unreadable.err;
    // Exit code 2 is for a wrong command line, 1 for a file that fails. The file named here is the
    // bad one, so a 2 shows that the unknown source decides the code.
    EXPECT_EQ(run("info --source tape " + bad_path).status, 2);
    EXPECT_EQ(run("info").status, 2);
}

// A module header the loader refuses whatever follows (its counts are in its first 80 bytes) is
// refused once those bytes are in, from a stream that gives more or never ends too
// (`info /dev/zero` read 288 MiB first), in the loader's words for the whole file; any other
// header is read on to the end, and what loads and what is refused stay as they were.
TEST_F(XmtoolInfo, AHeaderThatCannotBeAModuleIsRefusedOnceItsCountsAreIn) {
    const std::vector<uint8_t> song = two_pattern_song().build();
    const auto set_word = [](size_t at, uint16_t value) {
        return [at, value](std::vector<uint8_t>& b) {
            b[at] = static_cast<uint8_t>(value);
            b[at + 1] = static_cast<uint8_t>(value >> 8);
        };
    };
    const auto no_id = [](std::vector<uint8_t>& b) { std::fill_n(b.begin(), 17, 'x'); };
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool refused_by_header;
    } cases[] = {
        {"the song as it is", [](std::vector<uint8_t>&) {}, false},
        {"song length 0", set_word(64, 0), true},
        {"song length 256", set_word(64, 256), false},
        {"song length 257", set_word(64, 257), true},
        {"no patterns", set_word(70, 0), true},
        {"no channels", set_word(68, 0), true},
        {"65 channels", set_word(68, 65), true},
        {"channel count 0x100: low byte 0", set_word(68, 0x100), true},
        {"channel count 0x102: low byte 2", set_word(68, 0x102), false},
        {"no \"Extended Module: \" id", no_id, false},
        {"version 1.03", set_word(58, 0x0103), false},
        {"no id and song length 0",
         [&](std::vector<uint8_t>& b) {
             no_id(b);
             set_word(64, 0)(b);
         },
         true},
        {"zeros, as from /dev/zero", [](std::vector<uint8_t>& b) { b.assign(4096, 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = song;
        c.change(bytes);
        // What the loader says of the whole, straight from memory.
        const bool loads =
            music_view_open(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY) != 0;
        const std::string reason = loads ? "" : music_last_error();
        music_view_close();
        ASSERT_TRUE(!c.refused_by_header || !loads) << "the case is wrong";
        const std::string file = write("case.xm", bytes);
        for (const bool from_file : {false, true}) {
            SCOPED_TRACE(from_file ? "a file" : "a pipe");
            const Run r =
                from_file ? run("info " + file) : info_from_pipe(bytes, c.refused_by_header);
            EXPECT_EQ(r.status, loads ? 0 : 1) << r.err;
            if (!loads) {
                EXPECT_EQ(r.err, "xmtool info: " + (from_file ? file : "standard input") +
                                     ": does not load as an XM module: " + reason + "\n");
            }
        }
    }
    // The device itself, in the words its bytes get from a file.
    const std::string zeros = write("zeros.xm", std::vector<uint8_t>(4096, 0));
    std::string file_err = run("info --source file " + zeros).err;
    ASSERT_EQ(file_err.find(zeros), 13u) << file_err;
    const Run device = run("info /dev/zero");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, file_err.replace(13, zeros.size(), "/dev/zero"));
}

// A 4-bit packed sample's data is shorter than its header's length: the names after it are the
// ones the loader reads, not bytes of the wrong place in the file.
TEST_F(XmtoolInfo, NamesAfterAPackedSampleAreTheFilesOwn) {
    XmBuilder b;
    b.channels(1).order({0});
    b.pattern(1).cell(0, 0, {.note = 49, .instrument = 1});
    // The 64 codes make 64 frames but fill only 32 bytes besides the table. A reader that skipped
    // 64 bytes would look for the next instrument's names in the wrong place.
    b.instrument().name("Packed").sample(
        XmSample::packed4({0, 1, 2, 3}, std::vector<uint8_t>(64, 1)).name("four bits"));
    // The trailing blanks are there to be trimmed: both outputs are expected to end the name at
    // "after it".
    b.instrument().name("After").sample(XmSample::square8(32).name("after it  "));
    const std::string song = write("packed.xm", b.build());
    const Run text = run("info " + song);
    EXPECT_EQ(text.status, 0) << text.err;
    for (const char* line :
         {"    1  \"Packed\" 1 sample", "         \"four bits\" 64 frames (4-bit packed)",
          "    2  \"After\" 1 sample", "         \"after it\" 32 frames (8-bit)"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin\n" << text.out;
    const Run json = run("info --json " + song);
    EXPECT_NE(json.out.find("\"name\": \"after it\"}], \"fadeout\": 0, \"volume_envelope_flags\": "
                            "0, \"panning_envelope_flags\": 0, \"name\": \"After\"}]"),
              std::string::npos)
        << json.out;
}

TEST_F(XmtoolInfo, SummaryAndHelp) {
    const std::string song = write("summary.xm", two_pattern_song().build());
    const Run r = run("info " + song);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("channels     2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tempo        140 bpm"), std::string::npos) << r.out;
    // The loop is given as start+length, not start and end: 4+8 covers frames 4 to 11.
    EXPECT_NE(r.out.find("ping-pong loop 4+8"), std::string::npos) << r.out;
    // The text form prints names as they are, so the quotes in the sample's name have no
    // backslashes here, unlike in the JSON. The length is the same 6159 ms.
    for (const char* line : {"tracker      \"XmBuilder\", format version 1.04\n",
                             "length       0:06.159, one pass of 69 rows, then ends by itself\n",
                             "    1  \"Lead\" 1 sample", "         \"Square \"1\"\" 16 frames"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
    // Help that was asked for is a success and goes to stdout, while the unknown command below is
    // a usage error.
    for (const char* help : {"--help", "help info", "info --help"}) {
        const Run h = run(help);
        EXPECT_EQ(h.status, 0) << help;
        EXPECT_NE(h.out.find("info"), std::string::npos) << help;
    }
    EXPECT_EQ(run("no-such-command").status, 2);
}

} // namespace
} // namespace vex
