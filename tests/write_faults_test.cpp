// Show that every program that writes files keeps its promise when the disk, the folder or the file
// calls fail part way: the failure is named with exit code 1, and the song is as it was before the
// run, its inputs under their own names and no half-written output left behind. Where even putting
// the inputs back is refused, the message says where their rows are, and they are there.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace tamblo_test;

namespace {

const std::string tone = channel_text({{0x100, 100}, {0x120, 90}, {0x140, 80}, {0x160, 70}});
const std::string tone2 = channel_text({{0x200, 60}, {0x120, 50}, {0x240, 0}, {0x260, 40}});
const std::string low = channel_text({{1100, 90}, {1200, 80}, {0x100, 70}, {0x100, 60}});
const std::string noise = channel_text({{0x10010, 100}, {0x20020, 90}, {0x40, 0}, {0x10040, 70}});

using files = std::map<std::string, std::string>;
const files song = {{"tune_ton00.60hz", tone}, {"tune_ton01.60hz", tone2}, {"tune_noi00.60hz", noise}};
const files four = {{"a", tone}, {"b", tone2}, {"c", low}, {"n", noise}};

// One program that writes, with inputs on which it succeeds. `output` names the one file it creates
// when that is its last argument; empty for the others.
struct writer {
    std::string tool;
    std::vector<std::string> args;
    files inputs;
    std::string output = "";
    int failure_code = 1;
};

// The file `output` that `tool` makes from `inputs`, to serve as another writer's input.
std::string made_by(const std::string &tool, const std::vector<std::string> &args, const files &inputs,
                    const std::string &output)
{
    temp_dir dir;
    for (const auto &[name, content] : inputs)
        dir.write(name, content);
    run_tool(tool, args, dir.path());
    return dir.read(output).value_or("");
}

// Every program that writes. A new writer needs one line here to be tried under every fault.
const std::vector<writer> &writers()
{
    static const std::string ti_list = made_by("cuebuild", {"a", "b", "c", "l.bin"}, four, "l.bin");
    static const std::string vgm = made_by("logrender", {"a", "b", "c", "s.vgm"}, four, "s.vgm");
    static const std::string psg = made_by("target76489", {"a", "b", "c", "n", "s.psg"}, four, "s.psg");
    static const std::vector<writer> all = {
    {"levelcap", {"50", "a"}, {{"a", tone}}},
    {"evenlevel", {"a"}, {{"a", tone}}},
    {"levelquant", {"a", "4"}, {{"a", tone}}},
    {"pitchclamp", {"-SN", "a"}, {{"a", low}}},
    {"pitchgate", {"-SN", "a"}, {{"a", low}}},
    {"pitchmul", {"2", "a"}, {{"a", tone}}},
    {"hissmode", {"-white", "a_noi00.60hz"}, {{"a_noi00.60hz", noise}}},
    {"hisssnap", {"a_noi00.60hz"}, {{"a_noi00.60hz", noise}}},
    {"interleave2", {"a", "b"}, {{"a", tone}, {"b", tone2}}},
    {"interleave3", {"a", "b", "c"}, {{"a", tone}, {"b", tone2}, {"c", low}}},
    {"backfill", {"a", "b"}, {{"a", tone2}, {"b", tone}}},
    {"twincull", {"a", "b"}, {{"a", tone}, {"b", tone2}}},
    {"hissblend", {"a", "b"}, {{"a", noise}, {"b", tone}}},
    {"hissfollow", {"n", "t"}, {{"n", noise}, {"t", tone}}},
    {"cropquiet", {"-q", "tune_ton00.60hz"}, song},
    {"addquiet", {"-q", "1", "2", "tune_ton00.60hz"}, song},
    {"notebudget", {"-q", "tune_ton00.60hz"}, song},
    {"loudnorm", {"-q", "tune_ton00.60hz"}, song},
    {"rumbler", {"-q", "tune_ton00.60hz"}, {{"tune_ton00.60hz", low}, {"tune_ton01.60hz", tone}}},
    {"retime", {"-q", "tune_ton00.60hz", "30"}, song},
    {"target76489", {"a", "b", "c", "n", "out.psg"}, four, "out.psg"},
    {"target8910", {"a", "b", "c", "n", "out.psg"}, four, "out.psg"},
    {"target6581", {"a", "b", "c", "out.psg"}, four, "out.psg"},
    {"logrender", {"a", "b", "c", "out.vgm"}, four, "out.vgm"},
    {"cuebuild", {"a", "b", "c", "out.bin"}, four, "out.bin"},
    {"songview", {"-q", "tune_ton00.60hz", "out.png"}, song, "out.png"},
    {"cueread", {"list.bin"}, {{"list.bin", ti_list}}, "", -1},
    {"vgmread", {"-q", "song.vgm", "tune"}, {{"song.vgm", vgm}}, "", -1},
    {"vgmread", {"-q", "song.vgm", "tune"}, {{"song.vgm", vgm}, {"tune_ton00.60hz", tone}, {"tune_noi00.60hz", noise}}, "", -1},
    {"bankpack", {"-q", "s.psg", "out.sbf"}, {{"s.psg", psg}}, "out.sbf"},
    };
    return all;
}

// What a clean run of a writer does: how many inputs it renames and how many files it writes.
struct clean_run {
    int renames = 0;
    int writes = 0;
};

clean_run measure(const writer &w)
{
    temp_dir dir;
    for (const auto &[name, content] : w.inputs)
        dir.write(name, content);
    run_result r = run_tool(w.tool, w.args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << w.tool << " should succeed without faults:\n" << r.out;
    clean_run c;
    for (const auto &name : dir.files())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0)
            ++c.renames;
    for (size_t at = 0; (at = r.out.find("Writing", at)) != std::string::npos; ++at)
        ++c.writes;
    // The programs that create one new file do not announce it as "Writing".
    if (c.writes == 0 && !w.output.empty())
        c.writes = 1;
    return c;
}

// A fault and what the run must print for it. The rules see the writer's clean run, so that a
// fault can strike its last rename or its last file.
struct fault {
    std::string name;
    std::function<std::string(const clean_run &)> rule;
    std::vector<std::string> out_has;
    long file_size_limit = -1;
    bool needs_renames = false;
};

// Runs `w` under `f` and gives the folder's files afterwards, by name.
files run_under(const writer &w, const fault &f, const clean_run &c, run_result &r)
{
    temp_dir dir;
    for (const auto &[name, content] : w.inputs)
        dir.write(name, content);
    r = run_tool(w.tool, w.args, dir.path(), f.file_size_limit, f.rule ? f.rule(c) : "");
    EXPECT_EQ(r.exit_code, w.failure_code & 0xFF) << r.out << r.err;
    for (const auto &piece : f.out_has)
        EXPECT_NE(r.out.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << r.out;
    EXPECT_EQ(r.out.find("** DONE **"), std::string::npos) << r.out;
    files after;
    for (const auto &name : dir.files())
        after[name] = *dir.read(name);
    return after;
}

std::string nth(const char *kind, int n)
{
    return std::string(kind) + "=" + std::to_string(n);
}

// Faults after which everything can be put back: the folder must hold exactly the inputs.
const std::vector<fault> recoverable = {
    {"a full disk (file size limit)", nullptr, {"Failed to write output file '", "err 27\n"}, 30},
    {"a write error in the first file", [](const clean_run &) { return nth("write", 1); },
     {"Failed to write output file '", "err 5\n"}},
    {"a write error in the last file", [](const clean_run &c) { return nth("write", c.writes); },
     {"Failed to write output file '", "err 5\n"}},
    {"a flush error in the last file", [](const clean_run &c) { return nth("flush", c.writes); },
     {"Failed to write output file '", "err 5\n"}},
    {"a close error in the last file", [](const clean_run &c) { return nth("close", c.writes); },
     {"Failed to write output file '", "err 5\n"}},
    {"an output that may not be created", [](const clean_run &c) { return nth("open", c.writes); },
     {"open ", " file '"}},
    {"the last rename refused", [](const clean_run &c) { return nth("rename", c.renames); },
     {"Error renaming '", "code 13\n"}, -1, true},
};

}  // namespace

TEST(write_faults, the_song_is_as_it_was_after_a_failure)
{
    for (const writer &w : writers()) {
        SCOPED_TRACE(w.tool);
        const clean_run c = measure(w);
        for (const fault &f : recoverable) {
            if (f.needs_renames && c.renames == 0)
                continue;
            SCOPED_TRACE(f.name);
            run_result r;
            EXPECT_EQ(run_under(w, f, c, r), w.inputs) << r.out;
            EXPECT_EQ(r.out.find("Failed to restore"), std::string::npos) << r.out;
        }
    }
}

TEST(write_faults, an_input_that_disappears_before_its_rename_leaves_the_others_as_they_were)
{
    const fault f{"the last input disappears", [](const clean_run &c) { return nth("vanish", c.renames); },
                  {"Error renaming '", "code 2\n"}};
    for (const writer &w : writers()) {
        SCOPED_TRACE(w.tool);
        const clean_run c = measure(w);
        if (c.renames == 0)
            continue;
        run_result r;
        files after = run_under(w, f, c, r);
        // Exactly one input is gone; every other is back under its own name, unchanged.
        EXPECT_EQ(after.size() + 1, w.inputs.size()) << r.out;
        for (const auto &[name, content] : after) {
            auto it = w.inputs.find(name);
            ASSERT_NE(it, w.inputs.end()) << "unexpected file " << name;
            EXPECT_EQ(content, it->second) << name;
        }
    }
}

TEST(write_faults, a_folder_turned_read_only_keeps_the_rows_in_the_backups_and_says_where)
{
    for (const writer &w : writers()) {
        SCOPED_TRACE(w.tool);
        const clean_run c = measure(w);
        if (c.renames == 0)
            continue;
        const fault f{"read-only after the renames", [](const clean_run &m) { return nth("readonly", m.renames); },
                      {"err 30\n", "Failed to restore '"}};
        run_result r;
        files after = run_under(w, f, c, r);
        // Every input is under its own name or under a backup name that the message gives.
        for (const auto &[name, content] : w.inputs) {
            if (after.count(name)) {
                EXPECT_EQ(after[name], content) << name;
                continue;
            }
            bool found = false;
            for (const auto &[other, kept] : after) {
                if (other.rfind(name + ".", 0) == 0 && other.size() > 4 &&
                    other.compare(other.size() - 4, 4, ".old") == 0) {
                    found = true;
                    EXPECT_EQ(kept, content) << other;
                    EXPECT_NE(r.out.find("its rows are kept in '" + other + "'\n"), std::string::npos) << r.out;
                }
            }
            EXPECT_TRUE(found) << name << " is nowhere:\n" << r.out;
        }
    }
}

TEST(write_faults, an_output_on_a_full_device_fails_and_the_device_stays)
{
    for (const writer &w : writers()) {
        if (w.output.empty() || w.output != w.args.back())
            continue;
        SCOPED_TRACE(w.tool);
        std::vector<std::string> args = w.args;
        args.back() = "/dev/full";
        temp_dir dir;
        for (const auto &[name, content] : w.inputs)
            dir.write(name, content);
        run_result r = run_tool(w.tool, args, dir.path());
        EXPECT_EQ(r.exit_code, w.failure_code & 0xFF) << r.out;
        EXPECT_NE(r.out.find("Failed to write output file '/dev/full', err 28\n"), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
        EXPECT_EQ(dir.files().size(), w.inputs.size());
    }
}
