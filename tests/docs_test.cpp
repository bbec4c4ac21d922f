// Show that the manual's console blocks print what the programs print now: the tutorial's
// commands run in order in one folder, from the example song's score, each exiting 0; every other
// page's blocks (the programs' usage) run each in a fresh folder, and every program has one.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace tamblo_test;
namespace fs = std::filesystem;

namespace {

const fs::path docs = fs::path(TAMBLO_SOURCE_DIR) / "docs";

// A command after "$ " and the lines it prints; a "..." line stands for any lines.
struct console_block {
    int line = 0;  // where the block starts in its page
    std::string command;
    std::vector<std::string> expected;
};

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<console_block> console_blocks(const fs::path &page)
{
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = split_lines(text.str());
    std::vector<console_block> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```console")
            continue;
        console_block b;
        b.line = static_cast<int>(i + 1);
        if (++i < lines.size() && lines[i].rfind("$ ", 0) == 0)
            b.command = lines[i].substr(2);
        for (++i; i < lines.size() && lines[i] != "```"; ++i)
            b.expected.push_back(lines[i]);
        blocks.push_back(b);
    }
    return blocks;
}

bool lines_match(const std::vector<std::string> &expected, size_t i, const std::vector<std::string> &actual, size_t j)
{
    if (i == expected.size())
        return j == actual.size();
    if (expected[i] == "...") {
        for (size_t k = j; k <= actual.size(); ++k)
            if (lines_match(expected, i + 1, actual, k))
                return true;
        return false;
    }
    return j < actual.size() && expected[i] == actual[j] && lines_match(expected, i + 1, actual, j + 1);
}

// Runs the block's command with the built programs first on the path; a carriage return that
// starts a progress line shows as nothing on a terminal, so it is dropped.
run_result run_block(const console_block &b, const fs::path &dir)
{
    run_result r = run_tool("/bin/sh", {"-c", "PATH=\"" TAMBLO_BIN_DIR ":$PATH\"; " + b.command}, dir);
    std::erase(r.out, '\r');
    return r;
}

void check_block(const std::string &page, const console_block &b, const run_result &r)
{
    std::string shown;
    for (const std::string &line : b.expected)
        shown += line + "\n";
    EXPECT_TRUE(lines_match(b.expected, 0, split_lines(r.out), 0))
        << page << ":" << b.line << ": $ " << b.command << "\nthe page shows:\n" << shown << "the program printed:\n"
        << r.out;
}

}  // namespace

TEST(docs, tutorial_prints_what_the_programs_print)
{
    const std::vector<console_block> blocks = console_blocks(docs / "tutorial.md");
    ASSERT_GT(blocks.size(), 10u);
    temp_dir dir;
    for (const char *name : {"frere_jacques.score", "score.awk"})
        fs::copy_file(fs::path(TAMBLO_SOURCE_DIR) / "examples" / name, dir.path() / name);
    for (const console_block &b : blocks) {
        ASSERT_FALSE(b.command.empty()) << "tutorial.md:" << b.line << ": a console block starts with \"$ \"";
        const run_result r = run_block(b, dir.path());
        ASSERT_EQ(r.exit_code, 0) << "tutorial.md:" << b.line << ": $ " << b.command << "\n" << r.out << r.err;
        check_block("tutorial.md", b, r);
    }
}

TEST(docs, usage_blocks_print_what_the_programs_print)
{
    int blocks = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(docs)) {
        const std::string page = e.path().filename().string();
        if (e.path().extension() != ".md" || page == "tutorial.md")
            continue;
        for (const console_block &b : console_blocks(e.path())) {
            ASSERT_FALSE(b.command.empty()) << page << ":" << b.line << ": a console block starts with \"$ \"";
            temp_dir dir;
            check_block(page, b, run_block(b, dir.path()));
            ++blocks;
        }
    }
    EXPECT_GT(blocks, 0);
}

TEST(docs, every_program_has_its_usage_on_a_page)
{
    std::set<std::string> shown;
    for (const fs::directory_entry &e : fs::directory_iterator(docs)) {
        if (e.path().extension() != ".md" || e.path().filename() == "tutorial.md")
            continue;
        for (const console_block &b : console_blocks(e.path()))
            shown.insert(b.command);
    }
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(TAMBLO_SOURCE_DIR) / "tools")) {
        const std::string program = e.path().filename().string();
        if (!e.is_directory() || !fs::exists(fs::path(TAMBLO_BIN_DIR) / program))
            continue;
        EXPECT_TRUE(shown.count(program)) << program << ": no page shows \"$ " << program << "\" and its usage";
    }
}
