// What xmtool writes and reads: the sound formats, the batch, outputs that appear whole or not at
// all, and inputs refused before they are read.
#include "tests/tools/xmtool_cli.h"
#include "tools/xmtool/audio_file.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/offline.h>

#include "tests/support/on_terminal.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <vector>

namespace vex {
namespace {

// xmtool with its standard error into err_path and at most open_files descriptors, of which it
// inherits only the standard three (ctest hands its tests more).
int xmtool_with_open_files(const std::vector<std::string>& args, rlim_t open_files,
                           const std::string& err_path) {
    std::vector<std::string> argv{std::string(VEX_BIN_DIR) + "/xmtool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_argv;
    for (std::string& a : argv) c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        const rlimit limit{open_files, open_files};
        setrlimit(RLIMIT_NOFILE, &limit);
        execv(c_argv[0], c_argv.data());
        _exit(127);
    }
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The temporary files in d and the directories below it.
std::vector<std::string> temporary_files(const std::string& d) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(d))
        if (e.path().filename().string().ends_with(".part")) found.push_back(e.path());
    return found;
}

class XmtoolOutput : public XmtoolCli {
  protected:
    void SetUp() override {
        XmtoolCli::SetUp();
        song_ = write("song.xm", song().build());
        ASSERT_EQ(xmtool("render " + song_ + " " + path("ref.raw")), 0);
        raw_ = read_bytes(path("ref.raw"));
        ASSERT_FALSE(raw_.empty());
    }
    static XmBuilder song() {
        XmBuilder b;
        b.channels(2).speed(3).order({0});
        b.pattern(8)
            .cell(0, 0, {.note = 49, .instrument = 1})
            .cell(4, 1, {.note = 61, .instrument = 1});
        b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
        return b;
    }
    // The file's PCM as 16-bit frames through libsndfile, and its format.
    static std::vector<uint8_t> decode(const std::string& p, SF_INFO& info) {
        info = {};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        if (!f) return {};
        std::vector<int16_t> frames(size_t(info.frames) * size_t(info.channels));
        sf_readf_short(f, frames.data(), info.frames);
        sf_close(f);
        const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
        return {bytes, bytes + frames.size() * 2};
    }
    std::vector<std::string> files_in(const std::string& d) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string song_;
    std::vector<uint8_t> raw_;
};

TEST_F(XmtoolOutput, FormatsByExtensionInAnyCaseOrByFormat) {
    struct Case {
        std::string args, out;
        int major;
        bool exact; // lossless: decodes to exactly the raw PCM
    };
    const Case cases[] = {
        {"", "a.flac", SF_FORMAT_FLAC, true},
        {"", "b.FLAC", SF_FORMAT_FLAC, true},
        {"", "c.Wav", SF_FORMAT_WAV, true},
        {"", "d.aiff", SF_FORMAT_AIFF, true},
        {"--format flac", "e.wav", SF_FORMAT_FLAC, true},
        {"-f OGG", "f.snd", SF_FORMAT_OGG, false},
        {"", "g.ogg", SF_FORMAT_OGG, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(xmtool("render " + c.args + " " + song_ + " " + path(c.out)), 0) << c.out;
        SF_INFO info;
        const std::vector<uint8_t> pcm = decode(path(c.out), info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major) << c.out;
        EXPECT_EQ(info.samplerate, 48000) << c.out;
        EXPECT_EQ(info.channels, 2) << c.out;
        if (c.exact)
            EXPECT_EQ(pcm, raw_) << c.out;
        else
            EXPECT_NEAR(double(pcm.size()), double(raw_.size()), 4096.0) << c.out;
    }
    // The WAV file is the 44-byte header and the raw PCM, nothing else.
    const std::vector<uint8_t> wav = read_bytes(path("c.Wav"));
    ASSERT_EQ(wav.size(), 44 + raw_.size());
    EXPECT_TRUE(std::equal(raw_.begin(), raw_.end(), wav.begin() + 44));
}

// xmtool writes WAV itself: every file is byte for byte the one libsndfile makes of its PCM,
// whatever the length (none, a part of a block, more than one write's worth).
TEST_F(XmtoolOutput, WavFilesAreWhatLibsndfileMakesOfTheirPcm) {
    XmBuilder one_row;
    one_row.channels(2).order({0}).pattern(1); // --no-loop: over as its only row begins
    const std::string at_once = write("at_once.xm", one_row.build());
    struct Case {
        std::string args, song;
    };
    const Case cases[] = {
        {"", song_}, {"--blocks 1", song_}, {"--loop --blocks 100", song_}, {"--no-loop", at_once}};
    for (const Case& c : cases) {
        const std::string render = "render " + c.args + " " + c.song + " ";
        ASSERT_EQ(xmtool(render + path("o.raw")), 0) << c.args;
        ASSERT_EQ(xmtool(render + path("o.wav")), 0) << c.args;
        const std::vector<uint8_t> pcm = read_bytes(path("o.raw"));
        EXPECT_EQ(pcm.empty(), c.song == at_once) << c.args;
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path("ref.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<int16_t> samples(pcm.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        ASSERT_EQ(sf_write_short(f, samples.data(), sf_count_t(samples.size())),
                  sf_count_t(samples.size()));
        sf_close(f);
        EXPECT_EQ(read_bytes(path("o.wav")), read_bytes(path("ref.wav"))) << c.args;
    }
}

// Past its limit a WAV file's sizes would wrap: the writer stops there with the reason instead,
// and a file just below it is whole.
TEST_F(XmtoolOutput, AWavOutputStopsAtWhatTheFormatCanHold) {
    constexpr uint64_t BLOCK_BYTES = MUSIC_RENDER_BLOCK_FRAMES * 4;
    const uint64_t limit = 44 + 100 * BLOCK_BYTES;
    for (uint64_t blocks : {100, 101}) {
        cli::OutputFile out;
        xmtool::AudioWriter writer(limit);
        ASSERT_TRUE(writer.begin(out, path("capped.wav"), xmtool::AudioFormat::wav));
        uint64_t taken = 0;
        for (; taken < blocks; ++taken) {
            auto* room = static_cast<int16_t*>(writer.room(MUSIC_RENDER_BLOCK_FRAMES));
            if (!room) break;
            std::fill(room, room + 2 * MUSIC_RENDER_BLOCK_FRAMES, int16_t(taken));
            writer.advance(MUSIC_RENDER_BLOCK_FRAMES);
        }
        const bool whole = writer.finish() && out.commit();
        EXPECT_EQ(whole, blocks == 100) << blocks;
        EXPECT_EQ(taken, 100u) << blocks;
        if (blocks == 100) {
            SF_INFO info;
            EXPECT_EQ(decode(path("capped.wav"), info).size(), 100 * BLOCK_BYTES);
            fs::remove(path("capped.wav"));
        } else {
            EXPECT_NE(out.error().find("outgrows what a WAV file can hold"), std::string::npos)
                << out.error();
            EXPECT_FALSE(fs::exists(path("capped.wav")));
        }
    }
}

// A long output has its space set aside ahead of its writes: none of it may stay past its end.
TEST_F(XmtoolOutput, ALongOutputKeepsNoSpacePastItsEnd) {
    for (const char* name : {"long.raw", "long.wav", "long.aiff"}) {
        ASSERT_EQ(xmtool("render --loop --seconds 12 " + song_ + " " + path(name)), 0) << name;
        struct stat st;
        ASSERT_EQ(stat(path(name).c_str(), &st), 0);
        EXPECT_GT(st.st_size, 12 * 192000) << name;
        EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size) + (256 << 10)) << name;
    }
}

TEST_F(XmtoolOutput, BatchRendersEverySongAndNamesTheFailure) {
    XmBuilder broken = song();
    broken.truncate(60);
    write("b_broken.xm", broken.build());
    write("a.xm", song().build());
    write("c.xm", song().build());
    const std::string out = path("out");
    std::string err;
    EXPECT_EQ(xmtool("render -j 2 -f flac -o " + out + " " + path("a.xm") + " " +
                         path("b_broken.xm") + " " + path("c.xm"),
                     &err),
              1);
    EXPECT_EQ(files_in(out), (std::vector<std::string>{"a.flac", "c.flac"})); // nothing else
    SF_INFO info;
    EXPECT_EQ(decode(out + "/a.flac", info), raw_);
    EXPECT_EQ(decode(out + "/c.flac", info), raw_);
    EXPECT_NE(err.find("2 of 3 songs rendered"), std::string::npos) << err;
    EXPECT_NE(err.find("failed: " + path("b_broken.xm") + ": not a module"), std::string::npos)
        << err;
}

// Songs of one name each get an output of their own: the name keeps the song's extension, and a
// number follows where even that is shared. Each such output is named on standard error.
TEST_F(XmtoolOutput, BatchSongsOfOneNameGetOutputsOfTheirOwn) {
    fs::create_directories(path("x"));
    for (const char* name : {"a.xm", "a.oxm", "x/a.xm", "b.xm", "c.xm.xm"})
        write(name, song().build());
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs; // sorted
    };
    const Case cases[] = {
        {{"a.xm", "a.oxm", "b.xm"}, {"a.oxm.wav", "a.xm.wav", "b.wav"}},
        {{"a.xm", "x/a.xm"}, {"a-2.xm.wav", "a.xm.wav"}},
        // c.xm.xm's own name is c.xm, which another song's would be too.
        {{"c.xm.xm", "a.xm", "a.oxm", "x/a.xm"},
         {"a-2.xm.wav", "a.oxm.wav", "a.xm.wav", "c.xm.wav"}},
    };
    for (const Case& c : cases) {
        const std::string out = path("out");
        fs::remove_all(out);
        std::string args = "render -f raw -o " + out, err;
        for (const std::string& in : c.inputs) args += " " + path(in);
        ASSERT_EQ(xmtool(args, &err), 0) << args << err;
        std::vector<std::string> expected = c.outputs;
        for (std::string& name : expected) name.replace(name.size() - 3, 3, "raw");
        EXPECT_EQ(files_in(out), expected) << args;
        for (const std::string& name : expected) {
            EXPECT_EQ(read_bytes(out + "/" + name), raw_) << name;
            const bool renamed = name.starts_with("a"); // the a's share their name
            EXPECT_EQ(err.find("goes to " + out + "/" + name) != std::string::npos, renamed)
                << name << "\n"
                << err;
        }
    }
}

TEST_F(XmtoolOutput, AFailureLeavesNoNewFileAndTouchesNoOldOne) {
    write("keep.txt", {'o', 'l', 'd'});
    std::string err;
    // The trace cannot be created: the statistics file that was there stays as it was.
    EXPECT_EQ(xmtool("render --stats " + path("keep.txt") + " --trace " + path("nodir/t.txt") +
                         " " + song_ + " " + path("o.wav"),
                     &err),
              1);
    EXPECT_EQ(read_text(path("keep.txt")), "old");
    EXPECT_FALSE(fs::exists(path("o.wav")));
    EXPECT_NE(err.find(path("nodir/t.txt") + ": No such file or directory"), std::string::npos)
        << err;

    // A write fails (a file size limit stands in for a full disk): the first failure stops the
    // render, and the message names the file and the reason. Past the limit the system would end
    // the render by SIGXFSZ, without a word and leaving its temporary file.
    write("o.wav", {'o', 'l', 'd'});
    const std::string limited = "sh -c 'ulimit -f 64; exec " + std::string(VEX_BIN_DIR) +
                                "/xmtool render --loop --seconds 60 " + song_ + " " +
                                path("o.wav") + "' 2>" + path("err.txt");
    const int raw = std::system(limited.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    err = read_text(path("err.txt"));
    EXPECT_NE(err.find(path("o.wav") + ": File too large"), std::string::npos) << err;
    EXPECT_EQ(read_text(path("o.wav")), "old");
    EXPECT_EQ(files_in(dir_.string()),
              (std::vector<std::string>{"err.txt", "keep.txt", "o.wav", "ref.raw", "song.xm",
                                        "stderr.txt"}));

    // Standard output is checked too.
    EXPECT_EQ(xmtool("info --json " + song_ + " >/dev/full", &err), 1);
    EXPECT_NE(err.find("standard output: No space left on device"), std::string::npos) << err;
    EXPECT_EQ(xmtool("render " + song_ + " - >/dev/full", &err), 1);
    EXPECT_NE(err.find("standard output: No space left on device"), std::string::npos) << err;
}

// What is at the output's name decides how it is written: a regular file is replaced whole,
// keeping its permissions (and owner, where allowed); a symbolic link's target is replaced the
// same way and the link stays; a device or a FIFO is written straight through and stays what it
// is; a name that is one of several hard links gets a file of its own.
TEST_F(XmtoolOutput, EachKindOfOutputIsWrittenAsItIs) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        std::string out;            // rendered to, as the extension names the format
        std::function<bool()> make; // what is there before; false: cannot be made here
        int code;                   // xmtool's exit code
        std::function<void(const Case&)> check;
    };
    // A FIFO's reader, which gets what the render writes into it. The test holds the FIFO open
    // for writing too, so that the reader never waits for ever, whatever xmtool does with it.
    std::future<std::vector<uint8_t>> reader;
    int held = -1;
    auto fifo = [&](const std::string& name) {
        if (mkfifo(path(name).c_str(), 0600) != 0) return false;
        held = open(path(name).c_str(), O_RDWR);
        reader = std::async(std::launch::async, [p = path(name)] { return read_bytes(p); });
        return held >= 0;
    };
    auto device = [&](const std::string& name, unsigned minor) {
        return mknod(path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
    };
    auto is = [&](const std::string& name, mode_t type) {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
    };
    const Case cases[] = {
        {"a new file", "new.raw", [] { return true; }, 0,
         [&](const Case& c) { EXPECT_EQ(read_bytes(path(c.out)), raw_); }},
        {"a private file", "private.raw",
         [&] {
             write("private.raw", {'o', 'l', 'd'});
             // Root may give it away, and the new file is given to the same owner.
             return chmod(path("private.raw").c_str(), 0600) == 0 &&
                    (!root || chown(path("private.raw").c_str(), 65534, 65534) == 0);
         },
         0,
         [&](const Case& c) {
             EXPECT_EQ(read_bytes(path(c.out)), raw_);
             struct stat st;
             ASSERT_EQ(stat(path(c.out).c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             if (root) {
                 EXPECT_EQ(st.st_uid, 65534u);
             }
         }},
        {"a symbolic link", "link.raw",
         [&] {
             write("target.raw", {'o', 'l', 'd'});
             return symlink("target.raw", path("link.raw").c_str()) == 0;
         },
         0,
         [&](const Case&) {
             EXPECT_TRUE(is("link.raw", S_IFLNK));
             EXPECT_EQ(read_bytes(path("target.raw")), raw_);
         }},
        {"a link to nothing yet", "dangling.raw",
         [&] { return symlink("made.raw", path("dangling.raw").c_str()) == 0; }, 0,
         [&](const Case&) {
             EXPECT_TRUE(is("dangling.raw", S_IFLNK));
             EXPECT_EQ(read_bytes(path("made.raw")), raw_);
         }},
        {"one of two hard links", "first.raw",
         [&] {
             write("first.raw", {'o', 'l', 'd'});
             return link(path("first.raw").c_str(), path("second.raw").c_str()) == 0;
         },
         0,
         [&](const Case&) {
             EXPECT_EQ(read_bytes(path("first.raw")), raw_);
             EXPECT_EQ(read_bytes(path("second.raw")), (std::vector<uint8_t>{'o', 'l', 'd'}));
         }},
        {"a FIFO with a reader", "pipe.raw", [&] { return fifo("pipe.raw"); }, 0,
         [&](const Case&) {
             EXPECT_TRUE(is("pipe.raw", S_IFIFO));
             close(held); // the reader's end of file
             EXPECT_EQ(reader.get(), raw_);
         }},
        // A WAV file's header is rewritten at the end, which a FIFO cannot take: refused before
        // the FIFO is opened (which would wait for a reader).
        {"a FIFO for a WAV file", "pipe.wav",
         [&] { return mkfifo(path("pipe.wav").c_str(), 0600) == 0; }, 1,
         [&](const Case&) { EXPECT_TRUE(is("pipe.wav", S_IFIFO)); }},
        {"a null device", "null.wav", [&] { return device("null.wav", 3); }, 0,
         [&](const Case&) { EXPECT_TRUE(is("null.wav", S_IFCHR)); }},
        {"a full device", "full.raw", [&] { return device("full.raw", 7); }, 1,
         [&](const Case&) { EXPECT_TRUE(is("full.raw", S_IFCHR)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            std::cout << c.what << ": cannot be made here (" << std::strerror(errno) << ")\n";
            continue;
        }
        std::string err;
        EXPECT_EQ(xmtool("render " + song_ + " " + path(c.out), &err), c.code) << err;
        c.check(c);
        // Nothing beside it: no temporary file stays.
        for (const std::string& name : files_in(dir_.string()))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

TEST_F(XmtoolOutput, InputsTooLargeOrNotFilesAreRefusedBeforeTheyAreRead) {
    // A sparse 5 GiB file: refused from its size, not read.
    const std::string big = path("big.xm");
    { std::ofstream f(big, std::ios::binary); }
    fs::resize_file(big, uint64_t{5} << 30);
    for (const char* cmd : {"info ", "info --source file ", "render ", "play "}) {
        std::string err;
        const std::string out = std::string(cmd) == "render " ? " " + path("o.wav") : "";
        EXPECT_EQ(xmtool(std::string(cmd) + big + out, &err), 1) << cmd;
        EXPECT_NE(err.find(big + ": larger than any module the player can load"), std::string::npos)
            << cmd << err;
    }
    // A stream without end that starts as a module may be read up to the limit, once (one
    // whose header is no module's, as /dev/zero's, is refused from it: xmtool_info_test).
    const std::string endless =
        "cat " + song_ + " /dev/zero | " + VEX_BIN_DIR + "/xmtool info - 2>" + path("endless.txt");
    EXPECT_EQ(WEXITSTATUS(std::system(endless.c_str())), 1);
    EXPECT_NE(read_text(path("endless.txt")).find("standard input: larger than any module"),
              std::string::npos)
        << read_text(path("endless.txt"));
    std::string err;

    // A pipe: read once from memory, refused by the file source (which would open it again).
    const std::string fifo = path("song.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(xmtool("info --source file " + fifo, &err), 1);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_EQ(std::system(("cat " + song_ + " >" + fifo + " &").c_str()), 0);
    EXPECT_EQ(xmtool("info " + fifo, &err), 0) << err;
}

// What a user meets at the output's name, as a user who is not root where that decides it (the
// suite runs as root in CI, where a forked child drops to nobody): a read-only file is refused as
// cp refuses it; a writable file in a directory that takes no new file is written in place; -o
// names the file of one song, unless it is a directory; the longest names work; a file given twice
// renders once. No temporary file stays after any of them.
TEST_F(XmtoolOutput, OutputCasesAsAUserMeetsThem) {
    const std::string user = path("user");
    fs::create_directories(user);
    give_away(user);
    const bool can_drop = xmtool_unprivileged("--version >/dev/null") == 0;
    if (!can_drop)
        std::cout << "skipped, the cases as a user who is not root: xmtool cannot run as uid "
                  << UNPRIVILEGED << " here\n";
    auto old_file = [&](const std::string& p, mode_t mode) {
        write(p, {'o', 'l', 'd'});
        give_away(path(p));
        return chmod(path(p).c_str(), mode) == 0;
    };
    auto own_dir = [&](const std::string& d) {
        fs::create_directories(path(d));
        give_away(path(d));
        return true;
    };
    // Locked, its user may add no file to it (nor may the test remove it).
    auto lock = [&](const std::string& d, bool locked) {
        return chmod(path(d).c_str(), locked ? 0555 : 0755) == 0;
    };
    auto is_render = [&](const std::string& p) {
        SF_INFO info;
        EXPECT_TRUE(decode(path(p), info) == raw_) << p << " is no render of the song";
    };
    auto mode_of = [&](const std::string& p) {
        struct stat st;
        return stat(path(p).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const std::string long_241(237, 'b'), long_255(251, 'c');
    struct Case {
        const char* what;
        bool unprivileged;
        std::function<bool()> make; // false: cannot be made here
        std::string args;           // after "render"
        int code;
        std::string err; // in the messages; empty: none looked for
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a read-only file", true, [&] { return old_file("user/ro.wav", 0444); },
         song_ + " " + path("user/ro.wav"), 1, path("user/ro.wav") + ": Permission denied",
         [&] { EXPECT_TRUE(read_text(path("user/ro.wav")) == "old"); }},
        {"a writable file in a read-only directory", true,
         [&] {
             return own_dir("user/locked") && old_file("user/locked/w.wav", 0640) &&
                    lock("user/locked", true);
         },
         song_ + " " + path("user/locked/w.wav"), 0, "",
         [&] {
             EXPECT_TRUE(lock("user/locked", false));
             is_render("user/locked/w.wav");
             EXPECT_EQ(mode_of("user/locked/w.wav"), 0640u);
         }},
        {"a new name in a read-only directory", true,
         [&] { return own_dir("user/shut") && lock("user/shut", true); },
         song_ + " " + path("user/shut/new.wav"), 1,
         path("user/shut/new.wav") + ": Permission denied",
         [&] {
             EXPECT_TRUE(lock("user/shut", false));
             EXPECT_FALSE(fs::exists(path("user/shut/new.wav")));
         }},
        {"-o a new file", false, [] { return true; }, "-o " + path("out.wav") + " " + song_, 0, "",
         [&] {
             EXPECT_TRUE(fs::is_regular_file(path("out.wav")));
             is_render("out.wav");
         }},
        {"-o a file that is there", false, [&] { return old_file("there.wav", 0644); },
         "-o " + path("there.wav") + " " + song_, 0, "", [&] { is_render("there.wav"); }},
        {"-o a directory that is there", false, [&] { return fs::create_directories(path("dir")); },
         "-o " + path("dir") + " " + song_, 0, "", [&] { is_render("dir/song.wav"); }},
        {"-o a new name ending in /", false, [] { return true; },
         "-o " + path("new") + "/ " + song_, 0, "", [&] { is_render("new/song.wav"); }},
        {"-o a name that names no format", false, [] { return true; },
         "-o " + path("plain") + " " + song_, 2, "make it first or end its name in /",
         [&] { EXPECT_FALSE(fs::exists(path("plain"))); }},
        {"-o a name and a format", false, [] { return true; },
         "-f raw -o " + path("plain") + " " + song_, 0, "",
         [&] { EXPECT_TRUE(read_bytes(path("plain")) == raw_); }},
        {"a name of 241 bytes", false, [] { return true; }, song_ + " " + path(long_241 + ".wav"),
         0, "", [&] { is_render(long_241 + ".wav"); }},
        {"a name of 255 bytes", false, [] { return true; }, song_ + " " + path(long_255 + ".wav"),
         0, "", [&] { is_render(long_255 + ".wav"); }},
        {"the same file twice", false, [] { return true; },
         "-f raw -o " + path("twice") + " " + song_ + " " + dir_.string() + "/./song.xm", 0,
         "/./song.xm is " + song_ + " again: rendered once",
         [&] { EXPECT_EQ(files_in(path("twice")), std::vector<std::string>{"song.raw"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && !can_drop) continue;
        if (!c.make()) {
            std::cout << c.what << ": cannot be made here (" << std::strerror(errno) << ")\n";
            continue;
        }
        const std::string args = "render " + c.args;
        std::string err;
        EXPECT_EQ(c.unprivileged ? xmtool_unprivileged(args, &err) : xmtool(args, &err), c.code)
            << err;
        if (!c.err.empty()) {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        }
        c.check();
        EXPECT_EQ(temporary_files(dir_.string()), std::vector<std::string>{});
    }
}

// A batch names the song of every failure, also where its worker could not be started for want
// of file descriptors; with fewer of those than --jobs wants, it renders fewer songs at once
// instead of failing them. Its progress line counts the failed songs apart from the rendered.
TEST_F(XmtoolOutput, BatchNamesTheSongOfEveryFailure) {
    const std::string out = path("out");
    std::vector<std::string> songs;
    for (int i = 0; i < 20; ++i)
        songs.push_back(write("s" + std::to_string(i) + ".xm", song().build()));
    struct Case {
        rlim_t open_files;
        int code;
        std::string summary;
        std::string each; // said of each song
    };
    const Case cases[] = {
        {12, 0, "20 of 20 songs rendered", ""},
        // Not even one worker's pipe: every song fails, named.
        {4, 1, "0 of 20 songs rendered", ": cannot start a worker: Too many open files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open_files);
        std::vector<std::string> args = {"render", "-j", "15", "-f", "raw", "-o", out};
        args.insert(args.end(), songs.begin(), songs.end());
        const int status = xmtool_with_open_files(args, c.open_files, path("err.txt"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status;
        const std::string err = read_text(path("err.txt"));
        EXPECT_NE(err.find(c.summary), std::string::npos) << err;
        for (const std::string& s : songs) {
            if (c.each.empty()) {
                EXPECT_TRUE(read_bytes(out + "/" + fs::path(s).stem().string() + ".raw") == raw_)
                    << s;
            } else {
                EXPECT_NE(err.find("failed: " + s + c.each), std::string::npos) << s << err;
            }
        }
        fs::remove_all(out);
    }
    XmBuilder broken = song();
    broken.truncate(60);
    const std::string bad = write("bad.xm", broken.build());
    test::OnTerminal t;
    ASSERT_TRUE(t.start(
        {std::string(VEX_BIN_DIR) + "/xmtool", "render", "-j", "1", "-o", out, bad, song_}));
    const int status = t.wait_end(60000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(t.output.find("rendered 0 of 2, 1 failed; now: song.xm"), std::string::npos)
        << t.output;
}

} // namespace
} // namespace vex
