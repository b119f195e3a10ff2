#pragma once
// A target unit as the host sees it on its serial line: the flash loader of
// protocol versions 1-4 and, after it, the unit's application. The unit consumes
// the bytes that arrive on its line and produces the bytes it sends, with no I/O of
// its own; its timing (start-up, application start, line rate) runs on the
// EventLoop's timers. Connect it to a host with SimSerialBackend (in-process) or
// PtyServer (a pseudo-terminal).
//
// Behaviour in brief:
// - Power-on and every reset: after bootTime the loader sends a type-2
//   announcement at 9600 Bd. When no logon (10) follows within
//   applicationStartDelay, the application starts and sends a type-3 announcement.
// - Every frame the unit sends carries its protocol version in byte 0 and the
//   checksum form of that version; its payload is scrambled with the cipher mode
//   agreed by the parameter command (20), or, before that, with the mode of the
//   command being answered. The sequence bits of each command are echoed.
// - Loader: logon (10: FE, wrong password F5, malformed F2; a protocol 1 loader
//   sets header byte 4 of the reply to ask for quick encryption), parameters (20:
//   FE, then the new speed; F6 for values it does not know), carrier speed (15),
//   reset (14), the flash commands of FlashLoader and the device-addressed EEPROM
//   commands of ConfigCommands. Application: level-7 logon (9: F3 status 0, 1 for a
//   wrong password), carrier speed (15), reset (14) and the area-addressed config
//   memory commands of ConfigCommands. Every other command is refused with F1
//   until a logon succeeded, and with F2 when the running program does not
//   implement it.
// - A byte sent at another rate than the unit's arrives garbled (receiveAtRate).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/event_loop.h"
#include "link/frame.h"
#include "sim/config_commands.h"
#include "sim/config_memory.h"
#include "sim/fault_injector.h"
#include "sim/flash_loader.h"
#include "sim/flash_memory.h"
#include "sim/reply.h"
#include "sim/serial_line.h"
#include "sim/unit_options.h"

namespace tarrock::sim {

class SimulatedUnit {
public:
    enum class State { off, booting, loader, application };

    // `loop` must outlive the unit.
    SimulatedUnit(EventLoop& loop, UnitOptions options);
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    // Where the unit's transmitter hands its bytes, each run with the rate it was
    // sent at; null disconnects (the bytes are lost).
    void connect(PacedLine::Sink sink) { uart_.setSink(std::move(sink)); }
    // See PacedLine::setWakeHint.
    void setWakeHint(std::function<void(TimePoint)> hint) { uart_.setWakeHint(std::move(hint)); }

    // Power-on starts the loader; power-off stops everything and keeps the memories.
    void powerOn();
    void powerOff();

    // Bytes that arrive from the line, sent at `baud` bits per second.
    void receive(std::span<const std::uint8_t> bytes, std::uint32_t baud);

    State state() const { return state_; }
    bool loggedOn() const { return loggedOn_; }
    std::uint32_t baudRate() const { return uart_.rate(); }
    const UnitOptions& options() const { return options_; }
    FlashMemory& flash() { return flash_; }
    const FlashMemory& flash() const { return flash_; }
    ConfigMemory& eeprom() { return eeprom_; }
    ConfigMemory& dataFlash() { return dataFlash_; }

    // Called with one line per frame received and sent, for a human watching.
    std::function<void(const std::string&)> trace;

private:
    // Stops whatever runs and forgets the link: no timers, nothing on the line,
    // 9600 Bd, logged off.
    void halt(State next);
    void restart();  // reset or power-on: the loader starts after bootTime
    void startLoader();
    void startApplication();
    void cancelTimers();
    void handleFrame(std::span<std::uint8_t> frame);
    Reply loaderCommand(std::uint8_t command, std::span<const std::uint8_t> payload, std::uint8_t requestCipher);
    Reply applicationCommand(std::uint8_t command, std::span<const std::uint8_t> payload);
    Reply logon(std::span<const std::uint8_t> payload, std::uint8_t requestCipher);
    Reply authLogon(std::span<const std::uint8_t> payload);
    Reply reset();
    Reply setParameters(std::span<const std::uint8_t> payload);
    Reply carrierSpeed(std::span<const std::uint8_t> payload);
    bool passwordMatches(std::span<const std::uint8_t> bytes) const;
    // A follow-up that switches the line rate once the reply has left the line.
    std::function<void()> switchRateAfterReply(std::uint32_t baud);
    void announce(std::uint8_t type);
    // Sends `reply` (or loses or delays it, as the faults say), then runs its
    // follow-up once it has left the line.
    void answer(const Reply& reply, std::uint8_t cipher, std::uint8_t command);
    std::vector<std::uint8_t> encodeFrame(const Reply& reply, std::uint8_t cipher);
    void sendOnLine(std::vector<std::uint8_t> bytes);
    void log(const char* direction, std::uint8_t type, std::size_t payloadSize);

    EventLoop& loop_;
    UnitOptions options_;
    FlashMemory flash_;
    FlashLoader loader_;
    ConfigMemory eeprom_;
    ConfigMemory dataFlash_;
    ConfigCommands config_;
    PacedLine uart_;
    FaultInjector faults_;
    FrameReceiver receiver_;

    State state_ = State::off;
    bool loggedOn_ = false;
    std::optional<std::uint8_t> agreedCipher_;  // set by the parameter command
    std::uint8_t seed_ = 0;                     // of the last frame sent; 1-255
    std::uint8_t sequenceBits_ = 0;
    EventLoop::Id bootTimer_ = 0;
    EventLoop::Id applicationTimer_ = 0;
};

}  // namespace tarrock::sim
