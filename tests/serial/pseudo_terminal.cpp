/*
 * Wraps openpty for the serial tests. The non-blocking master is the far end of the line, and the
 * slave stays open in the test to sense arrivals. The device name lets the port under test open
 * the terminal on its own. Each wait goes through the given Clock with a Readable for one
 * descriptor, so it ends when data arrives or the deadline passes.
 */
#include "tests/serial/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace tarrock::test {

PseudoTerminal::PseudoTerminal() {
    std::array<char, 128> name{};
    if (::openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return;
    }
    device_ = name.data();
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    // hangUp sets master_ to -1, so a far end that already went away is not closed a second time
    // here.
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminal::send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::vector<std::uint8_t> PseudoTerminal::receive(std::size_t count, Clock& clock, Duration patience) {
    std::vector<std::uint8_t> got;
    const TimePoint deadline = clock.now() + patience;
    while (got.size() < count && clock.now() < deadline) {
        Readable master{master_};
        clock.wait(deadline, {&master, 1});
        std::array<std::uint8_t, 256> chunk{};
        // The master is non-blocking, so after a wait that ended at the deadline with nothing
        // readable this read returns -1 instead of hanging. The length is capped at what is still
        // missing, so no byte past `count` is taken.
        const ssize_t n = ::read(master_, chunk.data(), std::min(chunk.size(), count - got.size()));
        if (n > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    return got;
}

bool PseudoTerminal::waitUntilArrived(Clock& clock, Duration patience) {
    Readable slave{slave_};
    // Only polls the slave and never reads it, so whatever arrived stays queued for the port.
    clock.wait(clock.now() + patience, {&slave, 1});
    return slave.ready;
}

void PseudoTerminal::hangUp() {
    ::close(master_);
    master_ = -1;
}

}  // namespace tarrock::test
