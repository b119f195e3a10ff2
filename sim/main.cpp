// tarrock-sim: a simulated target unit on a pseudo-terminal.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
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

    // Each unit is independent: its own memories, fault seed, pseudo-terminal and
    // dumps. All of them share this thread's loop; none waits for another.
    std::vector<std::unique_ptr<SimulatedUnit>> units;
    for (unsigned i = 0; i < setup.units; ++i) {
        units.push_back(std::make_unique<SimulatedUnit>(loop, unitOptions(setup, i)));
        if (setup.verbose) {
            const std::string prefix = setup.units > 1 ? "[" + std::to_string(i + 1) + "] " : "";
            units.back()->trace = [prefix](const std::string& line) { std::cerr << prefix << line << '\n'; };
        }
    }
    try {
        std::vector<std::unique_ptr<PtyServer>> servers;
        for (unsigned i = 0; i < setup.units; ++i) {
            servers.push_back(std::make_unique<PtyServer>(loop, *units[i], ptyOptions(setup, i)));
            std::cout << servers.back()->slavePath() << '\n';
        }
        std::cout << std::flush;  // the caller may wait for the paths
        while (!stop) loop.waitAndDispatch();
    } catch (const std::runtime_error& error) {
        std::cerr << "tarrock-sim: " << error.what() << '\n';
        ::close(signals);
        return 1;
    }
    bool dumped = true;
    for (unsigned i = 0; i < setup.units; ++i) {
        SimulatedUnit& unit = *units[i];
        dumped = dump(dumpName(setup, setup.dumpFlash, i), unit.flash().bytes()) && dumped;
        dumped = dump(dumpName(setup, setup.dumpEeprom, i), unit.eeprom().bytes()) && dumped;
        dumped = dump(dumpName(setup, setup.dumpDataFlash, i), unit.dataFlash().bytes()) && dumped;
    }
    ::close(signals);
    return dumped ? 0 : 1;
}
