// tarrock-sim: a simulated target unit on a pseudo-terminal.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/event_loop.h"
#include "sim/command_line.h"
#include "sim/pty_server.h"
#include "sim/simulated_unit.h"

using namespace tarrock;
using namespace tarrock::sim;

namespace {

// SIGINT, SIGTERM and SIGHUP arrive as readable bytes on a descriptor that the
// event loop watches, so the program ends between two events, never inside one.
int blockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool dump(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) return true;
    if (writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return true;
    std::cerr << "tarrock-sim: cannot write " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    SystemClock clock;
    SimSetup setup;
    try {
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        setup = parseCommandLine(args, clock);
    } catch (const std::invalid_argument& error) {
        std::cerr << "tarrock-sim: " << error.what() << '\n';
        return 2;
    }
    if (setup.help) {
        std::cout << kHelpText;
        return 0;
    }

    const int signals = blockTerminationSignals();
    if (signals < 0) {
        std::cerr << "tarrock-sim: cannot watch for signals\n";
        return 1;
    }
    EventLoop loop(clock);
    bool stop = false;
    loop.watch(signals, [&] {
        signalfd_siginfo info;
        while (::read(signals, &info, sizeof info) == sizeof info) stop = true;
    });

    SimulatedUnit unit(loop, setup.unit);
    if (setup.verbose) unit.trace = [](const std::string& line) { std::cerr << line << '\n'; };
    try {
        PtyServer server(loop, unit, setup.pty);
        std::cout << server.slavePath() << std::endl;  // one line, flushed: the caller may wait for it
        while (!stop) loop.waitAndDispatch();
    } catch (const std::runtime_error& error) {
        std::cerr << "tarrock-sim: " << error.what() << '\n';
        ::close(signals);
        return 1;
    }
    bool dumped = dump(setup.dumpFlash, unit.flash().bytes());
    dumped = dump(setup.dumpEeprom, unit.eeprom().bytes()) && dumped;
    dumped = dump(setup.dumpDataFlash, unit.dataFlash().bytes()) && dumped;
    ::close(signals);
    return dumped ? 0 : 1;
}
