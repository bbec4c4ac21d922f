// A stand-in for the compressor, built for the tests: it reads its song files, prints the size
// their bank would take as "compressed to N bytes", and writes its arguments to the output file.
//
//   tamblo2 [-delay MS] [other words starting with '-', ignored] song... output
//
// A song file holds one instruction per line:
//   size N         the song adds N bytes
//   with N NAME    it adds N bytes more when song NAME is in the same run
//   alone-only     no size is printed when other songs share the run
//   silent         no size is printed
//   quiet          nothing at all is printed
//   flood N        N bytes of filler come before the size
//   exit N         the run ends with exit code N
//   stderr         the size goes to standard error
//   stdin          standard input is read to its end first
//   vanish         the program removes itself, so that later runs cannot start
//   crash-shared   the run dies of a signal when other songs share it
//   hang-shared    the run never ends when other songs share it
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct song {
    long size = 0;
    std::vector<std::pair<long, std::string>> with;
    bool alone_only = false, silent = false, quiet = false, to_stderr = false, read_stdin = false;
    bool vanish = false, crash_shared = false, hang_shared = false;
    long flood = 0;
    int exit_code = 0;
};

bool song_read(const std::string &name, song &s)
{
    std::ifstream f(name);
    if (!f)
        return false;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "size")
            in >> s.size;
        else if (word == "with") {
            long n = 0;
            std::string other;
            in >> n >> std::ws;
            std::getline(in, other);
            s.with.emplace_back(n, other);
        } else if (word == "alone-only")
            s.alone_only = true;
        else if (word == "silent")
            s.silent = true;
        else if (word == "quiet")
            s.quiet = true;
        else if (word == "flood")
            in >> s.flood;
        else if (word == "exit")
            in >> s.exit_code;
        else if (word == "stderr")
            s.to_stderr = true;
        else if (word == "stdin")
            s.read_stdin = true;
        else if (word == "vanish")
            s.vanish = true;
        else if (word == "crash-shared")
            s.crash_shared = true;
        else if (word == "hang-shared")
            s.hang_shared = true;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int i = 1;
    long delay_ms = 0;
    for (; i < argc && argv[i][0] == '-'; i++)
        if (std::strcmp(argv[i], "-delay") == 0 && i + 1 < argc)
            delay_ms = std::atol(argv[++i]);
    if (argc - i < 2) {
        std::printf("tamblo2 stand-in: need songs and an output file\n");
        return 2;
    }
    std::vector<std::string> names(argv + i, argv + argc - 1);
    std::set<std::string> present(names.begin(), names.end());

    long total = 0;
    bool silent = false, quiet = false, to_stderr = false, read_stdin = false, crash = false, hang = false;
    long flood = 0;
    int exit_code = 0;
    for (const auto &name : names) {
        song s;
        if (!song_read(name, s)) {
            std::printf("tamblo2 stand-in: cannot open '%s'\n", name.c_str());
            return 3;
        }
        total += s.size;
        for (const auto &[n, other] : s.with)
            if (present.count(other))
                total += n;
        silent = silent || s.silent || (s.alone_only && names.size() > 1);
        quiet = quiet || s.quiet;
        to_stderr = to_stderr || s.to_stderr;
        read_stdin = read_stdin || s.read_stdin;
        flood += s.flood;
        crash = crash || (s.crash_shared && names.size() > 1);
        hang = hang || (s.hang_shared && names.size() > 1);
        if (s.exit_code)
            exit_code = s.exit_code;
        if (s.vanish) {
            char self[4096];
            ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                self[n] = '\0';
                std::remove(self);
            }
        }
    }

    if (crash) {
        // No core file: the folder must hold only what the search itself leaves.
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (hang) {
        std::printf("Packing forever\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (read_stdin) {
        std::string rest((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (!quiet)
            std::printf("read %zu bytes of input\n", rest.size());
    }
    if (delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

    std::ofstream out(argv[argc - 1], std::ios::binary);
    for (int a = 0; a < argc; a++)
        out << argv[a] << '\n';
    out.close();

    if (quiet)
        return exit_code;
    std::printf("Packing %zu songs\n", names.size());
    static const std::string filler(65536, '.');
    for (long n = 0; n < flood; n += static_cast<long>(filler.size()))
        std::fwrite(filler.data(), 1, static_cast<size_t>(std::min<long>(flood - n, static_cast<long>(filler.size()))), stdout);
    std::fflush(stdout);
    if (!silent)
        std::fprintf(to_stderr ? stderr : stdout, "Bank compressed to %ld bytes\n", total);
    return exit_code;
}
