// The children on Windows: CreateProcess with an anonymous pipe as standard
// output. Anonymous pipes cannot be waited on, so the parent looks into each
// with PeekNamedPipe and waits on the processes' handles in between, a
// bounded wait at a time, without threads.

#include <windows.h>

#include <algorithm>

#include "oneshot/children.h"

namespace zuv {

namespace {

constexpr DWORD read_chunk = 4096;
constexpr DWORD longest_wait_ms = 10;  // how long output may sit in a pipe unseen

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string error_text(DWORD code) {
    char text[512] = {};
    const DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0x400,
                                     text, sizeof text, nullptr);
    std::string s(text, len);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// One argument as the C runtime splits a command line: quoted when it holds
// a blank or a quote or is empty, each quote and the backslashes in front of
// it escaped.
void append_quoted(std::string& line, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line.push_back('"');
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, '\\');
    line.push_back('"');
}

HANDLE inheritable_copy(HANDLE h) {
    HANDLE copy = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

void close_pipe(child_process& c) {
    CloseHandle(handle_of(c.pipe));
    c.pipe = -1;
    c.pipe_open = false;
}

void read_available(child_process& c, std::size_t index,
                    const std::function<void(std::size_t, std::string_view)>& on_output, bool& any) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle_of(c.pipe), nullptr, 0, nullptr, &available, nullptr)) {
        close_pipe(c);  // broken: the child and everything it started have closed it
        any = true;
        return;
    }
    if (available == 0) return;
    char buf[read_chunk];
    DWORD got = 0;
    if (!ReadFile(handle_of(c.pipe), buf, std::min(available, read_chunk), &got, nullptr)) {
        close_pipe(c);
        any = true;
        return;
    }
    on_output(index, std::string_view(buf, got));
    any = true;
}

void note_end(child_process& c) {
    DWORD code = 0;
    GetExitCodeProcess(handle_of(c.process), &code);
    CloseHandle(handle_of(c.process));
    c.process = -1;
    c.running = false;
    // A crash ends a process with an exception code far above any status.
    c.exited = code <= 255;
    c.status = static_cast<int>(code <= 255 ? code : 255);
}

}  // namespace

std::string own_program_path() {
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string("zuvdigi.exe");
}

bool start_child(const std::string& program, const std::vector<std::string>& args, child_process& child,
                 std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        error = error_text(GetLastError());
        return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
    HANDLE err = inheritable_copy(GetStdHandle(STD_ERROR_HANDLE));

    std::string line;
    append_quoted(line, program);
    for (const std::string& a : args) {
        line.push_back(' ');
        append_quoted(line, a);
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nothing;
    si.hStdOutput = write_end;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &si, &pi);
    const DWORD cause = GetLastError();
    // Closed at once, before the next child starts and could inherit them:
    // the pipe ends when this child and its own copies are gone.
    CloseHandle(write_end);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (err != nullptr) CloseHandle(err);
    if (!started) {
        CloseHandle(read_end);
        error = error_text(cause);
        return false;
    }
    CloseHandle(pi.hThread);
    child.process = reinterpret_cast<std::intptr_t>(pi.hProcess);
    child.pipe = reinterpret_cast<std::intptr_t>(read_end);
    child.running = true;
    child.pipe_open = true;
    return true;
}

void wait_children(std::vector<child_process>& children, int wait_ms,
                   const std::function<void(std::size_t, std::string_view)>& on_output) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(wait_ms, 0));
    for (;;) {
        bool any = false;
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].pipe_open) read_available(children[i], i, on_output, any);
        std::vector<HANDLE> running;
        for (child_process& c : children) {
            if (!c.running) continue;
            if (WaitForSingleObject(handle_of(c.process), 0) == WAIT_OBJECT_0) {
                note_end(c);
                any = true;
            } else {
                running.push_back(handle_of(c.process));
            }
        }
        const ULONGLONG now = GetTickCount64();
        if (any || now >= deadline) return;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, longest_wait_ms));
        if (running.empty() || running.size() > MAXIMUM_WAIT_OBJECTS) {
            Sleep(slice);
        } else {
            WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, slice);
        }
    }
}

void signal_children(std::vector<child_process>&, int) {}

}  // namespace zuv
