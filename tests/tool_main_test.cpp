// Show that a program's main routine run through the one way in never ends by abort: what it
// returns is its exit code, and an exception that escapes it is named in a message and gives the
// program's failure code.
#include "common/cli/tool_main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

TEST(tool_main, exceptions_become_a_message_and_the_failure_code)
{
    struct row {
        const char *name;
        int (*run)(int, char **);
        int code;
        std::string out;
    };
    const row rows[] = {
        {"the routine's own code", [](int argc, char **) { return argc + 40; }, 42, ""},
        {"memory runs out", [](int, char **) -> int { throw std::bad_alloc(); }, -1,
         "\rNot enough memory to go on - stopping\n"},
        {"another error", [](int, char **) -> int { throw std::length_error("vector too long"); }, -1,
         "\rStopped by an unexpected error: vector too long\n"},
        {"something not an error", [](int, char **) -> int { throw 7; }, -1,
         "\rStopped by an unexpected error: unknown\n"},
    };
    char name[] = "tool", arg[] = "x";
    char *argv[] = {name, arg, nullptr};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int code = tool_main(2, argv, -1, r.run);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
        EXPECT_EQ(code, r.code);
    }
}
