#pragma once
// A target on a script, as a SerialBackend: it decodes every frame the host writes
// with the frame codec (unscrambling the payload), keeps it, and answers with the
// next scripted answer after that answer's delay on the event loop's clock. With
// the script used up it answers with the fallback, if one is set, or stays silent.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/event_loop.h"
#include "link/frame.h"
#include "serial/serial_port.h"

namespace tarrock::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A frame the host sent, as the target decoded it.
struct HostFrame {
    std::uint8_t protocol = 0, sequence = 0, cipher = 0, seed = 0, reserved = 0, code = 0;
    Bytes payload;  // unscrambled
    Bytes wire;     // exactly as written to the port
    TimePoint sentAt;
};

// The wire bytes of a target frame: header (protocol, sequence, cipher key, seed,
// reserved, type) and payload, scrambled when `key` is not 0, with the checksum
// form the protocol byte implies.
struct TargetFrame {
    explicit TargetFrame(std::uint8_t frameType, Bytes data = {}) : type(frameType), payload(std::move(data)) {}
    std::uint8_t type = 0;
    Bytes payload;
    std::uint8_t protocol = 3;
    std::uint8_t key = 0;
    std::uint8_t seed = 0x5A;
    std::uint8_t reserved = 0;
    std::uint8_t sequence = 0;
    Bytes wire() const;
};

struct Answer {
    explicit Answer(Bytes bytes = {}, Duration after = 20ms, std::function<void()> andThen = {})
        : wire(std::move(bytes)), delay(after), then(std::move(andThen)) {}
    Bytes wire;                  // empty: stay silent
    Duration delay;
    std::function<void()> then;  // runs when the answer arrives (after the bytes)
};

// A reply of `type` with `payload`, 20 ms after the command.
inline Answer respond(std::uint8_t type, Bytes payload = {}) { return Answer(TargetFrame(type, std::move(payload)).wire()); }
inline Answer silence() { return Answer(); }

class ScriptedTarget final : public SerialBackend {
public:
    explicit ScriptedTarget(EventLoop& loop) : loop_(loop) {}

    std::deque<Answer> script;
    std::optional<Answer> fallback;
    std::vector<HostFrame> frames;           // every frame received, in order
    std::vector<std::size_t> readRequests;   // the count of every read() call
    std::vector<TBaudRate> baudRates;        // every rate applied
    bool failWrites = false;                 // write() throws as a failing device does

    // Puts bytes on the line now, as if the target sent them unasked.
    void send(const Bytes& bytes);

    void open(const std::string&) override {}
    void close() override {}
    void apply(const LineSettings& settings) override { baudRates.push_back(settings.BaudRate); }
    std::size_t write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;
    std::size_t inputCount() override { return input_.size(); }
    void startEvents(EventLoop&, std::function<void()> onLineEvent) override { onLineEvent_ = std::move(onLineEvent); }
    void stopEvents() override { onLineEvent_ = nullptr; }

private:
    void answer(const Answer& a);

    EventLoop& loop_;
    FrameReceiver decoder_;
    std::deque<std::uint8_t> input_;
    std::function<void()> onLineEvent_;
};

}  // namespace tarrock::test
