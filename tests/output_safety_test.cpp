// Show that a program's output never harms a file it does not own: an output that names one of the
// inputs (by the same name, a hard link or a symbolic link) is refused before anything is written;
// an output name that is a symbolic link is replaced by the new file, and the file it points to is
// never written, not even by a failed write; a file or link planted under the name the new file is
// first written under is passed over untouched; and retime keeps a file already under the new
// rate's name under its backup name.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

using namespace tamblo_test;
namespace fs = std::filesystem;

namespace {

const std::string tone = channel_text({{0x100, 100}, {0x120, 90}, {0x140, 80}, {0x160, 70}});
const std::string tone2 = channel_text({{0x200, 60}, {0x120, 50}, {0x240, 0}, {0x260, 40}});
const std::string noise = channel_text({{0x10010, 100}, {0x20020, 90}, {0x40, 0}, {0x10040, 70}});

// A program that writes one new file, named by its last argument, from the files a, b, c and n.
struct writer {
    std::string tool;
    std::vector<std::string> args;  // before the output name
    int failure_code = 1;
    std::string input = "a";        // an input an output may not name
};

const std::vector<writer> writers = {
    {"target76489", {"a", "b", "c", "n"}},
    {"target8910", {"a", "b", "c", "n"}},
    {"target6581", {"a", "b", "c"}},
    {"logrender", {"a", "b", "c"}},
    {"cuebuild", {"a", "b", "c"}},
    {"songview", {"-q", "a_ton00.60hz"}, 1, "a_ton00.60hz"},
    {"bankpack", {"-q", "s.psg"}, 1, "s.psg"},
};

// The inputs every writer above reads; songview reads the song set a_ton00.60hz, bankpack the PSG
// file s.psg.
void write_inputs(const temp_dir &dir)
{
    dir.write("a", tone);
    dir.write("b", tone2);
    dir.write("c", tone);
    dir.write("n", noise);
    dir.write("a_ton00.60hz", tone);
    dir.write("s.psg", "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x10004,0x3\n");
}

std::vector<std::string> with_output(const writer &w, const std::string &output)
{
    std::vector<std::string> args = w.args;
    args.push_back(output);
    return args;
}

}  // namespace

TEST(output_safety, an_output_that_is_an_input_is_refused_before_anything_is_written)
{
    for (const writer &w : writers) {
        const std::string &input = w.input;
        for (const char *form : {"same name", "hard link", "symbolic link"}) {
            SCOPED_TRACE(w.tool + ", " + form);
            temp_dir dir;
            write_inputs(dir);
            std::string output = input;
            if (std::string(form) == "hard link")
                fs::create_hard_link(dir.path() / input, dir.path() / (output = "other"));
            if (std::string(form) == "symbolic link")
                fs::create_symlink(input, dir.path() / (output = "other"));
            const std::vector<std::string> before = dir.files();
            const std::optional<std::string> text = dir.read(input);
            const run_result r = run_tool(w.tool, with_output(w, output), dir.path());
            EXPECT_EQ(r.exit_code, w.failure_code) << r.out;
            EXPECT_NE(r.out.find("The output '" + output + "' is also an input\n"), std::string::npos) << r.out;
            EXPECT_EQ(dir.read(input), text);
            EXPECT_EQ(dir.files(), before);
        }
    }
}

TEST(output_safety, a_symbolic_link_as_output_is_replaced_and_what_it_points_to_is_never_written)
{
    for (const writer &w : writers) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(w.tool + (fails ? ", the write fails" : ", the write succeeds"));
            temp_dir dir;
            write_inputs(dir);
            const std::string precious(100000, 'x');
            dir.write("precious", precious);
            fs::create_symlink("precious", dir.path() / "out");
            const run_result r = run_tool(w.tool, with_output(w, "out"), dir.path(), fails ? 10 : -1);
            EXPECT_EQ(r.exit_code, fails ? w.failure_code : 0) << r.out;
            EXPECT_EQ(dir.read("precious"), precious);
            EXPECT_EQ(fs::is_symlink(dir.path() / "out"), fails);
            if (!fails) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "out")));
            }
            // Nothing but the inputs, the precious file and the output stays.
            for (const std::string &name : dir.files())
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST(output_safety, a_file_or_link_planted_under_the_fresh_name_is_passed_over)
{
    for (const writer &w : writers) {
        SCOPED_TRACE(w.tool);
        temp_dir dir;
        write_inputs(dir);
        dir.write("victim", "keep me\n");
        fs::create_symlink("victim", dir.path() / "out.tmp0");
        dir.write("out.tmp1", "mine\n");
        const run_result r = run_tool(w.tool, with_output(w, "out"), dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(dir.read("victim"), "keep me\n");
        EXPECT_EQ(dir.read("out.tmp1"), "mine\n");
        EXPECT_TRUE(fs::is_symlink(dir.path() / "out.tmp0"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "out")));
        EXPECT_FALSE(dir.read("out.tmp2"));
    }
}

TEST(output_safety, retime_keeps_a_file_under_the_new_rate_name_as_its_backup_and_puts_it_back_on_failure)
{
    const std::string mine = channel_text({{0x300, 10}});
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the write fails" : "the write succeeds");
        temp_dir dir;
        dir.write("t_ton00.60hz", tone);
        dir.write("t_ton00.30hz", mine);
        const run_result r = run_tool("retime", {"-q", "t_ton00.60hz", "30"}, dir.path(), fails ? 10 : -1);
        EXPECT_EQ(r.exit_code, fails ? 1 : 0) << r.out;
        if (fails) {
            EXPECT_EQ(dir.read("t_ton00.30hz"), mine);
            EXPECT_EQ(dir.read("t_ton00.60hz"), tone);
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"t_ton00.30hz", "t_ton00.60hz"}));
        } else {
            EXPECT_EQ(dir.read("t_ton00.30hz.speed.old"), mine);
            EXPECT_EQ(dir.read("t_ton00.60hz.speed.old"), tone);
            EXPECT_NE(dir.read("t_ton00.30hz"), mine);
        }
    }
}

namespace {

// A small SN song as a VGM file, made by logrender from a channel file of `tone` rows.
std::string vgm_of(const std::string &channel)
{
    temp_dir dir;
    dir.write("a", channel);
    run_tool("logrender", {"a", "s.vgm"}, dir.path());
    return dir.read("s.vgm").value_or("");
}

}  // namespace

TEST(output_safety, vgmread_passes_over_a_planted_link_and_two_imports_at_once_leave_a_whole_song)
{
    const std::string first = vgm_of(tone), second = vgm_of(tone2);
    {
        SCOPED_TRACE("a link planted under the fresh name");
        temp_dir dir;
        dir.write("s.vgm", first);
        dir.write("victim", "keep me\n");
        fs::create_symlink("victim", dir.path() / "t_ton00.60hz.tmp0");
        const run_result r = run_tool("vgmread", {"-q", "s.vgm", "t"}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(dir.read("victim"), "keep me\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "t_ton00.60hz")));
    }
    // Two imports into one prefix at once: whichever wins, a run that reports success leaves a
    // whole song under the prefix, never an empty one.
    std::vector<std::string> alone;
    for (const std::string *vgm : {&first, &second}) {
        temp_dir dir;
        dir.write("s.vgm", *vgm);
        run_tool("vgmread", {"-q", "s.vgm", "t"}, dir.path());
        alone.push_back(dir.read("t_ton00.60hz").value_or(""));
    }
    ASSERT_NE(alone[0], alone[1]);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        temp_dir dir;
        dir.write("one.vgm", first);
        dir.write("two.vgm", second);
        run_result a, b;
        std::thread other([&] { b = run_tool("vgmread", {"-q", "two.vgm", "t"}, dir.path()); });
        a = run_tool("vgmread", {"-q", "one.vgm", "t"}, dir.path());
        other.join();
        if (a.exit_code == 0 || b.exit_code == 0) {
            const std::optional<std::string> song = dir.read("t_ton00.60hz");
            ASSERT_TRUE(song) << a.out << b.out;
            EXPECT_TRUE(*song == alone[0] || *song == alone[1]);
        }
        for (const std::string &name : dir.files())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST(output_safety, a_player_writes_its_wav_files_beside_their_names_and_a_failure_keeps_what_stood_there)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the write fails" : "the write succeeds");
        temp_dir dir;
        write_inputs(dir);
        ASSERT_EQ(run_tool("target76489", {"a", "b", "c", "n", "s.psg"}, dir.path()).exit_code, 0);
        ASSERT_EQ(run_tool("bankpack", {"-q", "s.psg", "s.sbf"}, dir.path()).exit_code, 0);
        dir.write("st_tone1.wav", "an earlier render\n");
        const std::string precious(4096, 'x');
        dir.write("precious", precious);
        fs::create_symlink("precious", dir.path() / "mix.wav");
        const run_result r = run_tool("previewti", {"-wav", "mix.wav", "-stems", "st", "s.sbf"}, dir.path(),
                                      fails ? 2000 : -1);
        EXPECT_EQ(r.exit_code, fails ? 1 : 0) << r.out;
        EXPECT_EQ(dir.read("precious"), precious);
        EXPECT_EQ(fs::is_symlink(dir.path() / "mix.wav"), fails);
        EXPECT_EQ(dir.read("st_tone1.wav") == "an earlier render\n", fails);
        EXPECT_EQ(dir.read("st_noise.wav").has_value(), !fails);
        for (const std::string &name : dir.files())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}
