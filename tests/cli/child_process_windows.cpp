// Child processes on Windows: CreateProcess with a command line quoted as the C
// runtime splits it again, standard handles on files, the process handle waited on,
// a folder watched for a file's text.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/cli/child_process.h"

namespace tarrock::test {

namespace {

// One argument as the C runtime reads it back: in double quotes, with the
// backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes not followed by a quote are copied as they are, since the C runtime reads
        // them literally.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not escaped.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// An inheritable handle on `path`, for reading or for writing (truncated).
HANDLE openInheritable(const std::filesystem::path& path, bool write) {
    // bInheritHandle is TRUE, so the child receives the handle when CreateProcessW is told to
    // inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Shared read and write access lets the test read the output files while the child still holds
    // them open.
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE handleOf(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

using Clock = std::chrono::steady_clock;

DWORD millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool contains(const std::filesystem::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).find(text) !=
           std::string::npos;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                           const std::filesystem::path& out, const std::filesystem::path& err) {
    std::wstring commandLine;
    for (const std::string& a : argv) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += quoted(std::filesystem::path(a).wstring());
    }
    // The NUL device plays the part of /dev/null: the child's input is at end at once.
    const HANDLE input = openInheritable("NUL", false);
    const HANDLE output = openInheritable(out, true);
    const HANDLE errors = openInheritable(err, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION info{};
    const std::wstring program = std::filesystem::path(argv.at(0)).wstring();
    // Naming the program explicitly avoids a search path; the command line is passed writable, as
    // CreateProcessW may change it.
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          workDir.c_str(), &startup, &info);
    // The parent's copies are closed whether or not the start worked; the child keeps its
    // inherited ones.
    for (HANDLE h : {input, output, errors})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!started) throw std::runtime_error("cannot start " + argv[0]);
    ::CloseHandle(info.hThread);
    process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

ChildProcess::~ChildProcess() {
    // A process not yet waited for is ended with code 1 and waited for, so it does not outlive the
    // object.
    if (!status_) {
        ::TerminateProcess(handleOf(process_), 1);
        ::WaitForSingleObject(handleOf(process_), INFINITE);
    }
    ::CloseHandle(handleOf(process_));
}

void ChildProcess::signal(int sig) {
    // No signals here: the process is ended with 128 + sig, the code a POSIX wait reports for that
    // signal.
    if (!status_) ::TerminateProcess(handleOf(process_), static_cast<UINT>(128 + sig));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    // A timeout or a failed wait gives nothing, and the status stays unset.
    if (::WaitForSingleObject(handleOf(process_), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(handleOf(process_), &code);
    // Stored so that later waits, signals and the destructor treat the process as ended.
    status_ = static_cast<int>(code);
    return status_;
}

bool waitForText(const std::filesystem::path& path, const std::string& text, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    // The folder is watched, so a file that does not exist yet counts too.
    const HANDLE change = ::FindFirstChangeNotificationW(
        path.parent_path().c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    bool found = contains(path, text);
    while (!found && change != INVALID_HANDLE_VALUE && millisecondsLeft(deadline) > 0) {
        // A timeout or a failure ends the loop; FindNextChangeNotification then re-arms the handle
        // for the next change.
        if (::WaitForSingleObject(change, millisecondsLeft(deadline)) != WAIT_OBJECT_0) break;
        ::FindNextChangeNotification(change);
        found = contains(path, text);
    }
    if (change != INVALID_HANDLE_VALUE) ::FindCloseChangeNotification(change);
    // A last look catches text written after the final wait ran out.
    return found || contains(path, text);
}

}  // namespace tarrock::test
