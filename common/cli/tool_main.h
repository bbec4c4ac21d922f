// The way into every program: its main routine run so that nothing it throws ends the program by
// abort. A main() is one line over it: return tool_main(argc, argv, <failure code>, run);
#pragma once

#include <functional>

// Runs `run` with the command line and gives its exit code. An exception that escapes it is
// reported on standard output ("\rNot enough memory to go on - stopping\n" when memory ran out,
// "\rStopped by an unexpected error: %s\n" otherwise) and gives `failure_code`, the program's
// code for every other failure.
int tool_main(int argc, char **argv, int failure_code, const std::function<int(int argc, char **argv)> &run);
