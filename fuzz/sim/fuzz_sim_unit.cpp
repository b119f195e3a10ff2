// The simulated unit takes any bytes from its line: raw garbage, and well-framed
// commands with arbitrary payloads in the loader and in the application, must give
// no crash, overrun or hang.
//
// Input: byte 0 picks the protocol version (bits 0-1), the application (bit 2) and
// raw bytes instead of frames (bit 3); then records of [command, length, payload].

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "link/frame.h"
#include "link/protocol.h"
#include "sim/default_flash.h"
#include "sim/simulated_unit.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> frame(std::uint8_t protocol, std::uint8_t command, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> message = {protocol, 0, 0, 1, 0, command};
    message.insert(message.end(), payload.begin(), payload.end());
    FrameOutput out;
    buildFrame(message, usesCsum16(protocol), out);
    return std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count));
}

// The generated flash content for each protocol version (1-4), built once and shared
// by every input's unit: generating, checksumming or even copying 512 KB per input
// cost more than the whole run of its commands. A unit that writes its flash
// changes a copy of its own.
const FlashContent& defaultFlash(std::uint8_t protocolVersion) {
    static const std::array<FlashContent, 4> flashes = [] {
        std::array<FlashContent, 4> contents;
        for (std::uint8_t version = 1; version <= contents.size(); ++version) {
            UnitOptions options;
            options.protocolVersion = version;
            contents[version - 1] = makeDefaultFlash(options);
        }
        return contents;
    }();
    return flashes[protocolVersion - 1];
}

void settle(FakeClock& clock, EventLoop& loop) {
    const TimePoint until = clock.now() + 200ms;
    while (clock.now() < until) loop.waitAndDispatch(until);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::span<const std::uint8_t> input(data + 1, size - 1);

    FakeClock clock;
    EventLoop loop(clock);
    UnitOptions options;
    options.protocolVersion = static_cast<std::uint8_t>((mode & 3) + 1);
    options.flash = defaultFlash(options.protocolVersion);
    options.linePacing = false;
    options.applicationStartDelay = (mode & 4) ? 10ms : 0ms;
    options.eepromSize = 4096;
    options.dataFlashSize = 0x20000;
    const std::uint8_t protocol = options.protocolVersion;
    SimulatedUnit unit(loop, std::move(options));
    unit.connect([](std::span<const std::uint8_t>, std::uint32_t) {});
    unit.powerOn();
    settle(clock, loop);

    const std::vector<std::uint8_t> password(12, ' ');
    std::vector<std::uint8_t> auth = password;
    auth.insert(auth.end(), {7, 60});
    unit.receive(frame(protocol, (mode & 4) ? command::AuthLogon : command::Logon, (mode & 4) ? auth : password), 9600);
    settle(clock, loop);

    if (mode & 8) {
        unit.receive(input, 9600);
    } else {
        while (input.size() >= 2) {
            const std::uint8_t command = input[0];
            const std::size_t length = std::min<std::size_t>(input[1], input.size() - 2);
            unit.receive(frame(protocol, command, input.subspan(2, length)), unit.baudRate());
            input = input.subspan(2 + length);
            loop.dispatchPending();
        }
    }
    settle(clock, loop);
    return 0;
}
