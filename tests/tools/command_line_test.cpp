// The rules every program's command line shares: the same mistake gives the same message and exit
// code in every command, and the exit codes follow the one documented rule.
#include "tests/tools/xmtool_cli.h"
#include "xmbuild/xm_builder.h"

#include <string>

namespace vex {
namespace {

class CommandLineRules : public XmtoolCli {
  protected:
    void SetUp() override {
        XmtoolCli::SetUp();
        XmBuilder b;
        b.channels(1).order({0});
        b.pattern(2).cell(0, 0, {.note = 49, .instrument = 1});
        b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
        song_ = write("song.xm", b.build());
        write("-dash.xm", b.build());
        write("other.xm", b.build());
        // Batch outputs that are already there and reach a song or each other: hard links, and
        // symbolic links to one new file; and two files that are not one but look alike (empty,
        // of one time), which must both be written.
        for (const char* d : {"to_song", "linked", "via_links", "alike"})
            fs::create_directory(path(d));
        fs::create_hard_link(path("song.xm"), path("to_song/song.raw"));
        write("linked/song.raw", {});
        fs::create_hard_link(path("linked/song.raw"), path("linked/other.raw"));
        fs::create_symlink("../one.raw", path("via_links/song.raw"));
        fs::create_symlink("../one.raw", path("via_links/other.raw"));
        write("alike/song.raw", {});
        write("alike/other.raw", {});
        fs::last_write_time(path("alike/other.raw"), fs::last_write_time(path("alike/song.raw")));
    }
    // A program from bin/ with the arguments, run in the test's directory.
    int program(const std::string& name, const std::string& args, std::string& err) const {
        const std::string command = "cd " + dir_.string() + " && " + VEX_BIN_DIR + "/" + name +
                                    " " + args + " >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        err = read_text(path("stderr.txt"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string song_;
};

TEST_F(CommandLineRules, SameMistakeSameMessageAndCode) {
    struct Case {
        const char* program;
        std::string args;
        int code;
        std::string message; // expected on stderr
    };
    const Case cases[] = {
        // Unknown options, missing and unwanted values: one wording everywhere, exit code 2.
        {"xmtool", "render --bogus song.xm o.wav", 2, "xmtool render: unknown option --bogus\n"},
        {"xmtool", "info --bogus song.xm", 2, "xmtool info: unknown option --bogus\n"},
        {"xmtool", "play --bogus song.xm", 2, "xmtool play: unknown option --bogus\n"},
        {"vexomarin-capture", "--bogus", 2, "vexomarin-capture: unknown option --bogus\n"},
        {"xmtool", "render -x song.xm o.wav", 2, "xmtool render: unknown option -x\n"},
        {"xmtool", "render song.xm o.wav --stats", 2, "xmtool render: --stats needs a value\n"},
        {"vexomarin-capture", "--frames", 2, "vexomarin-capture: --frames needs a value\n"},
        {"xmtool", "render --loop=1 song.xm o.wav", 2, "xmtool render: --loop takes no value\n"},
        {"xmtool", "render --s 1 song.xm o.wav", 2,
         "xmtool render: ambiguous option --s (--seconds, --stats, --start)\n"},
        // Numbers out of range, the same for render and play.
        {"xmtool", "render --volume 30 song.xm o.wav", 2,
         "xmtool render: --volume wants a whole number from 0 to 25, not '30'\n"},
        {"xmtool", "play --volume 30 song.xm", 2,
         "xmtool play: --volume wants a whole number from 0 to 25, not '30'\n"},
        {"xmtool", "render --volume=-1 song.xm o.wav", 2,
         "xmtool render: --volume wants a whole number from 0 to 25, not '-1'\n"},
        {"vexomarin-capture", "--seed x --frames 1 --out d", 2,
         "vexomarin-capture: --seed wants a whole number from 0 to 4294967295, not 'x'\n"},
        // One way to end a song at a time.
        {"xmtool", "render --loop --no-loop song.xm o.wav", 2,
         "xmtool render: --loop and --no-loop exclude each other\n"},
        {"xmtool", "play -n -l song.xm", 2,
         "xmtool play: --loop and --no-loop exclude each other\n"},
        // Operands.
        {"xmtool", "info", 2, "xmtool info: no FILE given\n"},
        {"xmtool", "info a.xm b.xm", 2, "xmtool info: one FILE only\n"},
        {"xmtool", "play", 2, "xmtool play: no IN.xm given\n"},
        {"xmtool", "frobnicate", 2, "xmtool: unknown command 'frobnicate'\n"},
        // An output that names the input, or two outputs naming one file.
        {"xmtool", "render song.xm song.xm", 2, ""},
        {"xmtool", "render -f raw song.xm ./song.xm", 2,
         "xmtool render: OUT ./song.xm would overwrite the song song.xm\n"},
        {"xmtool", "render --trace song.xm song.xm o.raw", 2,
         "xmtool render: --trace song.xm would overwrite the song song.xm\n"},
        {"xmtool", "render --stats o.raw song.xm o.raw", 2,
         "xmtool render: OUT and --stats both write o.raw\n"},
        // One new file by two spellings (both were written into it).
        {"xmtool", "render --stats ./o.raw song.xm o.raw", 2,
         "xmtool render: OUT and --stats both write ./o.raw\n"},
        {"xmtool", "render --stats - --trace - song.xm o.raw", 2,
         "xmtool render: --stats and --trace both write -\n"},
        {"xmtool", "render --trace - song.xm -", 2,
         "xmtool render: OUT and --trace both write -\n"},
        {"xmtool", "render -f raw -o to_song other.xm song.xm", 2,
         "xmtool render: OUT to_song/song.raw would overwrite the song song.xm\n"},
        {"xmtool", "render -f raw -o linked song.xm other.xm", 2,
         "xmtool render: OUT and OUT both write linked/other.raw\n"},
        {"xmtool", "render -f raw -o via_links song.xm other.xm", 2,
         "xmtool render: OUT and OUT both write via_links/other.raw\n"},
        {"xmtool", "render -b 1 -f raw -o alike song.xm other.xm", 0,
         "xmtool render: 2 of 2 songs rendered into alike\n"},
        // An input that cannot be read is a failure of the work (1), in every command.
        {"xmtool", "info missing.xm", 1, "xmtool info: missing.xm: No such file or directory\n"},
        {"xmtool", "render missing.xm o.wav", 1,
         "xmtool render: missing.xm: No such file or directory\n"},
        {"xmtool", "play missing.xm", 1, "xmtool play: missing.xm: No such file or directory\n"},
        {"xmtool", "info .", 1, "xmtool info: .: is a directory\n"},
        // `--` ends the options; --opt=value and short options with values are taken.
        {"xmtool", "info -- -dash.xm", 0, ""},
        {"xmtool", "render --volume=20 -b 1 song.xm o.raw", 0, ""},
        {"xmtool", "render -b1 --format=raw song.xm o.wav", 0, ""},
        // `-` is standard input for info and a single render; play reads its keys there.
        {"xmtool", "info - <song.xm", 0, ""},
        {"xmtool", "render - o.raw <song.xm", 0, ""},
        {"xmtool", "info - </dev/null", 1,
         "xmtool info: standard input: does not load as an XM module: not an XM module\n"},
        {"xmtool", "info --source file -", 2,
         "xmtool info: --source file loads a file by its name, not standard input\n"},
        {"xmtool", "render -o d song.xm -", 2,
         "xmtool render: standard input (-) is one song: IN.xm OUT, not -o DIR\n"},
        {"xmtool", "play -", 2,
         "xmtool play: the keys come from standard input: IN.xm is a file, not -\n"},
        // --help and --version on every program, on standard output.
        {"xmtool", "--version", 0, ""},
        {"xmtool", "render --version", 0, ""},
        {"xmtool", "play -V", 0, ""},
        {"vexomarin-capture", "--version", 0, ""},
        {"vexomarin-capture", "-h", 0, ""},
        {"vexomarin", "--version", 0, ""},
        {"vexomarin", "-h", 0, ""},
        // The intro takes nothing else, and says so before it opens a window.
        {"vexomarin", "--bogus", 2, "vexomarin: unknown option --bogus\n"},
        {"vexomarin", "-- --help", 2, "vexomarin: takes no arguments, not --help\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(program(c.program, c.args, err), c.code) << c.program << " " << c.args << err;
        if (c.code == 2 && c.message.empty()) continue;
        // A mistake in the command line ends with the pointer to the help of what named it.
        const std::string named = c.message.substr(0, c.message.find(": "));
        const std::string try_help = "Try '" + named + " --help' for more information.\n";
        EXPECT_EQ(err, c.message + (c.code == 2 ? try_help : "")) << c.program << " " << c.args;
    }
    std::string err;
    ASSERT_EQ(program("xmtool", "--version", err), 0);
    EXPECT_EQ(read_text(path("stdout.txt")).rfind("xmtool (Vexomarin) ", 0), 0u);
    ASSERT_EQ(program("vexomarin", "--version", err), 0);
    EXPECT_EQ(read_text(path("stdout.txt")).rfind("vexomarin (Vexomarin) ", 0), 0u);
    ASSERT_EQ(program("vexomarin", "--help", err), 0);
    EXPECT_EQ(read_text(path("stdout.txt")).rfind("usage: vexomarin\n", 0), 0u);
    // What info reads from standard input is what it reads from the file.
    ASSERT_EQ(program("xmtool", "info --json song.xm", err), 0);
    const std::string from_file = read_text(path("stdout.txt"));
    ASSERT_EQ(program("xmtool", "info --json - <song.xm", err), 0);
    EXPECT_EQ(read_text(path("stdout.txt")), from_file);
}

} // namespace
} // namespace vex
