// xmtool info as a program: its exit codes, its messages and its JSON.
#include "tests/tools/xmtool_cli.h"
#include "tools/xmtool/song_dump.h"
#include "xmbuild/xm_builder.h"

#include <string>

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
