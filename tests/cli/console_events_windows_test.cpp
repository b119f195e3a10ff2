// Ctrl+C, Ctrl+Break and closing the console on Windows stop a run as SIGINT and
// SIGTERM do on Linux. The events come from the system on a thread of its own: the
// table hands each one over as the system would (closing cannot be made any other
// way), Ctrl+C is also generated on a console of the test's own, and tarrock-cli
// gets Ctrl+C while it waits for a unit that never powers on (on the COM port that
// TARROCK_SILENT_PORT names; scripts/test-windows maps one to such a tarrock-sim).

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "cli/console_events_windows.h"
#include "cli/stop_signals.h"
#include "tests/cli/child_process.h"
#include "tests/files/fixtures.h"
#include "tests/platform/test_platform.h"

namespace tarrock::cli {
namespace {

using namespace std::chrono_literals;

// Every stop signal that reached the loop, within a bound of real time.
class StopListener {
public:
    std::vector<StopSignal> after(const std::function<void()>& send) {
        send();
        const TimePoint limit = loop_.now() + std::chrono::seconds(10);
        while (received_.empty() && loop_.now() < limit) loop_.waitAndDispatch(limit);
        return received_;
    }

private:
    SystemClock clock_;
    EventLoop loop_{clock_};
    std::vector<StopSignal> received_;
    StopSignals signals_{loop_, [this](StopSignal signal) { received_.push_back(signal); }};
};

struct ConsoleEventCase {
    const char* name;
    DWORD event;
    StopSignal signal;
    bool processEnds;  // the system ends the process when the routine returns
};

class ConsoleEvents : public ::testing::TestWithParam<ConsoleEventCase> {};

TEST_P(ConsoleEvents, ReachTheLoopAsTheStopSignalsOfLinux) {
    const ConsoleEventCase& c = GetParam();
    StopListener listener;
    bool processEnds = false;
    const std::vector<StopSignal> received =
        listener.after([&] { std::thread([&] { processEnds = deliverConsoleEvent(c.event); }).join(); });
    EXPECT_EQ(received, std::vector<StopSignal>{c.signal});
    EXPECT_EQ(processEnds, c.processEnds);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ConsoleEvents,
    ::testing::Values(ConsoleEventCase{"CtrlC", CTRL_C_EVENT, StopSignal::interrupt, false},
                      ConsoleEventCase{"CtrlBreak", CTRL_BREAK_EVENT, StopSignal::interrupt, false},
                      ConsoleEventCase{"ConsoleClosed", CTRL_CLOSE_EVENT, StopSignal::terminate, true},
                      ConsoleEventCase{"Logoff", CTRL_LOGOFF_EVENT, StopSignal::terminate, true},
                      ConsoleEventCase{"Shutdown", CTRL_SHUTDOWN_EVENT, StopSignal::terminate, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The test process lives through the Ctrl+C it sends to its console.
BOOL WINAPI ignore(DWORD) { return TRUE; }

// A console of the test's own (a test runner may have none, or share one with
// others): Ctrl+C sent to it reaches only this process and its children.
bool ownConsole() {
    ::FreeConsole();
    return ::AllocConsole() && ::SetConsoleCtrlHandler(ignore, TRUE);
}

TEST(ConsoleCtrlC, FromTheSystemInterruptsTheLoop) {
    ASSERT_TRUE(ownConsole());
    StopListener listener;
    const std::vector<StopSignal> received =
        listener.after([] { ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)); });
    EXPECT_EQ(received, std::vector<StopSignal>{StopSignal::interrupt});
}

TEST(ConsoleCtrlC, WhileWaitingForTheUnitCancelsTheRunWithExitCode130) {
    const char* port = std::getenv("TARROCK_SILENT_PORT");
    if (port == nullptr) GTEST_SKIP() << "no COM port of a silent unit (TARROCK_SILENT_PORT)";
    ASSERT_TRUE(ownConsole());
    test::TempDir dir;
    test::writeFile(dir.file("run.prj"), std::string("[Settings]\nComport=COM1\n"));
    test::ChildProcess cli({test::programBesideThisOne(TARROCK_CLI).string(), "run", dir.file("run.prj"),
                            "--password", "pw", "--port", port},
                           dir.path(), dir.file("cli.out"), dir.file("cli.err"));
    ASSERT_TRUE(test::waitForText(dir.file("cli.err"), "Connect power cable", 20s));
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(cli.wait(20s), 130);
    const test::Bytes out = test::readFile(dir.file("cli.out"));
    EXPECT_NE(std::string(out.begin(), out.end()).find("Operation cancelled by user"), std::string::npos);
}

}  // namespace
}  // namespace tarrock::cli
