/*
 * Runs a built program as a child process in a scratch folder and checks what it leaves behind
 * against expected results. A table row passes through run_cli_case, which fills a fresh temp_dir,
 * calls run_tool, and compares the exit code, the output and the folder before the temp_dir is
 * destroyed. In run_tool standard output comes back through a pipe and standard error through a
 * temporary file, so the parent has a single pipe to empty and the child cannot stall on a second
 * one. The functions at the end build input and expected text for such rows.
 */
#include "support/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tamblo_test {

temp_dir::temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "tamblo-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp overwrites the X's in place, hence the writable, null-terminated copy of the
    // pattern.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    // A run may leave the folder read-only, which would stop its entries from being deleted, so
    // the owner's rights come back first. The error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void temp_dir::write(const std::string &name, const std::string &content) const
{
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> temp_dir::read(const std::string &name) const
{
    std::ifstream f(path_ / name, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream s;
    // An empty file only sets the fail bit on s, so it reads back as an empty string, distinct
    // from nullopt.
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> temp_dir::files() const
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string tool_path(const std::string &tool)
{
    return std::string(TAMBLO_BIN_DIR) + "/" + tool;
}

static std::string drain(int fd)
{
    std::string s;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            s.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return s;
}

run_result run_tool(const std::string &tool, const std::vector<std::string> &args, const fs::path &dir,
                    long file_size_limit, const std::string &fault)
{
    run_result r;
    // The child changes folder before execv, so a relative path holding a slash is resolved
    // against dir.
    std::string path = tool.find('/') == std::string::npos ? tool_path(tool) : tool;
    std::string err_name = (fs::temp_directory_path() / "tamblo-stderr-XXXXXX").string();
    std::vector<char> err_buf(err_name.begin(), err_name.end());
    err_buf.push_back('\0');
    int err_fd = mkstemp(err_buf.data());
    int out_pipe[2];
    if (err_fd < 0 || pipe(out_pipe) != 0)
        return r;

    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_fd, 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (file_size_limit >= 0) {
            // By default this signal would kill the program; ignoring it carries over execv, so
            // the write returns an error instead. Standard output is a pipe and is not limited.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (!fault.empty()) {
            setenv("TAMBLO_FAULT", fault.c_str(), 1);
            setenv("LD_PRELOAD", TAMBLO_FAULT_SHIM, 1);
            // The sanitizers' runtime need not come first when the fault library is preloaded.
            const char *asan = std::getenv("ASAN_OPTIONS");
            std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process. 126 means the folder could not be entered, 127 that the program could not be
        // started.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // While the parent holds a write end, drain would never see end of file. Draining comes before
    // the wait because a child with a full pipe blocks until someone reads it.
    close(out_pipe[1]);
    r.out = drain(out_pipe[0]);
    close(out_pipe[0]);
    int status = 0;
    struct rusage use = {};
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    r.peak_kib = use.ru_maxrss;
    // A program killed by signal 11 gives 1011, which no ordinary exit code (at most 255) can
    // equal.
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exit_code = 1000 + WTERMSIG(status);
    // The child wrote through a duplicate of this descriptor and so moved the shared offset;
    // without the rewind nothing would be read.
    lseek(err_fd, 0, SEEK_SET);
    r.err = drain(err_fd);
    close(err_fd);
    unlink(err_buf.data());
    return r;
}

run_result run_ok(const std::string &tool, const std::vector<std::string> &args, const temp_dir &dir)
{
    run_result r = run_tool(tool, args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << tool << " failed:\n" << r.out << r.err;
    return r;
}

run_result run_cli_case(const std::string &tool, const cli_case &c)
{
    SCOPED_TRACE(tool + " case: " + c.name);
    temp_dir dir;
    for (const auto &[name, content] : c.files)
        dir.write(name, content);
    run_result r = run_tool(tool, c.args, dir.path(), c.file_size_limit, c.fault);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (c.out)
        EXPECT_EQ(r.out, *c.out);
    for (const auto &piece : c.out_has)
        EXPECT_NE(r.out.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << r.out;
    for (const auto &piece : c.out_lacks)
        EXPECT_EQ(r.out.find(piece), std::string::npos) << "unexpected: " << piece << "\nin:\n" << r.out;
    for (const auto &[name, content] : c.after) {
        auto got = dir.read(name);
        if (!content)
            EXPECT_FALSE(got.has_value()) << name << " should be absent";
        else if (!got)
            ADD_FAILURE() << name << " should exist";
        else
            EXPECT_EQ(*got, *content) << "file " << name;
    }
    if (c.only_files) {
        for (const auto &name : dir.files()) {
            // A name listed in `after` as nullopt counts as unexpected here too.
            auto it = c.after.find(name);
            EXPECT_TRUE(it != c.after.end() && it->second) << "unexpected file " << name;
        }
    }
    // This holds for rows expecting a failing exit code as well, so messages a row checks must
    // arrive on standard output.
    EXPECT_TRUE(r.err.empty()) << "standard error: " << r.err;
    return r;
}

std::string channel_text(const std::vector<std::pair<int, int>> &rows)
{
    std::string s;
    char line[64];
    for (const auto &[tone, vol] : rows) {
        // The row (428, 15) becomes "0x000001AC,0x0F".
        std::snprintf(line, sizeof line, "0x%08X,0x%02X\n", static_cast<unsigned>(tone), static_cast<unsigned>(vol));
        s += line;
    }
    return s;
}

std::string byte_string(std::initializer_list<int> values)
{
    std::string s;
    for (int b : values)
        s += static_cast<char>(b);
    return s;
}

row_list rows_repeat(int tone, int volume, int n)
{
    // n must not be negative, since the cast would turn it into a huge count.
    return row_list(static_cast<size_t>(n), {tone, volume});
}

row_list operator+(row_list a, const row_list &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace tamblo_test
