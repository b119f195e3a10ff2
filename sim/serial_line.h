#pragma once
// One direction of a simulated RS-232 line. Bytes leave one after another at the
// sender's line rate, 10 bit times a byte (start bit, 8 data bits, stop bit), and
// are handed to the receiving end as they arrive, with the rate they were sent at.
// Time comes from the EventLoop's timers, so on a FakeClock a transfer is exact and
// takes no real time.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "base/event_loop.h"

namespace tarrock::sim {

inline constexpr std::uint32_t kBaud9600 = 9600;
inline constexpr std::uint32_t kBaud115200 = 115200;

// The time `count` bytes take on the line at `baud` bits per second.
Duration lineTime(std::size_t count, std::uint32_t baud);

// What a receiver set to `receiverBaud` makes of bytes sent at `senderBaud`: the
// bytes themselves when the rates agree; otherwise each byte arrives inverted
// (XOR 0xFF), a deterministic stand-in for the framing garbage of a real line,
// which still lets the receiver's frame parser meet stray control bytes.
void receiveAtRate(std::span<std::uint8_t> bytes, std::uint32_t senderBaud, std::uint32_t receiverBaud);

class PacedLine {
public:
    // Called with each run of arrived bytes and the rate they were sent at.
    using Sink = std::function<void(std::span<const std::uint8_t> bytes, std::uint32_t baud)>;

    // `paced` false delivers everything on the next dispatch instead of at the line
    // rate (still never from inside send(), so a receiver never re-enters its sender).
    PacedLine(EventLoop& loop, std::uint32_t baud, bool paced);
    ~PacedLine();
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    void setSink(Sink sink) { sink_ = std::move(sink); }
    // Called with the due time of every timer the line sets, for a real-time server
    // that can wake more precisely than the loop's own waits.
    void setWakeHint(std::function<void(TimePoint)> hint) { wakeHint_ = std::move(hint); }

    // Queues bytes behind everything still going out.
    void send(std::span<const std::uint8_t> bytes);
    // Runs `action` once everything queued before it has left the line (the way a
    // firmware waits for its transmitter to empty before it changes the rate).
    void whenSent(std::function<void()> action);
    // Keeps the line quiet for `gap` before what is queued next goes out.
    void idleFor(Duration gap);

    // The rate of the next byte to go out; setRate takes effect at once.
    std::uint32_t rate() const { return baud_; }
    void setRate(std::uint32_t baud) { baud_ = baud; }

    // Drops everything queued, including pending actions.
    void clear();
    bool idle() const { return queue_.empty() && timer_ == 0; }

private:
    // One of: bytes to send, an action (whenSent) or a quiet gap (idleFor).
    struct Item {
        std::vector<std::uint8_t> bytes;
        std::function<void()> action;
        Duration gap{};
    };
    static constexpr std::size_t kSliceBytes = 32;  // bytes handed over per timer

    void wakeUp();
    void pump();
    void startTimer(std::function<void()> then);

    EventLoop& loop_;
    std::uint32_t baud_;
    bool paced_;
    Sink sink_;
    std::function<void(TimePoint)> wakeHint_;
    std::deque<Item> queue_;
    EventLoop::Id timer_ = 0;
    TimePoint busyUntil_{};  // when the last byte handed to a timer has fully arrived
};

}  // namespace tarrock::sim
