// Running the real programs in a fresh folder, and table rows that describe one such run.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamblo_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    void write(const std::string &name, const std::string &content) const;
    // Contents of a file in the folder; nullopt when it does not exist.
    std::optional<std::string> read(const std::string &name) const;
    // Names of every file in the folder, sorted.
    std::vector<std::string> files() const;

private:
    std::filesystem::path path_;
};

// Full path of a built program.
std::string tool_path(const std::string &tool);

struct run_result {
    int exit_code = -1;  // as the shell sees it: 0..255, or 1000 + signal when killed
    std::string out = {};     // standard output; standard error is kept apart in err
    std::string err = {};
    long peak_kib = 0;        // the program's peak resident memory in KiB
};

// Runs a built program (or, for a name holding a slash, the program at that path) with `args`
// in folder `dir`, standard input empty.
// With `file_size_limit` set, files the program writes may not grow past that many bytes
// (writes beyond it fail with EFBIG), to show how write failures are handled.
// A non-empty `fault` preloads the fault library with those rules (see tests/fault/fault_shim.cpp:
// "write=2" fails the second write, "rename=1+" every rename, "readonly=1" the folder after a rename).
run_result run_tool(const std::string &tool, const std::vector<std::string> &args,
                    const std::filesystem::path &dir, long file_size_limit = -1, const std::string &fault = "");

// Runs a built program in the folder and records a test failure unless it exits 0.
run_result run_ok(const std::string &tool, const std::vector<std::string> &args, const temp_dir &dir);

// One row of a command-line table. Defaults: exit code 0, output not checked, no files.
struct cli_case {
    std::string name = {};
    std::vector<std::string> args = {};
    std::map<std::string, std::string> files = {};  // written before the run
    int exit_code = 0;
    std::optional<std::string> out = {};            // exact standard output when set
    std::vector<std::string> out_has = {};          // pieces that must appear in the output
    std::vector<std::string> out_lacks = {};        // pieces that must not appear
    std::map<std::string, std::optional<std::string>> after = {};  // file contents afterwards; nullopt: absent
    bool only_files = false;                   // when set, the folder holds no file but those in `after` that exist
    long file_size_limit = -1;                 // see run_tool
    std::string fault = {};                    // see run_tool
};

// Runs the row in its own folder and records every difference as a test failure.
run_result run_cli_case(const std::string &tool, const cli_case &c);

// Channel file text from (tone word, volume) rows, in the form the tools write.
std::string channel_text(const std::vector<std::pair<int, int>> &rows);

// File contents made of the given byte values (0 to 255).
std::string byte_string(std::initializer_list<int> values);

// (tone word, volume) rows: n copies of one row, and one run of rows after another.
using row_list = std::vector<std::pair<int, int>>;
row_list rows_repeat(int tone, int volume, int n);
row_list operator+(row_list a, const row_list &b);

}  // namespace tamblo_test
