#pragma once
// A minimal host for driving a simulated unit through a real TCustomSerialPort:
// FrameHost frames and scrambles commands the way the host does and collects the
// unit's frames, unscrambled. TestHost puts it together with a SimulatedUnit and
// the in-process backend on a FakeClock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "link/frame.h"
#include "link/protocol.h"
#include "serial/serial_port.h"
#include "sim/sim_serial_backend.h"
#include "sim/simulated_unit.h"

namespace tarrock::sim::test {

struct Frame {
    std::vector<std::uint8_t> header;   // 6 bytes
    std::vector<std::uint8_t> payload;  // unscrambled
    TimePoint arrival;                  // when its last byte arrived

    std::uint8_t type() const { return header[5]; }
    std::uint8_t protocol() const { return header[0] & 0x1F; }
    std::uint8_t reserved() const { return header[4]; }
};

class FrameHost {
public:
    // Takes over the port's OnRxChar. The port may be opened before or after.
    FrameHost(EventLoop& loop, TCustomSerialPort& port);

    // Sends a command frame: header byte 0 = `protocol` (which also picks the
    // checksum form), payload scrambled with key number `cipher` and the next seed.
    void send(std::uint8_t command, const std::vector<std::uint8_t>& payload);
    // The next frame from the unit, waiting at most `limit`.
    std::optional<Frame> nextFrame(Duration limit = std::chrono::seconds(2));
    // send() and nextFrame(); the reply must come.
    Frame transact(std::uint8_t command, const std::vector<std::uint8_t>& payload = {});
    // Waits for an announcement and, as the host does, takes the protocol version
    // and cipher mode from it.
    std::optional<Frame> awaitAnnouncement(Duration limit = std::chrono::seconds(2));

    std::uint8_t protocol = 0;
    std::uint8_t cipher = 1;
    std::uint8_t seed = 0;
    std::vector<std::uint8_t> rawReceived;  // every byte the port has read

private:
    void onBytes();

    EventLoop& loop_;
    TCustomSerialPort& port_;
    FrameReceiver receiver_;
    std::vector<Frame> frames_;
};

// The 12 logon bytes of `password`: cut to 12, padded with blanks.
std::vector<std::uint8_t> passwordBytes(const std::string& password);

// The parts TestHost owns, built before its FrameHost (base-from-member).
struct InProcessParts {
    InProcessParts(UnitOptions options, SimLineOptions line);
    FakeClock clock;
    EventLoop loop{clock};
    SimulatedUnit unit;
    TCustomSerialPort port;
};

class TestHost : public InProcessParts, public FrameHost {
public:
    explicit TestHost(UnitOptions options, SimLineOptions line = {});

    // Powers the unit on and waits for its loader's announcement.
    Frame powerOnAndAwaitLoader();
    // Logs on with `password` and sends the parameters for `speedCode` (10: 115200
    // Bd, 1: 9600 Bd), switching the port as the host does.
    void logOnAndSetParameters(const std::string& password, std::uint8_t speedCode = 10);
    void setBaudRate(TBaudRate rate) { port.SetBaudRate(rate); }
    // Lets `d` of fake time pass, dispatching everything due.
    void runFor(Duration d);
};

}  // namespace tarrock::sim::test
