// The POSIX backend under the component, on a real pseudo-terminal. Waits are
// bounded waits on the system clock (a real device needs real time); none sleeps.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <numeric>
#include <vector>

#include "serial/arbitrary_baud.h"
#include "serial/serial_port.h"
#include "tests/serial/pseudo_terminal.h"
#include "tests/serial/raised_error.h"

using namespace tarrock;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr Duration kPatience = 2s;  // only reached when a test fails

// Index i holds value i, from 0 to 255, so any byte the line translates, drops or adds shows up as
// a mismatch.
Bytes allByteValues() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Members are built in declaration order, and `loop` is constructed from `clock`, so `clock` must
// stay declared before `loop`.
class PortOnPty : public ::testing::Test {
protected:
    PortOnPty() : loop(clock) {}

    // A port whose every name opens `device` (the pseudo-terminal by default).
    std::unique_ptr<TSerialPort> makePort(std::string device = {}) {
        // An empty argument means the fixture's own pseudo-terminal; any other string, even a path
        // that does not exist, is opened as given.
        if (device.empty()) device = pty.device();
        // The mapper ignores the port name it is passed, so SetPort and COM names never change
        // which device this port opens.
        return std::make_unique<TSerialPort>(loop, makePlatformSerialBackend(),
                                             [device](const std::string&) { return device; });
    }

    // Takes what the port holds, waiting on the loop until `count` bytes are in.
    Bytes readFromPort(TSerialPort& port, std::size_t count) {
        Bytes got;
        const TimePoint deadline = clock.now() + kPatience;
        // Read never blocks and may return 0. Then the loop sleeps on the test's own descriptor
        // until more arrives, instead of spinning. Example: count 6 with 4 queued reads 4, waits,
        // then reads the last 2.
        while (got.size() < count && clock.now() < deadline) {
            std::uint8_t chunk[1024];
            const std::size_t n = port.Read(chunk, sizeof chunk);
            got.insert(got.end(), chunk, chunk + n);
            if (n == 0) pty.waitUntilArrived(clock, deadline - clock.now());
        }
        return got;
    }

    // termios settings belong to the terminal, not to a descriptor, so reading them through the
    // test's descriptor shows what the port applied, as a B constant such as B9600.
    speed_t deviceSpeed() {
        termios t{};
        EXPECT_EQ(::tcgetattr(pty.deviceSide(), &t), 0);
        return ::cfgetospeed(&t);
    }

    SystemClock clock;
    EventLoop loop;
    test::PseudoTerminal pty;
};

// Two rounds check that the first Close leaves nothing behind that would stop a second Open.
TEST_F(PortOnPty, OpensAndClosesTwiceEach) {
    auto port = makePort();
    for (int round = 0; round < 2; ++round) {
        port->Open();
        port->Open();  // already open: nothing happens
        EXPECT_TRUE(port->Connected());
        port->Close();
        port->Close();
        EXPECT_FALSE(port->Connected());
    }
}

TEST_F(PortOnPty, SecondOpenOfTheSameDeviceFailsAndStaysClosed) {
    auto first = makePort();
    auto second = makePort();
    first->Open();
    // The first port holds the device, so the second open fails with EBUSY. The message carries
    // both the errno number and the system's text.
    const ESerialPort error = test::raisedBy([&] { second->Open(); });
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.osError(), EBUSY);
    EXPECT_STREQ(error.what(), "Unable to open com port (error 16: Device or resource busy)");
    EXPECT_FALSE(second->Connected());
    EXPECT_TRUE(first->Connected());

    first->Close();  // the device is free again
    second->Open();
    EXPECT_TRUE(second->Connected());
}

// The same code 1 as a busy device, so only osError and the message tell the two causes apart.
TEST_F(PortOnPty, MissingDeviceRaisesCodeOneWithTheSystemsReason) {
    auto port = makePort("/dev/no-such-serial-device");
    const ESerialPort error = test::raisedBy([&] { port->Open(); });
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.osError(), ENOENT);
    EXPECT_STREQ(error.what(), "Unable to open com port (error 2: No such file or directory)");
    EXPECT_FALSE(port->Connected());
}

TEST_F(PortOnPty, SettingsTheDeviceRefusesCloseItAgain) {
    auto port = makePort();
    port->SetStopBits(TStopBits::sbOneAndHalf);  // only with 5 data bits
    // The device refuses the setting during Open, so Open raises code 7 and the port must not stay
    // connected.
    EXPECT_EQ(test::raisedBy([&] { port->Open(); }).code(), 7);
    EXPECT_FALSE(port->Connected());

    auto other = makePort();  // the failed open left the device free
    other->Open();
    other->Close();

    port->SetStopBits(TStopBits::sbOne);
    port->Open();
    // While open, the refused setting raises the same code 7, but the port stays connected and
    // keeps its old stop bits.
    EXPECT_EQ(test::raisedBy([&] { port->SetStopBits(TStopBits::sbOneAndHalf); }).code(), 7);
    EXPECT_TRUE(port->Connected());  // a refused change while open keeps the port
    EXPECT_EQ(port->Settings().StopBits, TStopBits::sbOne);
}

TEST_F(PortOnPty, DefaultNamesMapToSerialDevices) {
    // COMn maps to /dev/ttyS(n-1), case-insensitively: COM1 is ttyS0 and com12 is ttyS11.
    EXPECT_EQ(defaultPortDevice("COM1"), "/dev/ttyS0");
    EXPECT_EQ(defaultPortDevice("COM8"), "/dev/ttyS7");
    EXPECT_EQ(defaultPortDevice("com12"), "/dev/ttyS11");
}

TEST_F(PortOnPty, ChangingThePortNameWhileOpenMovesToTheNewDevice) {
    test::PseudoTerminal second;
    const std::string firstDevice = pty.device(), secondDevice = second.device();
    // The mapper sends COM2 to the second terminal and every other name, including the default
    // one, to the first.
    TSerialPort port(loop, makePlatformSerialBackend(), [&](const std::string& name) {
        return name == "COM2" ? secondDevice : firstDevice;
    });
    port.Open();
    // Renaming an open port reopens it on the new device and releases the old one. The name is
    // kept upper-cased, so com2 reads back as COM2.
    port.SetPort("com2");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), "COM2");

    auto onFirst = makePort(firstDevice);
    onFirst->Open();  // released by the move
    EXPECT_EQ(test::raisedBy([&] { makePort(secondDevice)->Open(); }).code(), 1);  // held now
}

TEST_F(PortOnPty, SpeedChangeWhileOpenKeepsQueuedBytes) {
    auto port = makePort();
    port->Open();
    EXPECT_EQ(deviceSpeed(), B9600);

    pty.send({'a', 'b', 'c'});
    // Waiting here puts the three bytes in the port's queue before the speed change. If they
    // arrived after it, the test would prove nothing about flushing.
    ASSERT_TRUE(pty.waitUntilArrived(clock, kPatience));
    const Bytes sent = {'x', 'y', 'z'};
    port->Write(sent.data(), sent.size());  // left unread at the far end

    // Neither direction may be flushed. The three bytes queued toward the port and the three the
    // far end has not yet read must both survive.
    port->SetBaudRate(TBaudRate::br115200);
    EXPECT_EQ(deviceSpeed(), B115200);
    EXPECT_EQ(readFromPort(*port, 3), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(pty.receive(3, clock, kPatience), sent);
}

TEST_F(PortOnPty, SpeedSetWhileClosedIsAppliedAtOpen) {
    auto port = makePort();
    port->SetBaudRate(TBaudRate::br115200);
    port->Open();
    EXPECT_EQ(deviceSpeed(), B115200);
}

TEST_F(PortOnPty, EveryRateReachesTheDevice) {
    const std::pair<TBaudRate, std::uint32_t> rates[] = {
        {TBaudRate::br110, 110},       {TBaudRate::br300, 300},       {TBaudRate::br600, 600},
        {TBaudRate::br1200, 1200},     {TBaudRate::br2400, 2400},     {TBaudRate::br4800, 4800},
        {TBaudRate::br9600, 9600},     {TBaudRate::br14400, 14400},   {TBaudRate::br19200, 19200},
        {TBaudRate::br38400, 38400},   {TBaudRate::br56000, 56000},   {TBaudRate::br57600, 57600},
        {TBaudRate::br115200, 115200}, {TBaudRate::br128000, 128000}, {TBaudRate::br256000, 256000},
        {TBaudRate::brCustom, 9600},  // the custom rate's default
    };
    auto port = makePort();
    port->Open();
    for (const auto& [rate, bitsPerSecond] : rates) {
        port->SetBaudRate(rate);
        // currentBaudRate returns a plain number, so every enumerator, the custom one included, is
        // compared as exact bits per second.
        EXPECT_EQ(currentBaudRate(pty.deviceSide()), bitsPerSecond) << bitsPerSecond;
    }
}

TEST_F(PortOnPty, LargestFrameIsWrittenWhole) {
    Bytes frame(600);
    // Each byte is i*7 truncated to 8 bits (i = 37 gives 259, stored as 3), so a dropped or
    // repeated chunk breaks the pattern.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    auto port = makePort();
    port->Open();
    // A single Write call must report the whole frame as written.
    EXPECT_EQ(port->Write(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(pty.receive(frame.size(), clock, kPatience), frame);
}

TEST_F(PortOnPty, ReadReturnsWhatHasArrivedWithoutWaiting) {
    auto port = makePort();
    port->Open();
    std::uint8_t buffer[1024];
    // Nothing has arrived yet, and Read returns 0 at once instead of waiting.
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 0u);

    pty.send({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(pty.waitUntilArrived(clock, kPatience));
    EXPECT_EQ(port->Read(buffer, 4), 4u);  // never more than asked for
    EXPECT_EQ(readFromPort(*port, 2), (Bytes{5, 6}));
}

TEST_F(PortOnPty, LineIsRawEightBitInBothDirections) {
    const Bytes all = allByteValues();  // CR, LF, XON, XOFF, ^C, ^D, DEL and the rest
    auto port = makePort();
    port->Open();

    pty.send(all);
    EXPECT_EQ(readFromPort(*port, all.size()), all);

    port->Write(all.data(), all.size());
    // Asking for one byte more than was sent, with a short patience, shows that nothing was added:
    // receive gives back only the 256.
    EXPECT_EQ(pty.receive(all.size() + 1, clock, 100ms), all);  // and nothing added
}

TEST_F(PortOnPty, ReceivedBytesRaiseOnRxCharFromTheLoop) {
    auto port = makePort();
    Bytes received;
    std::vector<std::size_t> counts;
    // Each call must name this port as sender and pass a count equal to InputCount at that moment.
    port->OnRxChar = [&](TCustomSerialPort& sender, std::size_t count) {
        EXPECT_EQ(&sender, port.get());
        EXPECT_EQ(count, sender.InputCount());
        counts.push_back(count);
        std::uint8_t chunk[1024];
        const std::size_t n = sender.Read(chunk, sizeof chunk);
        received.insert(received.end(), chunk, chunk + n);
    };
    port->Open();

    const Bytes sent = {0xC0, 1, 2, 3, 0xC1};
    pty.send(sent);
    ASSERT_TRUE(pty.waitUntilArrived(clock, kPatience));
    EXPECT_TRUE(counts.empty());  // only the loop delivers
    // The bytes may come over several dispatches, and every dispatch must pass a count greater
    // than zero.
    const TimePoint deadline = clock.now() + kPatience;
    while (received.size() < sent.size() && clock.now() < deadline) loop.waitAndDispatch(deadline);

    EXPECT_EQ(received, sent);
    for (std::size_t count : counts) EXPECT_GT(count, 0u);
}

// Another reader empties the queue between the line event and its delivery: the
// event must not reach OnRxChar with a count of 0.
TEST_F(PortOnPty, OnRxCharIsNeverRaisedWithNothingWaiting) {
    auto port = makePort();
    int raised = 0;
    port->OnRxChar = [&](TCustomSerialPort&, std::size_t) { ++raised; };

    // The pipe keeps one unread byte, so it stays readable and its handler runs on every dispatch.
    int alwaysReadable[2];
    ASSERT_EQ(::pipe(alwaysReadable), 0);
    ASSERT_EQ(::write(alwaysReadable[1], "x", 1), 1);
    std::size_t takenEarly = 0;
    // Watched before the port, so it runs first in the same dispatch.
    const auto early = loop.watch(alwaysReadable[0], [&] {
        std::uint8_t chunk[64];
        // Takes all three bytes before the port's own handler runs in the same dispatch.
        takenEarly += port->Read(chunk, sizeof chunk);
    });
    port->Open();

    pty.send({7, 8, 9});
    ASSERT_TRUE(pty.waitUntilArrived(clock, kPatience));
    // One dispatch runs both handlers, and the port's handler then finds its queue empty.
    loop.waitAndDispatch(clock.now() + kPatience);

    EXPECT_EQ(takenEarly, 3u);
    EXPECT_EQ(raised, 0);
    // The watch is cancelled before the pipe is closed, so the loop never waits on a closed
    // descriptor.
    loop.cancel(early);
    ::close(alwaysReadable[0]);
    ::close(alwaysReadable[1]);
}

TEST_F(PortOnPty, HandlerMayCloseThePort) {
    auto port = makePort();
    // Closing from inside the handler must leave a port that can be opened again.
    port->OnRxChar = [&](TCustomSerialPort& sender, std::size_t) { sender.Close(); };
    port->Open();
    pty.send({1});
    ASSERT_TRUE(pty.waitUntilArrived(clock, kPatience));
    loop.waitAndDispatch(clock.now() + kPatience);
    EXPECT_FALSE(port->Connected());
    port->Open();  // and open it again
    EXPECT_TRUE(port->Connected());
}

TEST_F(PortOnPty, HungUpDeviceStopsWakingTheLoopAndFailsWrites) {
    auto port = makePort();
    int raised = 0;
    port->OnRxChar = [&](TCustomSerialPort&, std::size_t) { ++raised; };
    port->Open();
    pty.hangUp();

    // A device that stayed readable would return every wait at once.
    int rounds = 0;
    const TimePoint deadline = clock.now() + 100ms;
    // The round limit ends the loop even if the deadline alone would not. A port that kept
    // watching the hung-up device would run hundreds of rounds in 100 ms, while one that stopped
    // sleeps to the deadline in a few.
    while (clock.now() < deadline && rounds < 1000) {
        loop.waitAndDispatch(deadline);
        ++rounds;
    }
    EXPECT_LE(rounds, 3);
    EXPECT_EQ(raised, 0);

    const std::uint8_t byte = 0;
    // Writing to the hung-up line raises code 2.
    EXPECT_EQ(test::raisedBy([&] { port->Write(&byte, 1); }).code(), 2);
}

}  // namespace
