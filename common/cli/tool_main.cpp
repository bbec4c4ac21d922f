#include "tool_main.h"

#include <cstdio>
#include <exception>
#include <new>

int tool_main(int argc, char **argv, int failure_code, const std::function<int(int argc, char **argv)> &run)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::printf("\rNot enough memory to go on - stopping\n");
    } catch (const std::exception &e) {
        std::printf("\rStopped by an unexpected error: %s\n", e.what());
    } catch (...) {
        std::printf("\rStopped by an unexpected error: %s\n", "unknown");
    }
    std::fflush(stdout);
    return failure_code;
}
