/*
 * Tests the frame layer. buildFrame wraps a message between 0xC0 and 0xC1 with an 8-bit or 16-bit
 * checksum, and sends each reserved byte as 0x7D followed by that byte XOR 0x20. FrameReceiver
 * takes the wire one byte at a time through ParseFrameByte, keeping RxInFrame set inside a frame.
 * Once a frame checks out, it sets RxFrameReady with RxFrame and RxLength. The receiver fixture
 * routes transcript lines to a memo so the reasons for drops can be checked.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/transcript.h"

using namespace tarrock;
using Bytes = std::vector<std::uint8_t>;

namespace {

// buildFrame fills a fixed array plus a count; only the first count bytes form the frame.
Bytes wire(const Bytes& message, bool csum16) {
    FrameOutput out;
    buildFrame(message, csum16, out);
    return Bytes(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count));
}

struct Memo : TranscriptView {
    std::vector<std::string> lines;
    // Keeps only the text after the first ": " so tests compare bare messages.
    void addTranscriptLine(const std::string& line) override { lines.push_back(line.substr(line.find(": ") + 2)); }
    void appendTranscriptText(std::string_view) override {}
};

struct ReceiverTest : ::testing::Test {
    FakeClock clock;
    std::uint8_t level = 4;
    Transcript transcript{clock, level};
    Memo memo;
    FrameReceiver rx{&transcript};
    // Attaching the view here sends every line the receiver logs to memo.
    ReceiverTest() { transcript.setView(&memo); }
    void feed(const Bytes& bytes) {
        for (std::uint8_t b : bytes) rx.ParseFrameByte(b);
    }
};

}  // namespace

TEST(Frame, ExamplesOnTheWire) {
    EXPECT_EQ(wire({0x01, 0x00, 0x00, 0x01, 0x00, 0x0E}, false),
              (Bytes{0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEA, 0xC1}));
    // The 16-bit form adds two checksum bytes, high byte first, as 02 29 for 0x0229 also shows.
    EXPECT_EQ(wire({0x03, 0x00, 0x00, 0x01, 0x00, 0x0E}, true),
              (Bytes{0xC0, 0x03, 0x00, 0x00, 0x01, 0x00, 0x0E, 0x00, 0x18, 0xC1}));
    const Bytes seed7D = wire({0x01, 0x00, 0x00, 0x7D, 0x00, 0x0E}, false);
    // The 0x7D in the message leaves as 7D 5D.
    EXPECT_EQ(Bytes(seed7D.begin() + 4, seed7D.begin() + 6), (Bytes{0x7D, 0x5D}));
}

TEST(Frame, StuffsEveryReservedByteIncludingTheChecksum) {
    // Payload C0 C1 7D; the 16-bit sum 0x0229 has no reserved byte, the 8-bit form
    // of a sum ending in 0x40 would be 0xC0 and must be stuffed too.
    const Bytes message{0x03, 0, 0, 1, 0, 30, 0xC0, 0xC1, 0x7D};
    // C0, C1 and 7D each become 7D followed by the byte with bit 0x20 flipped.
    EXPECT_EQ(wire(message, true), (Bytes{0xC0, 0x03, 0, 0, 1, 0, 30, 0x7D, 0xE0, 0x7D, 0xE1, 0x7D, 0x5D, 0x02, 0x29, 0xC1}));
    Bytes sumC0{0x01, 0, 0, 0, 0, 0};  // S = 7; add bytes until S mod 256 = 0x40
    sumC0.push_back(0x40 - 7 - 1);
    const Bytes out = wire(sumC0, false);
    // The checksum byte 0xC0 goes out stuffed as 7D E0 before the end byte.
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0x7D, 0xE0, 0xC1}));
}

TEST_F(ReceiverTest, RoundTripsBothChecksumFormsChosenByTheReceivedHeader) {
    // The sender picks the checksum form with usesCsum16; the receiver must pick the same from the
    // received protocol byte to accept all five.
    for (std::uint8_t protocol : {1, 2, 3, 4, 0x23}) {
        // C0, 7D and C1 inside the message exercise stuffing and unstuffing.
        const Bytes message{protocol, 2, 0x81, 0xC0, 0, 0xF3, 0x7D, 0xC1, 0x00, 0xFF};
        feed(wire(message, usesCsum16(protocol)));
        ASSERT_TRUE(rx.RxFrameReady) << int(protocol);
        EXPECT_EQ(Bytes(rx.RxFrame.begin(), rx.RxFrame.begin() + rx.RxLength), message);
    }
}

TEST_F(ReceiverTest, DropRules) {
    const Bytes good{0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEA, 0xC1};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;  // the last transcript line, or "" for a silent drop
    };
    const std::vector<Case> cases = {
        {"bad checksum", {0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEB, 0xC1}, "Bad checksum frame received"},
        {"16-bit form expected for protocol 3", {0xC0, 0x03, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xE8, 0xC1}, "Bad checksum frame received"},
        {"EOF without BOF", {0x01, 0xC1}, "EOF without preceeding BOF received"},
        {"ESC before EOF", {0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEA, 0x7D, 0xC1}, ""},
        {"empty frame", {0xC0, 0xC1}, ""},
        {"one byte", {0xC0, 0xEA, 0xC1}, ""},
    };
    // Each bad input must leave no frame ready and the receiver outside a frame; silent drops
    // still log "Received EOF" last.
    for (const Case& c : cases) {
        memo.lines.clear();
        feed(c.bytes);
        EXPECT_FALSE(rx.RxFrameReady) << c.name;
        EXPECT_FALSE(rx.RxInFrame) << c.name;
        ASSERT_FALSE(memo.lines.empty()) << c.name;
        EXPECT_EQ(memo.lines.back(), *c.line ? c.line : "Received EOF") << c.name;
        feed(good);  // the receiver recovers at the next BOF
        EXPECT_TRUE(rx.RxFrameReady) << c.name;
        rx.RxFrameReady = false;
    }
}

TEST_F(ReceiverTest, TheByteAfter288IsAnOverflowThatDropsTheFrame) {
    Bytes frame{0xC0};
    // Exactly kMaxFrameLength bytes still fit in the frame.
    frame.insert(frame.end(), kMaxFrameLength, 0x01);
    feed(frame);
    EXPECT_TRUE(rx.RxInFrame);
    EXPECT_EQ(rx.RxLength, kMaxFrameLength);
    // One more byte drops the frame.
    feed({0x01});
    EXPECT_FALSE(rx.RxInFrame);
    feed({0x02, 0xC1});  // the rest is ignored
    EXPECT_FALSE(rx.RxFrameReady);
}

TEST_F(ReceiverTest, EscapeOutsideAFrameIsClearedByTheNextBof) {
    // The stray escape must not change the 0x01 that follows the next BOF.
    feed({0x7D});
    feed({0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEA, 0xC1});
    ASSERT_TRUE(rx.RxFrameReady);
    EXPECT_EQ(rx.RxFrame[0], 0x01);
}

TEST_F(ReceiverTest, BofRestartsAFrameInProgress) {
    // The second BOF discards 55 66 and starts over, so the length is the new frame's 6.
    feed({0xC0, 0x55, 0x66});
    feed({0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0E, 0xEA, 0xC1});
    ASSERT_TRUE(rx.RxFrameReady);
    EXPECT_EQ(rx.RxLength, 6u);
}
