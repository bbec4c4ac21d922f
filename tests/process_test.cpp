// Show that a child's joined output is captured whole or wrapped past the buffer, that its exit code
// comes back, that its input is empty, that a program that cannot start is reported as such, and
// that a child that crashes, hangs or is no longer wanted leaves no process behind.
#include "platform.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>

using tamblo_test::temp_dir;

namespace {

const std::string fake = std::string(TAMBLO_FAKE_DIR) + "/tamblo2";

struct captured {
    run_result result;
    std::string text;
};

// Runs the stand-in compressor on one song file with the given instructions.
captured run_fake(const temp_dir &dir, const std::string &song)
{
    dir.write("song", song);
    std::string song_path = (dir.path() / "song").string(), out_path = (dir.path() / "out").string();
    const char *argv[] = {fake.c_str(), "-sn", song_path.c_str(), out_path.c_str(), nullptr};
    auto text = std::make_unique<char[]>(RUN_TEXT_BYTES);
    std::memset(text.get(), 'z', RUN_TEXT_BYTES);
    captured c;
    c.result = run_captured(argv, text.get());
    c.text = text.get();
    return c;
}

}  // namespace

TEST(run_captured, joins_output_and_error_and_returns_the_exit_code)
{
    temp_dir dir;
    captured c = run_fake(dir, "size 1234\nstderr\nexit 3\n");
    EXPECT_EQ(c.result.code, 3);
    EXPECT_EQ(c.result.wraps, 0);
    EXPECT_EQ(c.text, "Packing 1 songs\nBank compressed to 1234 bytes\n");
    EXPECT_EQ(*dir.read("out"), fake + "\n-sn\n" + (dir.path() / "song").string() + "\n" + (dir.path() / "out").string() + "\n");
}

TEST(run_captured, silent_child_leaves_an_empty_text)
{
    temp_dir dir;
    captured c = run_fake(dir, "quiet\nexit 5\n");
    EXPECT_EQ(c.result.code, 5);
    EXPECT_EQ(c.text, "");
}

TEST(run_captured, child_reading_its_input_finds_it_empty)
{
    temp_dir dir;
    captured c = run_fake(dir, "stdin\nsize 7\n");
    EXPECT_EQ(c.result.code, 0);
    EXPECT_EQ(c.text, "read 0 bytes of input\nPacking 1 songs\nBank compressed to 7 bytes\n");
}

TEST(run_captured, program_that_cannot_start_is_not_started)
{
    for (const char *program : {"/nonexistent/tamblo2", "tamblo2-not-on-any-path"}) {
        SCOPED_TRACE(program);
        const char *argv[] = {program, "song", "out", nullptr};
        auto text = std::make_unique<char[]>(RUN_TEXT_BYTES);
        text[0] = 'z';
        run_result r = run_captured(argv, text.get());
        EXPECT_EQ(r.code, RUN_NOT_STARTED);
        EXPECT_EQ(r.failed, RUN_STEP_START);
        EXPECT_EQ(r.err, ENOENT);
        EXPECT_EQ(text[0], '\0');
    }
}

TEST(run_captured, output_past_the_buffer_wraps_once_and_keeps_the_first_5k)
{
    temp_dir dir;
    const int flood = 1536 * 1024;
    captured c = run_fake(dir, "size 99\nflood " + std::to_string(flood) + "\n");
    EXPECT_EQ(c.result.code, 0);
    EXPECT_EQ(c.result.wraps, 1);
    std::string head = "Packing 1 songs\n";
    head += std::string(RUN_TEXT_KEEP - head.size(), '.');
    ASSERT_GT(c.text.size(), head.size());
    EXPECT_EQ(c.text.substr(0, RUN_TEXT_KEEP), head);

    // After the wrap the text holds the kept head and then the newest output up to the result line.
    std::string tail = "Bank compressed to 99 bytes\n";
    EXPECT_EQ(c.text.substr(c.text.size() - tail.size()), tail);
    EXPECT_LT(c.text.size(), static_cast<size_t>(RUN_TEXT_WRAP_AT));
    EXPECT_EQ(c.text.find_first_not_of('.', head.size()), c.text.size() - tail.size());
}

namespace {

// Runs the stand-in on the song twice over, so that its "-shared" instructions apply.
captured run_fake_shared(const temp_dir &dir, const std::string &song, const run_limits &limits)
{
    dir.write("song", song);
    std::string song_path = (dir.path() / "song").string(), out_path = (dir.path() / "out").string();
    const char *argv[] = {fake.c_str(), song_path.c_str(), song_path.c_str(), out_path.c_str(), nullptr};
    auto text = std::make_unique<char[]>(RUN_TEXT_BYTES);
    captured c;
    c.result = run_captured(argv, text.get(), limits);
    c.text = text.get();
    return c;
}

// True when this process has no child left, running or ended and not waited for.
bool no_child_left()
{
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace

TEST(run_captured, crashing_hanging_and_unwanted_children_leave_nothing_behind)
{
    temp_dir dir;
    captured crashed = run_fake_shared(dir, "size 5\ncrash-shared\n", {});
    EXPECT_EQ(crashed.result.code, 128 + SIGSEGV);
    EXPECT_FALSE(crashed.result.stopped);
    EXPECT_TRUE(no_child_left());

    const auto started = std::chrono::steady_clock::now();
    captured late = run_fake_shared(dir, "size 5\nhang-shared\n", {.seconds = 1});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(late.result.stopped);
    EXPECT_EQ(late.result.code, 128 + SIGKILL);
    EXPECT_EQ(late.text, "Packing forever\n");
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(no_child_left());

    std::atomic<bool> stop{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    captured unwanted = run_fake_shared(dir, "size 5\nhang-shared\n", {.stop = &stop});
    later.join();
    EXPECT_TRUE(unwanted.result.stopped);
    EXPECT_EQ(unwanted.result.code, 128 + SIGKILL);
    EXPECT_TRUE(no_child_left());

    // Limits that are not reached change nothing.
    std::atomic<bool> never{false};
    captured quick = run_fake_shared(dir, "size 5\n", {.seconds = 60, .stop = &never});
    EXPECT_FALSE(quick.result.stopped);
    EXPECT_EQ(quick.result.code, 0);
    EXPECT_EQ(quick.text, "Packing 2 songs\nBank compressed to 10 bytes\n");
}
