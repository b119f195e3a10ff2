/*
 * Connects a host port to a SimulatedUnit with no device in between. Writes enter a PacedLine
 * towards the unit, and arrive() collects the unit's output into a bounded input deque that read()
 * and inputCount() drain. open() and close() connect and disconnect the unit, and power it when
 * powerWithPort is set; apply() sets the host's rate and the input limit.
 */
#include "sim/sim_serial_backend.h"

#include <algorithm>
#include <vector>

namespace tarrock::sim {

namespace {
// Error codes carried by ESerialPort when the port is used while closed.
constexpr int kWriteFailed = 2;
constexpr int kReadFailed = 3;
constexpr int kInputCountFailed = 10;
}  // namespace

SimSerialBackend::SimSerialBackend(EventLoop& loop, SimulatedUnit& unit, SimLineOptions options)
    : unit_(unit), options_(options), hostLine_(loop, kBaud9600, options.linePacing) {
    hostLine_.setSink([this](std::span<const std::uint8_t> bytes, std::uint32_t baud) {
        unit_.receive(bytes, baud);
    });
}

SimSerialBackend::~SimSerialBackend() { close(); }

void SimSerialBackend::open(const std::string& /*device*/) {
    open_ = true;
    unit_.connect([this](std::span<const std::uint8_t> bytes, std::uint32_t baud) { arrive(bytes, baud); });
    if (options_.powerWithPort) unit_.powerOn();
}

void SimSerialBackend::close() {
    // A second close, or the destructor after a close, does nothing.
    if (!open_) return;
    open_ = false;
    unit_.connect(nullptr);
    hostLine_.clear();
    input_.clear();
    onLineEvent_ = nullptr;
    if (options_.powerWithPort) unit_.powerOff();
}

void SimSerialBackend::apply(const LineSettings& settings) {
    // This rate paces the host's own bytes and decides in arrive() whether the unit's bytes come
    // through intact.
    hostBaud_ = baudRateValue(settings.BaudRate, settings.CustomBaudRate);
    hostLine_.setRate(hostBaud_);
    // A smaller limit keeps bytes already queued and only limits further arrivals.
    inputLimit_ = settings.Buffer.InputSize;
}

std::size_t SimSerialBackend::write(const std::uint8_t* data, std::size_t count) {
    if (!open_) throw ESerialPort(kWriteFailed);
    hostLine_.send(std::span<const std::uint8_t>(data, count));
    return count;
}

std::size_t SimSerialBackend::read(std::uint8_t* buffer, std::size_t count) {
    if (!open_) throw ESerialPort(kReadFailed);
    // Never waits: returns fewer bytes than asked for, down to 0, when fewer are queued.
    const std::size_t n = std::min(count, input_.size());
    std::copy_n(input_.begin(), n, buffer);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::size_t SimSerialBackend::inputCount() {
    if (!open_) throw ESerialPort(kInputCountFailed);
    return input_.size();
}

void SimSerialBackend::startEvents(EventLoop& /*loop*/, std::function<void()> onLineEvent) {
    onLineEvent_ = std::move(onLineEvent);
}

void SimSerialBackend::stopEvents() { onLineEvent_ = nullptr; }

void SimSerialBackend::arrive(std::span<const std::uint8_t> bytes, std::uint32_t baud) {
    // Bytes the unit sends while the port is closed are dropped.
    if (!open_) return;
    std::vector<std::uint8_t> received(bytes.begin(), bytes.end());
    receiveAtRate(received, baud, hostBaud_);
    // Example: with a limit of 4096 and 4090 bytes queued, room is 6, so of a 32-byte slice the
    // last 26 bytes are lost.
    const std::size_t room = inputLimit_ > input_.size() ? inputLimit_ - input_.size() : 0;
    input_.insert(input_.end(), received.begin(), received.begin() + static_cast<std::ptrdiff_t>(std::min(room, received.size())));
    // A copy: the handler may stop the events (close the port) while it runs.
    if (std::function<void()> event = onLineEvent_) event();
}

}  // namespace tarrock::sim
