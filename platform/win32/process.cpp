#include "platform.h"
#include "win32_names.h"

#include <atomic>
#include <string>

namespace {

// How long the parent waits for the child when nothing waits in the pipe.
constexpr DWORD POLL_MS = 200;
// Exit code given to a child that is stopped: what a Linux run reports for a killed child.
constexpr UINT STOPPED_CODE = 128 + 9;
// The pipe's buffer: a child writing much seldom waits for the next poll.
constexpr DWORD PIPE_BYTES = 1 << 20;

struct capture {
    char *text;
    int pos;
    int wraps;
    long long total;
};

// Reads what the pipe holds into the text with the wrap rule, without ever blocking.
// Returns 1 after a read, 0 when nothing waits, -1 when the pipe has ended or failed.
int capture_read(HANDLE pipe, capture &c)
{
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
        return -1;
    if (waiting == 0)
        return 0;
    DWORD room = static_cast<DWORD>(RUN_TEXT_SIZE - c.pos), got = 0;
    if (!ReadFile(pipe, c.text + c.pos, waiting < room ? waiting : room, &got, nullptr) &&
        GetLastError() != ERROR_MORE_DATA)
        return -1;
    c.pos += static_cast<int>(got);
    c.total += got;
    c.text[c.pos] = '\0';
    if (c.pos >= RUN_TEXT_WRAP_AT) {
        c.wraps++;
        c.pos = RUN_TEXT_KEEP;
    }
    return 1;
}

// Appends one argument as the child's runtime splits its command line back into words.
void append_word(std::wstring &line, const std::wstring &word)
{
    if (!line.empty())
        line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t ch : word) {
        if (ch == L'\\') {
            slashes++;
            continue;
        }
        line.append(ch == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        line += ch;
    }
    line.append(2 * slashes, L'\\');
    line += L'"';
}

struct handles {
    HANDLE list[8] = {};
    int n = 0;
    HANDLE add(HANDLE h)
    {
        list[n++] = h;
        return h;
    }
    void close(HANDLE h)
    {
        for (int i = 0; i < n; ++i)
            if (list[i] == h) {
                CloseHandle(h);
                list[i] = list[--n];
                return;
            }
    }
    ~handles()
    {
        for (int i = 0; i < n; ++i)
            CloseHandle(list[i]);
    }
};

run_result failure(run_step step, DWORD error)
{
    run_result r;
    r.failed = step;
    r.err = win32_errno(error);
    return r;
}

// The signal that platform_catch_interrupts saw, and the flag it sets with it.
std::atomic<int> caught_signal{0};
std::atomic<bool> *interrupt_flag = nullptr;

BOOL WINAPI on_console_event(DWORD event)
{
    // Ctrl+C and Ctrl+Break are the interrupt (2); closing the console or ending the session the
    // termination request (15), the numbers a Linux run prints.
    caught_signal.store(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 2 : 15);
    if (interrupt_flag)
        interrupt_flag->store(true);
    return TRUE;
}

}  // namespace

run_result run_captured(const char *const argv[], char *text, const run_limits &limits)
{
    text[0] = '\0';
    handles h;
    const HANDLE self = GetCurrentProcess();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // Output pipe: the child's output and error share its write end; the parent keeps a
    // non-inheritable handle on the read end.
    HANDLE out_read = nullptr, out_write = nullptr, err_write = nullptr, parent_read = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, PIPE_BYTES))
        return failure(RUN_STEP_STDOUT_PIPE, GetLastError());
    h.add(out_read);
    h.add(out_write);
    if (!DuplicateHandle(self, out_write, self, &err_write, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return failure(RUN_STEP_STDERR_DUP, GetLastError());
    h.add(err_write);
    if (!DuplicateHandle(self, out_read, self, &parent_read, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return failure(RUN_STEP_STDOUT_DUP, GetLastError());
    h.add(parent_read);
    h.close(out_read);

    // Input pipe: nothing is ever written, and the write end is closed at once, so that a child
    // that reads its input sees its end rather than waiting forever.
    HANDLE in_read = nullptr, in_write = nullptr, parent_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0))
        return failure(RUN_STEP_STDIN_PIPE, GetLastError());
    h.add(in_read);
    h.add(in_write);
    if (!DuplicateHandle(self, in_write, self, &parent_write, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return failure(RUN_STEP_STDIN_DUP, GetLastError());
    h.close(in_write);
    CloseHandle(parent_write);

    // The child inherits its three standard handles and nothing else, even while other threads
    // start children of their own.
    HANDLE inherited[3] = {in_read, out_write, err_write};
    SIZE_T list_bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
    std::string list_memory(list_bytes, '\0');
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_bytes))
        return failure(RUN_STEP_START, GetLastError());
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        DWORD error = GetLastError();
        DeleteProcThreadAttributeList(attributes);
        return failure(RUN_STEP_START, error);
    }

    // A job holds the child and everything it starts: a stopped run, and whatever the child
    // leaves running when it ends, is stopped as one; closing the job stops what is left.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        DeleteProcThreadAttributeList(attributes);
        return failure(RUN_STEP_START, GetLastError());
    }
    h.add(job);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kill_on_close{};
    kill_on_close.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &kill_on_close, sizeof kill_on_close);

    std::wstring line;
    for (int i = 0; argv[i]; ++i)
        append_word(line, win32_wide_name(argv[i]));

    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    start.StartupInfo.wShowWindow = SW_SHOWMINNOACTIVE;
    start.StartupInfo.hStdInput = in_read;
    start.StartupInfo.hStdOutput = out_write;
    start.StartupInfo.hStdError = err_write;
    start.lpAttributeList = attributes;
    PROCESS_INFORMATION child{};
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                  CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                  &start.StartupInfo, &child);
    DWORD start_error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started)
        return failure(RUN_STEP_START, start_error);
    h.add(child.hProcess);
    h.add(child.hThread);
    if (!AssignProcessToJobObject(job, child.hProcess)) {
        DWORD error = GetLastError();
        TerminateProcess(child.hProcess, STOPPED_CODE);
        WaitForSingleObject(child.hProcess, INFINITE);
        return failure(RUN_STEP_START, error);
    }
    ResumeThread(child.hThread);
    h.close(in_read);
    h.close(out_write);
    h.close(err_write);

    run_result r;
    capture c{text, 0, 0, 0};
    const ULONGLONG began = GetTickCount64();
    auto stop_if_due = [&] {
        if (r.stopped)
            return;
        bool due = limits.stop && limits.stop->load();
        due |= limits.seconds > 0 && GetTickCount64() - began >= 1000ULL * static_cast<ULONGLONG>(limits.seconds);
        if (due) {
            TerminateJobObject(job, STOPPED_CODE);
            r.stopped = true;
        }
    };

    // Read what waits while the child runs; with nothing waiting, wait for its end a while.
    for (;;) {
        stop_if_due();
        int got = capture_read(parent_read, c);
        if (got > 0)
            continue;
        DWORD wait = POLL_MS;
        if (limits.seconds > 0 && !r.stopped) {
            ULONGLONG left = 1000ULL * static_cast<ULONGLONG>(limits.seconds) - (GetTickCount64() - began);
            wait = left < wait ? static_cast<DWORD>(left) + 1 : wait;
        }
        DWORD w = WaitForSingleObject(child.hProcess, wait);
        if (w == WAIT_OBJECT_0)
            break;
        if (w != WAIT_TIMEOUT) {
            r.code = RUN_CODE_UNKNOWN;
            break;
        }
    }
    DWORD code = 0;
    if (r.code != RUN_CODE_UNKNOWN)
        r.code = GetExitCodeProcess(child.hProcess, &code) ? static_cast<int>(code) : RUN_CODE_UNKNOWN;
    // Whatever the child started and left running goes with it.
    TerminateJobObject(job, STOPPED_CODE);

    // Output written in the child's last moment, or by what it left behind; at most one buffer.
    const long long at_end = c.total;
    while (c.total - at_end < RUN_TEXT_SIZE && capture_read(parent_read, c) > 0) {
    }
    r.wraps = c.wraps;
    return r;
}

void platform_catch_interrupts(std::atomic<bool> *also_set)
{
    interrupt_flag = also_set;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

int platform_interrupt_signal()
{
    return caught_signal.load();
}
