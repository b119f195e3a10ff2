/*
 * Implements the test host. FrameHost turns every byte the port reads into unscrambled frames,
 * queued in arrival order. It also builds, scrambles and writes command frames, each with the next
 * seed. TestHost adds power-on, logon and fake-time helpers on top. awaitAnnouncement has to run
 * before any commands, so that the protocol and cipher used match the unit.
 */
#include "tests/sim/test_host.h"

#include <gtest/gtest.h>

#include "link/scrambler.h"

namespace tarrock::sim::test {

namespace {
// Returned when no frame came: an all-zero header and an empty payload, so type() reads 0.
Frame emptyFrame(TimePoint at) { return Frame{{0, 0, 0, 0, 0, 0}, {}, at}; }
}  // namespace

std::vector<std::uint8_t> passwordBytes(const std::string& password) {
    std::vector<std::uint8_t> bytes(12, ' ');
    // Longer passwords are cut to 12 bytes, and shorter ones keep the blank padding.
    std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 12), bytes.begin());
    return bytes;
}

FrameHost::FrameHost(EventLoop& loop, TCustomSerialPort& port) : loop_(loop), port_(port) {
    // Replaces any OnRxChar handler the port already had.
    port_.OnRxChar = [this](TCustomSerialPort&, std::size_t) { onBytes(); };
}

void FrameHost::onBytes() {
    std::uint8_t buffer[1024];
    // Reads the port until Read returns 0, so bytes that arrive together yield every frame they
    // complete.
    while (const std::size_t n = port_.Read(buffer, sizeof buffer)) {
        for (std::size_t i = 0; i < n; ++i) {
            rawReceived.push_back(buffer[i]);
            receiver_.ParseFrameByte(buffer[i]);
            if (!receiver_.RxFrameReady) continue;
            receiver_.RxFrameReady = false;
            // Frames shorter than the header are dropped.
            if (receiver_.RxLength < kFrameHeaderSize) continue;
            Frame frame;
            frame.header.assign(receiver_.RxFrame.begin(), receiver_.RxFrame.begin() + kFrameHeaderSize);
            frame.payload.assign(receiver_.RxFrame.begin() + kFrameHeaderSize,
                                 receiver_.RxFrame.begin() + receiver_.RxLength);
            // Bit 7 of header byte 2 marks a scrambled payload. Its low three bits pick the key,
            // and byte 3 is the seed.
            if (frame.header[2] & 0x80) ScrambleBytes(frame.header[2] & 7, frame.header[3], frame.payload);
            frame.arrival = loop_.now();
            frames_.push_back(std::move(frame));
        }
    }
}

void FrameHost::send(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    // The seed runs from 1 to 255 and never takes the value 0. For example, 255 % 255 + 1 = 1, and
    // 0 becomes 1 on the first send.
    seed = static_cast<std::uint8_t>(seed % 255 + 1);
    std::vector<std::uint8_t> message = {protocol, 0, cipher, seed, 0, command};
    message.insert(message.end(), payload.begin(), payload.end());
    // With cipher 0 the payload is sent plain and the flag stays clear.
    if (cipher != 0) {
        ScrambleBytes(cipher, seed, std::span<std::uint8_t>(message).subspan(kFrameHeaderSize));
        message[2] |= 0x80;
    }
    FrameOutput out;
    // The protocol byte decides whether the frame gets the 16-bit checksum.
    buildFrame(message, usesCsum16(protocol), out);
    port_.Write(out.bytes.data(), out.count);
}

std::optional<Frame> FrameHost::nextFrame(Duration limit) {
    const TimePoint deadline = loop_.now() + limit;
    while (frames_.empty() && loop_.now() < deadline) loop_.waitAndDispatch(deadline);
    if (frames_.empty()) return std::nullopt;
    Frame frame = std::move(frames_.front());
    // Frames are taken oldest first.
    frames_.erase(frames_.begin());
    return frame;
}

Frame FrameHost::transact(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    send(command, payload);
    std::optional<Frame> reply = nextFrame();
    if (!reply) {
        ADD_FAILURE() << "no reply to command " << int{command};
        return emptyFrame(loop_.now());
    }
    return *reply;
}

std::optional<Frame> FrameHost::awaitAnnouncement(Duration limit) {
    std::optional<Frame> announcement = nextFrame(limit);
    if (!announcement) return std::nullopt;
    protocol = announcement->protocol();
    // Protocol 2 and later get cipher 5; older protocols get cipher 1.
    cipher = protocol >= 2 ? 5 : 1;
    return announcement;
}

// The port's name resolver returns the name unchanged.
InProcessParts::InProcessParts(UnitOptions options, SimLineOptions line)
    : unit(loop, std::move(options)),
      port(loop, std::make_unique<SimSerialBackend>(loop, unit, line), [](const std::string& p) { return p; }) {}

// InProcessParts is listed first among the bases, so the clock, loop, unit and port exist before
// FrameHost takes references to them.
TestHost::TestHost(UnitOptions options, SimLineOptions line)
    : InProcessParts(std::move(options), line), FrameHost(loop, port) {
    port.Open();
}

Frame TestHost::powerOnAndAwaitLoader() {
    unit.powerOn();
    std::optional<Frame> announcement = awaitAnnouncement();
    if (!announcement) {
        ADD_FAILURE() << "no announcement";
        return emptyFrame(clock.now());
    }
    return *announcement;
}

void TestHost::logOnAndSetParameters(const std::string& password, std::uint8_t speedCode) {
    ASSERT_EQ(transact(command::Logon, passwordBytes(password)).type(), reply::Ack);
    ASSERT_EQ(transact(command::SetParameters, {speedCode, cipher, 0x43, 0x0B, 0x0D}).type(), reply::Ack);
    // Only speed code 10 switches the port, and it does so after the ack has been read at the old
    // rate.
    if (speedCode == 10) setBaudRate(TBaudRate::br115200);
    runFor(std::chrono::milliseconds(100));
}

void TestHost::runFor(Duration d) {
    const TimePoint until = clock.now() + d;
    while (clock.now() < until) loop.waitAndDispatch(until);
}

}  // namespace tarrock::sim::test
