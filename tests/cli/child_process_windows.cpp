// Child processes on Windows: CreateProcess with a command line quoted as the C
// runtime splits it again, standard handles on files, the process handle waited on.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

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
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// An inheritable handle on `path`, for reading or for writing (truncated).
HANDLE openInheritable(const std::filesystem::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE handleOf(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                           const std::filesystem::path& out, const std::filesystem::path& err) {
    std::wstring commandLine;
    for (const std::string& a : argv) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += quoted(std::filesystem::path(a).wstring());
    }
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
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          workDir.c_str(), &startup, &info);
    for (HANDLE h : {input, output, errors})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!started) throw std::runtime_error("cannot start " + argv[0]);
    ::CloseHandle(info.hThread);
    process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        ::TerminateProcess(handleOf(process_), 1);
        ::WaitForSingleObject(handleOf(process_), INFINITE);
    }
    ::CloseHandle(handleOf(process_));
}

void ChildProcess::signal(int sig) {
    if (!status_) ::TerminateProcess(handleOf(process_), static_cast<UINT>(128 + sig));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    if (::WaitForSingleObject(handleOf(process_), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(handleOf(process_), &code);
    status_ = static_cast<int>(code);
    return status_;
}

}  // namespace tarrock::test
