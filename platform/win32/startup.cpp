// The runtime's start and its file-name calls, as the Linux build has them: every program is linked
// with main, fopen and remove wrapped (see platform/CMakeLists.txt). The arguments arrive in UTF-8,
// taken from the wide command line, so no name is lost to the system code page; a file name is
// taken as UTF-8 or, when it is not valid UTF-8, in the system code page; every file is binary, so
// text files end their lines in a single line feed and read back the bytes they hold.
#include "win32_names.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" {
int __real_main(int argc, char **argv);
std::FILE *__real_fopen(const char *name, const char *mode);
int __wrap_main(int argc, char **argv);
std::FILE *__wrap_fopen(const char *name, const char *mode);
int __wrap_remove(const char *name);
}

namespace {

bool is_folder(const std::wstring &name)
{
    DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The console's code page before the program set it to UTF-8, put back when it ends.
UINT console_page = 0;

void restore_console_page()
{
    SetConsoleOutputCP(console_page);
}

}  // namespace

int __wrap_main(int argc, char **argv)
{
    // Names print in UTF-8; a console shows them as such while the program runs.
    console_page = GetConsoleOutputCP();
    if (console_page != 0 && console_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console_page);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);

    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return __real_main(argc, argv);
    static std::vector<std::string> words;
    static std::vector<char *> utf8;
    for (int i = 0; i < count; ++i)
        words.push_back(win32_utf8(wide[i]));
    LocalFree(wide);
    for (std::string &w : words)
        utf8.push_back(w.data());
    utf8.push_back(nullptr);
    return __real_main(count, utf8.data());
}

std::FILE *__wrap_fopen(const char *name, const char *mode)
{
    // The mode without "t" and "x", and always binary.
    std::wstring wide_mode;
    bool exclusive = false, update = false;
    for (const char *m = mode; *m; ++m) {
        if (*m == 'x')
            exclusive = true;
        else if (*m != 't' && *m != 'b')
            wide_mode += static_cast<wchar_t>(*m);
        update |= *m == '+';
    }
    wide_mode += L'b';

    const std::wstring wide_name = win32_wide_name(name);
    std::FILE *f = nullptr;
    if (exclusive) {
        // "x" (a name made afresh, never one that exists) goes through the exclusive open.
        int fd = _wopen(wide_name.c_str(), (update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            f = _wfdopen(fd, wide_mode.c_str());
            if (!f) {
                int err = errno;
                _close(fd);
                _wremove(wide_name.c_str());
                errno = err;
            }
        }
    } else {
        f = _wfopen(wide_name.c_str(), wide_mode.c_str());
    }
    // A folder cannot be opened here at all; Linux reports it as one.
    if (!f && errno == EACCES && is_folder(wide_name))
        errno = EISDIR;
    return f;
}

int __wrap_remove(const char *name)
{
    return _wremove(win32_wide_name(name).c_str());
}
