#include "sim/serial_line.h"

#include <algorithm>

namespace tarrock::sim {

namespace {
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
}  // namespace

Duration lineTime(std::size_t count, std::uint32_t baud) {
    if (baud == 0) return Duration::zero();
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

void PacedLine::send(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    queue_.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), nullptr, Duration::zero()});
    pump();
}

void PacedLine::whenSent(std::function<void()> action) {
    queue_.push_back({{}, std::move(action), Duration::zero()});
    pump();
}

void PacedLine::idleFor(Duration gap) {
    if (gap <= Duration::zero()) return;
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
    while (timer_ == 0 && !queue_.empty()) {
        if (queue_.front().action) {
            // Popped before it runs: the action may send, clear or queue more.
            std::function<void()> action = std::move(queue_.front().action);
            queue_.pop_front();
            action();
            continue;
        }
        if (queue_.front().bytes.empty()) {
            const TimePoint now = loop_.now();
            busyUntil_ = std::max(now, busyUntil_) + queue_.front().gap;
            timer_ = loop_.after(busyUntil_ - now, [this] {
                timer_ = 0;
                queue_.pop_front();
                pump();
            });
            return;
        }
        const std::size_t available = queue_.front().bytes.size();
        const std::size_t count = paced_ ? std::min(kSliceBytes, available) : available;
        const TimePoint now = loop_.now();
        // A line kept busy sends back to back: the slice starts where the last ended,
        // so dispatch latency never slows the average rate.
        busyUntil_ = paced_ ? std::max(now, busyUntil_) + lineTime(count, baud_) : now;
        const std::uint32_t baud = baud_;
        timer_ = loop_.after(busyUntil_ - now, [this, count, baud] {
            timer_ = 0;
            std::vector<std::uint8_t>& front = queue_.front().bytes;
            std::vector<std::uint8_t> arrived(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
            front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
            if (front.empty()) queue_.pop_front();
            if (sink_) sink_(arrived, baud);
            pump();
        });
    }
}

}  // namespace tarrock::sim
