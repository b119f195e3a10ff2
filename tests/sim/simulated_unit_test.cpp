/*
 * Exercises SimulatedUnit through TestHost on a fake clock. The tests cover announcement timing
 * after power-on and the checksum form chosen by the protocol version. They also cover logon and
 * its password rules, the cipher and line-rate changes agreed by SetParameters, the application's
 * authorised logon, reset, and seeded fault injection. Each test powers a fresh unit on and waits
 * for the loader's announcement. It then drives commands with transact(), which fails the test
 * when no reply comes. Arrival times are compared exactly against sums of lineTime().
 */
#include "sim/simulated_unit.h"

#include <gtest/gtest.h>

#include "files/firmware_image.h"
#include "link/payload.h"
#include "tests/sim/test_host.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace tarrock::sim::test;
using namespace std::chrono_literals;

namespace {

// Sets only the protocol version and the password; every other option keeps its default.
UnitOptions unitOptions(std::uint8_t protocol, std::string password = "secret") {
    UnitOptions options;
    options.protocolVersion = protocol;
    options.password = std::move(password);
    return options;
}

// The time since the fake clock's zero, which is also the instant the unit is powered on in these
// tests.
Duration sinceStart(TimePoint t) { return t.time_since_epoch(); }

}  // namespace

TEST(SimulatedUnit, AnnouncesTheLoaderAfterBootAndStartsTheApplicationWithoutLogon) {
    UnitOptions options = unitOptions(3);
    options.bootTime = 100ms;
    options.applicationStartDelay = 500ms;
    TestHost host(options);
    host.unit.powerOn();

    const std::optional<Frame> loader = host.nextFrame();
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->type(), reply::ResetStatus);
    EXPECT_EQ(loader->protocol(), 3);
    const Duration announcementTime = lineTime(10, 9600);  // C0, 6 header bytes, 2 checksum bytes, C1
    // The boot time, then ten byte times at 9600 Bd.
    EXPECT_EQ(sinceStart(loader->arrival), 100ms + announcementTime);

    const std::optional<Frame> application = host.nextFrame();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->type(), reply::ApplicationStart);
    // The 500 ms delay counts from the end of the loader's announcement, and the second frame adds
    // its own line time.
    EXPECT_EQ(sinceStart(application->arrival), 100ms + 500ms + 2 * announcementTime);
    EXPECT_EQ(host.unit.state(), SimulatedUnit::State::application);
}

TEST(SimulatedUnit, FramesCarryTheChecksumFormOfTheProtocolVersion) {
    struct Case {
        std::uint8_t protocol;
        std::vector<std::uint8_t> wire;
    };
    // rawReceived holds every byte read so far, which here is the loader's announcement, framed by
    // C0 and C1.
    const Case cases[] = {
        {1, {0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0xF6, 0xC1}},        // 8-bit: (S + c) mod 256 = 0
        {3, {0xC0, 0x03, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x0C, 0xC1}},  // 16-bit S, high byte first
    };
    for (const Case& c : cases) {
        TestHost host(unitOptions(c.protocol));
        host.powerOnAndAwaitLoader();
        EXPECT_EQ(host.rawReceived, c.wire) << "protocol " << int{c.protocol};
        // The unit reads the host's frames in the form their own header names.
        EXPECT_EQ(host.transact(command::Logon, passwordBytes("secret")).type(), reply::Ack);
    }
}

TEST(SimulatedUnit, LogonChecksThePasswordAndGuardsEveryOtherCommand) {
    struct Case {
        std::vector<std::uint8_t> logon;
        std::uint8_t expected;
    };
    // The cases are a password with different case, one with a character after the blanks, and an
    // all-blank logon. The all-blank logon is refused outright rather than reported as incorrect.
    const Case cases[] = {
        {passwordBytes("secret"), reply::Ack},
        {passwordBytes("Secret"), reply::IncorrectPassword},
        {passwordBytes("secret    x"), reply::IncorrectPassword},
        {std::vector<std::uint8_t>(13, ' '), reply::LogonRefused},
    };
    for (const Case& c : cases) {
        TestHost host(unitOptions(3));
        host.powerOnAndAwaitLoader();
        EXPECT_EQ(host.transact(command::ChecksumRequest).type(), reply::NotLoggedOn);
        EXPECT_EQ(host.transact(command::Logon, c.logon).type(), c.expected);
        // Only an acknowledged logon unlocks ChecksumRequest, which then answers with data.
        const std::uint8_t afterwards = c.expected == reply::Ack ? reply::Data : reply::NotLoggedOn;
        EXPECT_EQ(host.transact(command::ChecksumRequest).type(), afterwards);
    }
}

TEST(SimulatedUnit, PasswordIsComparedCutToTwelveCharacters) {
    TestHost host(unitOptions(2, "abcdefghijklmnop"));
    host.powerOnAndAwaitLoader();
    // The stored 16-character password matches when its first 12 characters are sent.
    EXPECT_EQ(host.transact(command::Logon, passwordBytes("abcdefghijkl")).type(), reply::Ack);
}

TEST(SimulatedUnit, Protocol1LogonReplyAsksForQuickEncryption) {
    struct Case {
        bool quick;
        std::uint8_t hostCipher;
        std::uint8_t expectedByte4;
    };
    // Byte 4 of the logon ack is 2 when quick encryption is on and the host scrambles, 1 when it
    // is on and the host sends plain, and 0 when it is off.
    for (const Case& c : {Case{true, 1, 2}, Case{true, 0, 1}, Case{false, 1, 0}}) {
        UnitOptions options = unitOptions(1);
        options.quickEncryption = c.quick;
        TestHost host(options);
        host.powerOnAndAwaitLoader();
        host.cipher = c.hostCipher;
        const Frame reply = host.transact(command::Logon, passwordBytes("secret"));
        EXPECT_EQ(reply.type(), reply::Ack);
        EXPECT_EQ(reply.reserved(), c.expectedByte4) << "quick " << c.quick << " cipher " << int{c.hostCipher};
    }
}

TEST(SimulatedUnit, RepliesUseTheRequestsCipherUntilParametersAgreeOne) {
    TestHost host(unitOptions(2));
    host.powerOnAndAwaitLoader();
    host.cipher = 1;
    // Header byte 2 of the reply carries the request's cipher 1 with the 0x80 flag that marks a
    // scrambled payload.
    EXPECT_EQ(host.transact(command::Logon, passwordBytes("secret")).header[2], 0x81);
    // The parameters agree quick mode; the reply to a regular-mode command follows it.
    ASSERT_EQ(host.transact(command::SetParameters, {1, 5, 0x43, 0x0B, 0x0D}).type(), reply::Ack);
    const Frame info = host.transact(command::InfoRequestType2);
    // After SetParameters has agreed cipher 5, the reply carries 0x85, although the request was
    // still sent with cipher 1.
    EXPECT_EQ(info.header[2], 0x85);
    const std::span<const std::uint8_t> flash = host.unit.flash().bytes();
    // The first 40 payload bytes are a copy of the flash from offset 0x190.
    EXPECT_TRUE(std::equal(info.payload.begin(), info.payload.begin() + 40, flash.begin() + 0x190));
}

TEST(SimulatedUnit, ParametersSwitchTheLineAfterTheAcknowledgement) {
    struct Case {
        bool hostSwitches;
        bool replyExpected;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        TestHost host(unitOptions(3));
        host.powerOnAndAwaitLoader();
        ASSERT_EQ(host.transact(command::Logon, passwordBytes("secret")).type(), reply::Ack);
        const Frame ack = host.transact(command::SetParameters, {10, 5, 0x43, 0x0B, 0x0D});
        ASSERT_EQ(ack.type(), reply::Ack);  // still at 9600: the old rate until it has gone out
        // By the time the ack has been received, the unit has already moved to 115200 Bd.
        EXPECT_EQ(host.unit.baudRate(), 115200u);
        if (c.hostSwitches) host.setBaudRate(TBaudRate::br115200);
        // When the port is left at 9600 Bd, the request does not reach the unit as a frame, so no
        // reply comes within 1 s.
        host.send(command::ChecksumRequest, {});
        const TimePoint sent = host.clock.now();
        const std::optional<Frame> reply = host.nextFrame(1s);
        EXPECT_EQ(reply.has_value(), c.replyExpected);
        if (reply) {
            EXPECT_LT(reply->arrival - sent, 3ms);  // both frames at 115200 Bd
        }
    }
}

TEST(SimulatedUnit, ParameterErrorsAreRefused) {
    const std::vector<std::uint8_t> cases[] = {
        {2, 5, 0x43, 0x0B, 0x0D},     // unknown speed code
        {10, 7, 0x43, 0x0B, 0x0D},    // unknown cipher mode
        {10, 5, 0x43, 0x0B, 0x0E},    // wrong constant
        {10, 5, 0x43, 0x0B},          // short
    };
    TestHost host(unitOptions(3));
    host.powerOnAndAwaitLoader();
    ASSERT_EQ(host.transact(command::Logon, passwordBytes("secret")).type(), reply::Ack);
    for (const auto& payload : cases) EXPECT_EQ(host.transact(command::SetParameters, payload).type(), reply::ParameterError);
    // None of the refused parameter sets changed the line rate.
    EXPECT_EQ(host.unit.baudRate(), 9600u);
}

TEST(SimulatedUnit, ApplicationTakesTheAuthorisedLogonAndChangesCarrierSpeed) {
    UnitOptions options = unitOptions(3);
    options.applicationStartDelay = 200ms;
    TestHost host(options);
    host.powerOnAndAwaitLoader();
    // This is the application's announcement, sent 200 ms after the loader's.
    ASSERT_EQ(host.nextFrame()->type(), reply::ApplicationStart);

    std::vector<std::uint8_t> auth = passwordBytes("secret");
    // AuthLogon takes the 12 password bytes followed by two more bytes.
    auth.insert(auth.end(), {7, 60});
    std::vector<std::uint8_t> wrong = passwordBytes("other");
    wrong.insert(wrong.end(), {7, 60});
    // The application refuses the loader's plain logon, and it refuses CarrierSpeed until an
    // AuthLogon succeeds.
    EXPECT_EQ(host.transact(command::Logon, passwordBytes("secret")).type(), reply::LogonRefused);
    EXPECT_EQ(host.transact(command::CarrierSpeed, {1, 10}).type(), reply::NotLoggedOn);
    // AuthLogon replies with a one-byte result: 1 for the wrong password and 0 for the right one.
    EXPECT_EQ(host.transact(command::AuthLogon, wrong).payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(host.transact(command::AuthLogon, auth).payload, std::vector<std::uint8_t>{0});
    const Frame speed = host.transact(command::CarrierSpeed, {1, 10});
    EXPECT_EQ(speed.type(), reply::Data);
    EXPECT_EQ(speed.payload, std::vector<std::uint8_t>{0});
    // CarrierSpeed {1, 10} moves the unit's line to 115200 Bd.
    EXPECT_EQ(host.unit.baudRate(), 115200u);
}

TEST(SimulatedUnit, ResetRestartsTheLoaderAt9600) {
    TestHost host(unitOptions(4));
    host.powerOnAndAwaitLoader();
    host.logOnAndSetParameters("secret");
    // After a Reset the unit announces itself again at 9600 Bd, so the host port must switch back
    // to read the announcement.
    EXPECT_EQ(host.transact(command::Reset).type(), reply::Ack);
    host.setBaudRate(TBaudRate::br9600);
    const std::optional<Frame> announcement = host.nextFrame();
    ASSERT_TRUE(announcement);
    EXPECT_EQ(announcement->type(), reply::ResetStatus);
    // A reset also drops the logon.
    EXPECT_FALSE(host.unit.loggedOn());
    EXPECT_EQ(host.transact(command::ChecksumRequest).type(), reply::NotLoggedOn);
}

namespace {

// What a host sees of a fixed script against a faulty unit: every byte read and
// when the frames arrived.
struct Observed {
    // Every byte the host read, whether corrupted or not.
    std::vector<std::uint8_t> bytes;
    std::vector<Duration> arrivals;
    int replies = 0;
};

Observed runFaultyScript(std::uint32_t seed) {
    UnitOptions options = unitOptions(3);
    // Flips, drops and delays are drawn from this seed, so the same seed gives the same run.
    options.faults = {.seed = seed, .bitFlipRate = 0.002, .dropRate = 0.2, .delayRate = 0.3, .delay = 40ms};
    TestHost host(options);
    host.powerOnAndAwaitLoader();
    // The logon reply is not awaited here. If it comes, the first nextFrame below takes it, and it
    // is counted among the replies.
    host.send(command::Logon, passwordBytes("secret"));
    Observed observed;
    for (int i = 0; i < 40; ++i) {
        host.send(command::ChecksumRequest, {});
        // Waits 300 ms, which is longer than the 40 ms delay fault, so a delayed reply is still
        // taken while a dropped one times out.
        if (std::optional<Frame> reply = host.nextFrame(300ms)) {
            ++observed.replies;
            observed.arrivals.push_back(sinceStart(reply->arrival));
        }
    }
    observed.bytes = host.rawReceived;
    return observed;
}

}  // namespace

TEST(SimulatedUnit, FaultsRepeatExactlyForTheSameSeed) {
    const Observed first = runFaultyScript(7);
    const Observed again = runFaultyScript(7);
    const Observed other = runFaultyScript(8);
    EXPECT_EQ(first.bytes, again.bytes);
    EXPECT_EQ(first.arrivals, again.arrivals);
    // A different seed produces a different byte stream.
    EXPECT_NE(first.bytes, other.bytes);
    // Some replies are lost or broken, most come through.
    EXPECT_GT(first.replies, 20);
    // At most 40 frames are taken, so these bounds require some losses as well as some successes.
    EXPECT_LT(first.replies, 38);
}
