#pragma once
// An in-process serial line between a host's TCustomSerialPort and a
// SimulatedUnit on the same EventLoop, for tests, benchmarks and the demo:
//
//     EventLoop loop(clock);
//     SimulatedUnit unit(loop, unitOptions);
//     TCustomSerialPort port(loop, std::make_unique<SimSerialBackend>(loop, unit));
//
// Bytes the host writes reach the unit, and the unit's bytes become readable by
// the host, both at the line rate of the sender (10 bit times a byte). A byte
// sent at another rate than the receiver's arrives garbled (receiveAtRate). The
// host's input queue holds Buffer.InputSize bytes; further bytes are lost, as in a
// driver. The line event is raised as bytes arrive; bytes a handler leaves unread
// wait for the next arrival (raising it again at once would keep a FakeClock from
// ever moving on). The port's device name is not looked at.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "serial/serial_port.h"
#include "sim/serial_line.h"
#include "sim/simulated_unit.h"

namespace tarrock::sim {

struct SimLineOptions {
    // Deliver the host's bytes at the line rate (off: on the next dispatch).
    bool linePacing = true;
    // Power the unit on when the port opens and off when it closes, the way the
    // pseudo-terminal mode does; off: the test powers it.
    bool powerWithPort = false;
};

class SimSerialBackend final : public SerialBackend {
public:
    // `unit` must outlive the backend (and so the port that owns it).
    SimSerialBackend(EventLoop& loop, SimulatedUnit& unit, SimLineOptions options = {});
    ~SimSerialBackend() override;

    void open(const std::string& device) override;
    void close() override;
    void apply(const LineSettings& settings) override;
    std::size_t write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;
    std::size_t inputCount() override;
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override;
    void stopEvents() override;

    // The host's line rate, as last applied.
    std::uint32_t hostBaudRate() const { return hostBaud_; }

private:
    void arrive(std::span<const std::uint8_t> bytes, std::uint32_t baud);

    SimulatedUnit& unit_;
    SimLineOptions options_;
    PacedLine hostLine_;  // the host's transmitter
    std::deque<std::uint8_t> input_;
    std::size_t inputLimit_ = TSerialBuffer{}.InputSize;
    std::function<void()> onLineEvent_;
    std::uint32_t hostBaud_ = kBaud9600;
    bool open_ = false;
};

}  // namespace tarrock::sim
