#pragma once
// A pseudo-terminal for the serial tests: the port under test opens the device by
// name, the test plays the far end of the line on the master side. The test also
// keeps the device open itself, to read its line settings and to see when bytes
// have arrived without taking them.

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tarrock::test {

class PseudoTerminal {
public:
    PseudoTerminal();  // fails the test (ASSERT) when no pseudo-terminal can be made
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& device() const { return device_; }
    int deviceSide() const { return slave_; }  // the test's own descriptor of the device

    // The far end sends bytes to the port.
    void send(const std::vector<std::uint8_t>& bytes);
    // The far end collects `count` bytes, waiting on `clock` at most `patience`;
    // returns fewer when they do not come.
    std::vector<std::uint8_t> receive(std::size_t count, Clock& clock, Duration patience);
    // Waits until the port side has bytes waiting; false when none come.
    bool waitUntilArrived(Clock& clock, Duration patience);
    // The far end goes away, as an unplugged adapter does.
    void hangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string device_;
};

}  // namespace tarrock::test
