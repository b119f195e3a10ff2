/*
 * Checks the payload scrambler: NextKeyByte against a bit-by-bit generator for keys 1 to 4 and all
 * 256 states, ScrambleBytes as its own inverse, quick mode for keys 5 to 7, the regular keystream
 * and its long-run path, and ScrambleMessage's in-place header flag and transcript lines.
 */
#include "link/scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/transcript.h"

using namespace tarrock;

namespace {

struct Memo : TranscriptView {
    std::vector<std::string> lines;
    void addTranscriptLine(const std::string& line) override { lines.push_back(line.substr(line.find(": ") + 2)); }
    void appendTranscriptText(std::string_view) override {}
};

// The generator written out bit by bit, as a second opinion on NextKeyByte.
std::uint8_t referenceKeyByte(int k, std::uint8_t s) {
    // Per round: parity of bits 1 to 7 of the state masked for key k, the state shifted left by
    // one with that parity as new bit 0, then the key's offset subtracted modulo 256; keys 3 and 4
    // XOR the result after eight rounds.
    const int masks[] = {0x3A, 0x91, 0x6E, 0xD5}, offsets[] = {0x27, 0xC8, 0x5B, 0x94};
    for (int r = 0; r < 8; ++r) {
        const int m = masks[k - 1] & s;
        int parity = 0;
        for (int bit = 1; bit <= 7; ++bit) parity ^= (m >> bit) & 1;
        s = static_cast<std::uint8_t>(((s << 1) & 0xFF) ^ parity);
        s = static_cast<std::uint8_t>((s - offsets[k - 1]) & 0xFF);
    }
    return k >= 3 ? s ^ 0x6D : s;
}

}  // namespace

TEST(Scrambler, NextKeyByteMatchesTheBitwiseDefinitionForEveryKeyAndState) {
    for (int k = 1; k <= 4; ++k)
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ(NextKeyByte(k, s), referenceKeyByte(k, s)) << "key " << k << " state " << s;
}

TEST(Scrambler, ScramblingTwiceRestoresTheBytes) {
    for (std::uint8_t key : {1, 2, 3, 4, 5, 6, 7}) {
        std::vector<std::uint8_t> data(282);
        // i * 7 gives varied bytes over 282 positions, so the first pass must change something and
        // the second must undo it exactly.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        const auto original = data;
        ScrambleBytes(key, 0x5A, data);
        EXPECT_NE(data, original);
        ScrambleBytes(key, 0x5A, data);
        EXPECT_EQ(data, original);
    }
}

TEST(Scrambler, QuickModeXorsEveryByteWithOneKeyFromKeyNumber2) {
    std::array<std::uint8_t, 4> data{};
    for (std::uint8_t key : {5, 6, 7}) {
        data.fill(0);
        ScrambleBytes(key, 0x33, data);
        // Zero input makes each output byte the key byte itself, one value for all four positions.
        for (std::uint8_t b : data) EXPECT_EQ(b, NextKeyByte(2, 0x33));
    }
}

TEST(Scrambler, RegularModeStartsOneStepAfterTheSeed) {
    std::array<std::uint8_t, 2> data{};
    ScrambleBytes(1, 0x10, data);
    EXPECT_EQ(data[0], NextKeyByte(1, 0x10));
    EXPECT_EQ(data[1], NextKeyByte(1, NextKeyByte(1, 0x10)));
}

TEST(Scrambler, LongRunsFollowTheGeneratorStepByStep) {
    // File blocks are long enough to take the looked-up path; short frames are not.
    for (const std::size_t size : {1023, 1024, 5000})
        for (std::uint8_t key = 1; key <= 4; ++key) {
            std::vector<std::uint8_t> data(size, 0);
            ScrambleBytes(key, 0xC3, data);
            std::uint8_t s = 0xC3;
            // Zero input exposes the keystream, compared with NextKeyByte chained from the seed.
            for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(data[i], s = NextKeyByte(key, s)) << size << " " << i;
        }
}

TEST(Scrambler, KeyZeroLeavesTheFrameAndTranscriptAlone) {
    FakeClock clock;
    std::uint8_t level = 4;
    Transcript transcript(clock, level);
    Memo memo;
    transcript.setView(&memo);
    std::array<std::uint8_t, 8> frame{1, 0, 0, 9, 0, 14, 0xAA, 0xBB};
    const auto before = frame;
    // Key 0 returns without touching the frame or writing a line.
    ScrambleMessage(transcript, frame.data(), 0, 2);
    EXPECT_EQ(frame, before);
    EXPECT_TRUE(memo.lines.empty());
}

TEST(Scrambler, ScrambleMessageTogglesBit7AndWritesItsLines) {
    FakeClock clock;
    std::uint8_t level = 3;
    Transcript transcript(clock, level);
    Memo memo;
    transcript.setView(&memo);
    // Byte 0 is the protocol 0x23, logged as 3; byte 2 carries the key, and its bit 7 is set by
    // the first call and cleared by the second.
    std::array<std::uint8_t, 6> frame{0x23, 0, 1, 9, 0, 14};  // empty payload still toggles
    ScrambleMessage(transcript, frame.data(), 1, 0);
    EXPECT_EQ(frame[2], 0x81);
    ScrambleMessage(transcript, frame.data(), 1, 0);
    EXPECT_EQ(frame[2], 0x01);
    ASSERT_EQ(memo.lines.size(), 2u);
    // Setting bit 7 is logged as encoding, clearing it as decoding.
    EXPECT_EQ(memo.lines[0], "Encoding message to target key is:1 length is: 0 protocol is: 3");
    EXPECT_EQ(memo.lines[1], "Decoding message from target key is:1 length is: 0");
}
