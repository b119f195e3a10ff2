/*
 * Computes line times and the effect of a rate mismatch, and implements PacedLine as a queue
 * drained by pump(). At most one timer is pending at a time. Byte items go out in slices, gap
 * items push the line's end time forward, and action items run inline once everything before them
 * has been handed over. busyUntil_ is the line's only clock: each timer is set to fire at it, and
 * the wake hint is told the same time.
 */
#include "sim/serial_line.h"

#include <algorithm>

namespace tarrock::sim {

namespace {
// Start bit, 8 data bits and stop bit.
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
}  // namespace

Duration lineTime(std::size_t count, std::uint32_t baud) {
    if (baud == 0) return Duration::zero();
    // Example: 32 bytes at 9600 Bd give 320e9 / 9600 = 33,333,333 ns (about 33.3 ms), with the
    // division truncating to whole nanoseconds.
    const std::uint64_t nanos = count * kBitsPerByte * kNanosPerSecond / baud;
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(nanos));
}

void receiveAtRate(std::span<std::uint8_t> bytes, std::uint32_t senderBaud, std::uint32_t receiverBaud) {
    if (senderBaud == receiverBaud) return;
    for (std::uint8_t& b : bytes) b ^= 0xFF;
}

PacedLine::PacedLine(EventLoop& loop, std::uint32_t baud, bool paced)
    : loop_(loop), baud_(baud), paced_(paced), busyUntil_(loop.now()) {}

PacedLine::~PacedLine() { clear(); }

// Example: the line went idle at t=100 and a send comes at t=150, so the send starts at 150 rather
// than at 100, which would make its bytes arrive early.
void PacedLine::wakeUp() {
    // An idle line starts sending now; a busy one right where its last byte ends.
    if (idle()) busyUntil_ = std::max(busyUntil_, loop_.now());
}

void PacedLine::send(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    wakeUp();
    queue_.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), nullptr, Duration::zero()});
    pump();
}

void PacedLine::whenSent(std::function<void()> action) {
    wakeUp();
    queue_.push_back({{}, std::move(action), Duration::zero()});
    pump();
}

void PacedLine::idleFor(Duration gap) {
    if (gap <= Duration::zero()) return;
    wakeUp();
    queue_.push_back({{}, nullptr, gap});
    pump();
}

void PacedLine::clear() {
    queue_.clear();
    if (timer_ != 0) loop_.cancel(timer_);
    timer_ = 0;
    busyUntil_ = loop_.now();
}

void PacedLine::pump() {
    // Stops as soon as a timer is pending; until then new items only queue, and the timer's
    // callback calls pump again.
    while (timer_ == 0 && !queue_.empty()) {
        if (queue_.front().action) {
            // Popped before it runs: the action may send, clear or queue more.
            std::function<void()> action = std::move(queue_.front().action);
            queue_.pop_front();
            action();
            continue;
        }
        if (queue_.front().bytes.empty()) {
            // A gap item stays at the front until its timer fires, so nothing behind it starts
            // before busyUntil_.
            busyUntil_ += queue_.front().gap;
            startTimer([this] {
                queue_.pop_front();
                pump();
            });
            continue;
        }
        const std::size_t available = queue_.front().bytes.size();
        // Unpaced, the whole item is handed over by one timer and busyUntil_ does not move, so
        // only gaps delay it.
        const std::size_t count = paced_ ? std::min(kSliceBytes, available) : available;
        // Back to back: a slice starts where the last one ended, however late its
        // timer ran, so dispatch latency never slows the line down.
        if (paced_) busyUntil_ += lineTime(count, baud_);
        // Captured now, so the bytes arrive tagged with the rate they left at, even if setRate
        // runs before the timer fires.
        const std::uint32_t baud = baud_;
        startTimer([this, count, baud] {
            // The front is still the item this timer was set for, since clear() cancels the timer
            // along with the queue.
            std::vector<std::uint8_t>& front = queue_.front().bytes;
            std::vector<std::uint8_t> arrived(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
            front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
            if (front.empty()) queue_.pop_front();
            if (sink_) sink_(arrived, baud);
            pump();
        });
    }
}

void PacedLine::startTimer(std::function<void()> then) {
    // Delays until busyUntil_; a line already behind schedule gets a zero delay and fires on the
    // next dispatch.
    timer_ = loop_.after(std::max(busyUntil_ - loop_.now(), Duration::zero()), [this, then = std::move(then)] {
        timer_ = 0;
        then();
    });
    if (wakeHint_) wakeHint_(busyUntil_);
}

}  // namespace tarrock::sim
