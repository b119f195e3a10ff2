/*
 * Drives Link::Transact against the scripted target: each call sends one command frame and waits
 * for a reply whose type matches one of up to three accepted types, returning that slot's number
 * or kNoReply. Tests cover slot matching, strict time-outs and identical resends, wrong or short
 * replies, the stop flag, header and cipher bytes, port failures and the payload limit, then the
 * receiver's chunked reads and the timer-driven counters.
 */
#include "link/link.h"

#include <algorithm>

#include "link_fixture.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// The command code of every frame here; the resend lines echo it as 14.
constexpr std::uint8_t kReset = 14;

// Copies the reply payload span so it compares against a Bytes literal.
Bytes payloadOf(const Link& link) {
    const auto p = link.replyPayload();
    return Bytes(p.begin(), p.end());
}

}  // namespace

// Each reply type is checked against slots a1 to a3 and the result is the matching slot, so 0xF2
// against 0xFE, 0xF5, 0xF2 gives 3; a reply of type 0 matches nothing even though the unused third
// slot is 0, and is logged as a wrong type.
TEST_F(LinkTest, AcceptSlotsGiveTheirNumberAndAnUnusedSlotMatchesNothing) {
    struct Case {
        std::uint8_t type, a1, a2, a3, result;
    };
    const Case cases[] = {
        {0xF3, 0xF3, 0xF1, 0, 1},    {0xF1, 0xF3, 0xF1, 0, 2},    {0xFE, 0xFE, 0xF5, 0xF2, 1},
        {0xF2, 0xFE, 0xF5, 0xF2, 3}, {0x00, 0xF3, 0xF1, 0, 0},
    };
    for (const Case& c : cases) {
        target.script = {respond(c.type)};
        EXPECT_EQ(link.Transact(kReset, {}, c.a1, c.a2, c.a3, kShortTimeout, 0), c.result) << int(c.type);
    }
    EXPECT_EQ(memo.lines.back(), "Wrong frame type 0 received.");
}

TEST_F(LinkTest, TimeOutIsStrictAndAResendRepeatsTheFrameByteForByte) {
    debugLevel = 2;
    EXPECT_EQ(link.Transact(kReset, Bytes{1, 2, 3}, 0xFE, 0xF1, 0, 10, kCommandResends), kNoReply);
    // The script is empty, so nothing answers: the first frame plus three resends, then failure.
    ASSERT_EQ(target.frames.size(), 4u);  // at most four transmissions
    for (std::size_t i = 1; i < target.frames.size(); ++i) {
        // Time-out 10: the resend comes once 11 ticks of 55 ms have passed.
        EXPECT_EQ(target.frames[i].sentAt - target.frames[i - 1].sentAt, 11 * 55ms);
        EXPECT_EQ(target.frames[i].wire, target.frames[0].wire);  // same seed, same scrambled bytes
    }
    EXPECT_NE(link.SeedCounter, target.frames[0].seed);  // the seed counter did move on meanwhile
    EXPECT_EQ(lastLines(4), (std::vector<std::string>{"Timeout. Resending frame: 14", "Timeout. Resending frame: 14",
                                                      "Timeout. Resending frame: 14", "Target is not responding."}));
}

TEST_F(LinkTest, WrongTypeWithoutResendsFailsAtOnce) {
    target.script = {respond(99)};
    const TimePoint start = clock.now();
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, 0), kNoReply);
    // 20 ms is respond()'s default delay, so with no resends the call returns as soon as the wrong
    // reply arrives instead of waiting out the time-out.
    EXPECT_EQ(clock.now() - start, 20ms);  // when the reply arrived
    EXPECT_EQ(target.frames.size(), 1u);
    EXPECT_EQ(memo.lines.back(), "Wrong frame type 99 received.");
}

TEST_F(LinkTest, WrongTypesAndTimeOutsDrawOnTheSameResends) {
    // Two wrong replies and one silence use up all three resends, so the fourth frame goes
    // unanswered; the second script shows that a wrong reply followed by an accepted one still
    // returns slot 1.
    target.script = {respond(99), silence(), respond(98)};
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, kCommandResends), kNoReply);
    EXPECT_EQ(target.frames.size(), 4u);
    EXPECT_TRUE(wrote("Wrong frame type received: 99. Resending frame: 14"));
    EXPECT_TRUE(wrote("Wrong frame type received: 98. Resending frame: 14"));
    EXPECT_EQ(memo.lines.back(), "Target is not responding.");

    target.script = {respond(99), respond(0xFE)};
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, kCommandResends), 1);
}

TEST_F(LinkTest, TooShortFrameIsReportedAndTheWaitGoesOn) {
    FrameOutput shortFrame;
    // Five bytes are shorter than the six-byte header, so the link logs the frame and keeps
    // waiting; the acknowledgement sent 20 ms later is accepted without a resend.
    buildFrame(Bytes{3, 0, 0, 0, 0}, true, shortFrame);
    const Bytes ack = TargetFrame(0xFE).wire();
    target.script = {Answer(Bytes(shortFrame.bytes.begin(), shortFrame.bytes.begin() + shortFrame.count), 20ms,
                            [&] { loop.after(20ms, [&] { target.send(ack); }); })};
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, 0), 1);
    EXPECT_EQ(target.frames.size(), 1u);
    EXPECT_TRUE(wrote("Too short frame received"));
}

TEST_F(LinkTest, StopWhileWaitingIsNoReplyEvenWithAnEarlierReplyStillInTheBuffer) {
    // The second call gets no bytes, only RunFlag cleared after 100 ms, and must return kNoReply
    // at that moment without resending.
    target.script = {respond(0xF3, {0})};
    ASSERT_EQ(link.Transact(kReset, {}, 0xF3, 0xF1, 0, kMediumTimeout, kCommandResends), 1);
    target.script = {Answer({}, 100ms, [&] { RunFlag = false; })};
    const TimePoint start = clock.now();
    EXPECT_EQ(link.Transact(kReset, {}, 0xF3, 0xF1, 0, kMediumTimeout, kCommandResends), kNoReply);
    EXPECT_EQ(clock.now() - start, 100ms);
    EXPECT_EQ(target.frames.size(), 2u);
}

TEST_F(LinkTest, RepliesAreUnscrambledAndTheirSequenceBitsGoIntoTheNextFrame) {
    TargetFrame scrambled{0xF3, {1, 2, 3}};
    scrambled.key = 1;
    scrambled.sequence = 0x06;
    target.script = {Answer(scrambled.wire()), respond(0xFE)};
    // The reply is scrambled with key 1; the link must unscramble the payload and keep the
    // sequence bits taken from 0x06, which the next host frame carries.
    ASSERT_EQ(link.Transact(kReset, {}, 0xF3, 0xF1, 0, kShortTimeout, 0), 1);
    EXPECT_EQ(payloadOf(link), (Bytes{1, 2, 3}));
    EXPECT_EQ(link.SequenceBits, 2);
    link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, 0);
    EXPECT_EQ(target.frames[1].sequence, 2);
}

TEST_F(LinkTest, HeaderAndCipherModeFollowTheLinkStateAndTheEncryptionOptionOnEveryFrame) {
    struct Case {
        bool encryption, quick;
        std::uint8_t cipher;
    };
    const Case cases[] = {{true, false, 0x81}, {true, true, 0x85}, {false, true, 0x00}, {false, false, 0x00}};
    // 0x23 & 0x1F is 3, which the decoded header must show.
    link.ProtocolVersion = 0x23;  // only bits 0-4 are sent
    link.Csum16 = true;           // the target decodes protocol 3 with the 16-bit form
    for (const Case& c : cases) {
        options.EncryptionEnabled = c.encryption;
        link.QuickEncryption = c.quick;
        target.script = {respond(0xFE)};
        const std::uint8_t seed = link.SeedCounter;
        ASSERT_EQ(link.Transact(kReset, Bytes{0xAA, 0xC0}, 0xFE, 0, 0, kShortTimeout, 0), 1);
        const HostFrame& f = target.frames.back();
        // Encryption off sends cipher 0 whatever QuickEncryption says; with it on, the byte is
        // 0x81 or 0x85 by mode.
        EXPECT_EQ(f.cipher, c.cipher);
        EXPECT_EQ(f.payload, (Bytes{0xAA, 0xC0}));
        EXPECT_EQ(f.protocol, 3);
        EXPECT_EQ(f.seed, seed);
        EXPECT_EQ(f.reserved, 0);
        EXPECT_EQ(f.code, kReset);
    }
}

TEST_F(LinkTest, ClosedPortSendsNothingAndTheTransactionTimesOut) {
    port.Close();
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, kCommandResends), kNoReply);
    // Each of the four attempts logs the closed port and still waits out the time-out before the
    // next.
    EXPECT_EQ(std::count(memo.lines.begin(), memo.lines.end(), "Comport not opened"), 4);
    EXPECT_EQ(memo.lines.back(), "Target is not responding.");
}

TEST_F(LinkTest, FailingPortWriteIsALineNotAnException) {
    target.failWrites = true;
    EXPECT_EQ(link.Transact(kReset, {}, 0xFE, 0xF1, 0, kShortTimeout, 1), kNoReply);
    EXPECT_EQ(std::count(memo.lines.begin(), memo.lines.end(), "WriteFile function failed"), 2);
    EXPECT_EQ(memo.lines.back(), "Target is not responding.");
}

TEST_F(LinkTest, OversizedPayloadIsRefusedWithoutAFrame) {
    // 283 bytes is one over the 282 allowed, so no frame reaches the target.
    EXPECT_EQ(link.Transact(kReset, Bytes(283), 0xFE, 0, 0, kShortTimeout, 0), kNoReply);
    EXPECT_TRUE(target.frames.empty());
    EXPECT_EQ(memo.lines.back(), "Payload too long: 283 bytes, 282 allowed");
}

TEST_F(LinkTest, ReceiveReadsChunksOfAtMost1024AndDropsBytesWhileAFrameWaits) {
    link.EchoRxToTranscript = true;
    Bytes line = TargetFrame(2).wire();
    const Bytes second = TargetFrame(3).wire();
    line.insert(line.end(), second.begin(), second.end());
    line.resize(1500, 'x');
    target.send(line);
    // 1500 bytes on the line are read as 1024 and then the remaining 476.
    EXPECT_EQ(target.readRequests, (std::vector<std::size_t>{1024, 476}));
    ASSERT_TRUE(link.receiver.RxFrameReady);
    EXPECT_EQ(link.receiver.RxFrame[header::type], 2);  // the second frame came while the first waited
    // Both frames have an empty payload and so the same size, which is why the 'x' padding is 1500
    // minus twice that size.
    EXPECT_EQ(memo.echoed, "\n" + std::string(1500 - 2 * second.size(), 'x'));  // the text, not the frames

    link.receiver.RxFrameReady = false;
    target.send(second);
    EXPECT_EQ(link.receiver.RxFrame[header::type], 3);
}

TEST_F(LinkTest, TimersDriveSeedTicksCountdownsAndSeconds) {
    link.SeedCounter = 254;
    std::vector<int> seeds;
    for (int i = 0; i < 3; ++i) {
        loop.waitAndDispatch();
        seeds.push_back(link.SeedCounter);
    }
    EXPECT_EQ(seeds, (std::vector<int>{255, 1, 2}));  // never 0

    link.ResetCountdown = 2;
    link.SecondsCounter = 65534;
    const std::uint32_t ticks = link.TimerTicks();
    clock.advance(2s);
    loop.dispatchPending();
    // 2 s of 55 ms ticks is 36 whole ticks; the countdown stops at 0 and the seconds counter stops
    // at 65535 instead of wrapping to 0.
    EXPECT_EQ(link.TimerTicks() - ticks, 36u);
    EXPECT_EQ(link.ResetCountdown, 0u);
    EXPECT_EQ(link.SecondsCounter, 65535u);

    const TimePoint start = clock.now();
    link.PumpDelay(10);
    EXPECT_GE(clock.now() - start, 90ms);
    EXPECT_LE(clock.now() - start, 100ms);
}
