// A library the tests preload into a program to make its file calls fail on cue, for the faults
// that running as root or on a healthy disk cannot bring about. TAMBLO_FAULT holds rules separated
// by commas, each "<kind>=<n>" (the n-th such call fails) or "<kind>=<n>+" (that call and every
// later one fail). Only files the program opened for writing count for write, flush and close.
//
//   open=N      opening a file for writing fails with EACCES
//   write=N     fwrite fails with EIO, writing nothing
//   flush=N     fflush fails with EIO
//   close=N     fclose closes the file but reports EIO
//   rename=N    a rename fails with EACCES
//   vanish=N    the source of the N-th rename is removed just before it (an input that disappears)
//   readonly=N  once N renames have been made, the folder turns read-only: creating, renaming and
//               removing files fail with EROFS
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

enum kind { OPEN, WRITE, FLUSH, CLOSE, RENAME, VANISH, READONLY, KINDS };
const char *const kind_names[KINDS] = {"open", "write", "flush", "close", "rename", "vanish", "readonly"};

struct rule {
    long at = 0;  // 0: no rule of this kind
    bool onward = false;
    long seen = 0;
};

struct state {
    bool loaded = false;
    rule rules[KINDS];
    long renames_done = 0;
    FILE *written[64] = {};
};

state s;
std::recursive_mutex guard;

void load()
{
    if (s.loaded)
        return;
    s.loaded = true;
    const char *rules_text = std::getenv("TAMBLO_FAULT");
    while (rules_text && *rules_text) {
        for (int k = 0; k < KINDS; ++k) {
            size_t n = std::strlen(kind_names[k]);
            if (std::strncmp(rules_text, kind_names[k], n) == 0 && rules_text[n] == '=') {
                char *end = nullptr;
                s.rules[k].at = std::strtol(rules_text + n + 1, &end, 10);
                s.rules[k].onward = *end == '+';
            }
        }
        rules_text = std::strchr(rules_text, ',');
        if (rules_text)
            ++rules_text;
    }
}

// Counts one call of `k`; true when the rules say it fails.
bool hit(kind k)
{
    load();
    rule &r = s.rules[k];
    if (r.at <= 0)
        return false;
    ++r.seen;
    return r.seen == r.at || (r.onward && r.seen > r.at);
}

bool read_only()
{
    load();
    return s.rules[READONLY].at > 0 && s.renames_done >= s.rules[READONLY].at;
}

bool is_written(FILE *f)
{
    for (FILE *w : s.written)
        if (w && w == f)
            return true;
    return false;
}

void forget(FILE *f)
{
    for (FILE *&w : s.written)
        if (w == f)
            w = nullptr;
}

void remember(FILE *f)
{
    for (FILE *&w : s.written)
        if (!w) {
            w = f;
            return;
        }
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

FILE *open_with(const char *name, const char *path, const char *mode)
{
    using fn = FILE *(*)(const char *, const char *);
    static fn real_fopen = next<fn>("fopen");
    static fn real_fopen64 = next<fn>("fopen64");
    fn real = std::strcmp(name, "fopen64") == 0 && real_fopen64 ? real_fopen64 : real_fopen;
    std::lock_guard<std::recursive_mutex> hold(guard);
    bool writing = std::strpbrk(mode, "wa+") != nullptr;
    if (writing && read_only()) {
        errno = EROFS;
        return nullptr;
    }
    if (writing && hit(OPEN)) {
        errno = EACCES;
        return nullptr;
    }
    FILE *f = real(path, mode);
    if (f && writing)
        remember(f);
    return f;
}

// Every call that renames: the vanish, rename and read-only rules, then the real call.
template <typename Call> int renaming(const char *from, Call real)
{
    std::lock_guard<std::recursive_mutex> hold(guard);
    if (read_only()) {
        errno = EROFS;
        return -1;
    }
    if (hit(VANISH)) {
        using unlink_fn = int (*)(const char *);
        static unlink_fn real_unlink = next<unlink_fn>("unlink");
        real_unlink(from);
    }
    if (hit(RENAME)) {
        errno = EACCES;
        return -1;
    }
    int r = real();
    if (r == 0)
        ++s.renames_done;
    return r;
}

// unlink and remove: refused while the folder is read-only.
int removing(const char *name, const char *path)
{
    using fn = int (*)(const char *);
    fn real = next<fn>(name);
    {
        std::lock_guard<std::recursive_mutex> hold(guard);
        if (read_only()) {
            errno = EROFS;
            return -1;
        }
    }
    return real(path);
}

}  // namespace

extern "C" {

FILE *fopen(const char *path, const char *mode)
{
    return open_with("fopen", path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return open_with("fopen64", path, mode);
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *f)
{
    using fn = size_t (*)(const void *, size_t, size_t, FILE *);
    static fn real = next<fn>("fwrite");
    {
        std::lock_guard<std::recursive_mutex> hold(guard);
        if (is_written(f) && hit(WRITE)) {
            errno = EIO;
            return 0;
        }
    }
    return real(data, size, count, f);
}

int fflush(FILE *f)
{
    using fn = int (*)(FILE *);
    static fn real = next<fn>("fflush");
    {
        std::lock_guard<std::recursive_mutex> hold(guard);
        if (f && is_written(f) && hit(FLUSH)) {
            errno = EIO;
            return EOF;
        }
    }
    return real(f);
}

int fclose(FILE *f)
{
    using fn = int (*)(FILE *);
    static fn real = next<fn>("fclose");
    bool fail = false;
    {
        std::lock_guard<std::recursive_mutex> hold(guard);
        if (is_written(f)) {
            fail = hit(CLOSE);
            forget(f);
        }
    }
    int r = real(f);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return r;
}

int rename(const char *from, const char *to)
{
    using fn = int (*)(const char *, const char *);
    static fn real = next<fn>("rename");
    return renaming(from, [&] { return real(from, to); });
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    using fn = int (*)(int, const char *, int, const char *);
    static fn real = next<fn>("renameat");
    return renaming(from, [&] { return real(from_dir, from, to_dir, to); });
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags)
{
    using fn = int (*)(int, const char *, int, const char *, unsigned);
    static fn real = next<fn>("renameat2");
    return renaming(from, [&] { return real(from_dir, from, to_dir, to, flags); });
}

int unlink(const char *path)
{
    return removing("unlink", path);
}

int remove(const char *path)
{
    return removing("remove", path);
}

}  // extern "C"
