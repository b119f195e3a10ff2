#pragma once
// Serves a SimulatedUnit on a pseudo-terminal (POSIX), so that a host program can
// open the slave side as its serial port. The host's line settings arrive with the
// slave's termios, which the master sees: the rate the host set decides whether
// the unit's bytes reach it intact (receiveAtRate) and how fast the host's bytes
// reach the unit. The unit is powered on a moment after a host opens the slave
// (so that its first announcement is not lost while the host sets the port up) and
// powered off when the host closes it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/event_loop.h"
#include "sim/precise_wakeup.h"
#include "sim/serial_line.h"
#include "sim/simulated_unit.h"

namespace tarrock::sim {

struct PtyOptions {
    std::filesystem::path linkPath;  // a symbolic link to the slave, made and removed here; empty: none
    Duration powerOnDelay = std::chrono::milliseconds(200);  // host opens the slave -> unit powered on
    bool linePacing = true;  // deliver the host's bytes to the unit at the line rate
};

class PtyServer {
public:
    // Opens the pseudo-terminal (raw, 9600 Bd) and makes the link; throws
    // std::runtime_error naming the step and the system's error. `loop` and `unit`
    // must outlive the server.
    PtyServer(EventLoop& loop, SimulatedUnit& unit, PtyOptions options);
    ~PtyServer();  // powers the unit off, removes the link, closes the master
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    const std::string& slavePath() const { return slavePath_; }

private:
    void checkForHost();  // periodic: has a host opened or closed the slave?
    void hostArrived();
    void hostLeft();
    void readFromHost();
    void sendToHost(std::span<const std::uint8_t> bytes, std::uint32_t baud);
    std::uint32_t hostBaudRate() const;  // from the slave's termios; 0 when unknown

    EventLoop& loop_;
    SimulatedUnit& unit_;
    PtyOptions options_;
    int master_ = -1;
    std::string slavePath_;
    bool linkMade_ = false;
    PacedLine hostLine_;  // the host's bytes on their way to the unit
    PreciseWakeup wakeup_;  // keeps both directions' pacing on time
    bool hostPresent_ = false;
    EventLoop::Id presenceTimer_ = 0;
    EventLoop::Id powerOnTimer_ = 0;
    EventLoop::Id readWatch_ = 0;
};

}  // namespace tarrock::sim
