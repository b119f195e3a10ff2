// The start-up echo: the unit's text passes, frames and other bytes do not.
#include "link/startup_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarrock;

namespace {

// One table row: `chunks` are fed in order to a single filter, so its state carries across reads;
// `name` becomes the test's suffix.
struct EchoCase {
    const char* name;
    std::vector<std::vector<std::uint8_t>> chunks;  // as the port delivers them
    std::string shown;
};

// The string's bytes without its terminating NUL.
std::vector<std::uint8_t> text(const char* s) { return {s, s + std::char_traits<char>::length(s)}; }

// An announcement frame as a unit sends it: start byte, header, stuffed bytes,
// checksum, end byte.
const std::vector<std::uint8_t> kFrame = {0xC0, 0x24, 0x01, 0x00, 0x7D, 0xE0, 0x41, 0x0A, 0x7D, 0x5D, 0x9F, 0xC1};

class StartupEchoTable : public ::testing::TestWithParam<EchoCase> {};

TEST_P(StartupEchoTable, ShowsOnlyTheUnitsText) {
    StartupEchoFilter filter;
    std::string shown;
    // Concatenating every take's output lets split-read cases be judged on the whole.
    for (const auto& chunk : GetParam().chunks) shown += filter.take(chunk);
    EXPECT_EQ(shown, GetParam().shown);
}

std::vector<std::uint8_t> join(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// CR, LF and CR LF each become one "\n", even when CR and LF arrive in separate reads; bytes from
// 0xC0 through 0xC1 are dropped, a new 0xC0 restarts that span, and a lone 0xC1 is dropped; other
// control and high bytes except tab are left out.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StartupEchoTable,
    ::testing::Values(
        EchoCase{"PlainText", {text("Boot 1.2")}, "Boot 1.2"},
        EchoCase{"CrLfIsOneLineBreak", {text("a\r\nb\rc\nd")}, "a\nb\nc\nd"},
        EchoCase{"CrLfSplitAcrossReads", {text("a\r"), text("\nb")}, "a\nb"},
        EchoCase{"TabStays", {text("x\ty")}, "x\ty"},
        EchoCase{"FrameAlone", {kFrame}, ""},
        EchoCase{"TextAroundAFrame", {join({text("Loader"), kFrame, text(" ok\r\n")})}, "Loader ok\n"},
        EchoCase{"FrameSplitAcrossReads",
                 {{kFrame.begin(), kFrame.begin() + 5}, {kFrame.begin() + 5, kFrame.end()}, text("z")}, "z"},
        EchoCase{"PrintableBytesInsideAFrameAreFrameBytes", {{0xC0, 'A', 'B', 0xC1, 'C'}}, "C"},
        EchoCase{"FrameCutOffByANewStart", {{0xC0, 'A', 0xC0, 'B', 0xC1, 'C'}}, "C"},
        EchoCase{"EndByteWithoutStart", {{'A', 0xC1, 'B'}}, "AB"},
        EchoCase{"ControlAndHighBytesLeftOut", {{0x00, 'A', 0x07, 0x1B, 0x7F, 0x80, 0xFF, 0xE0, 'B'}}, "AB"},
        EchoCase{"EscapeByteOutsideAFrameIsText", {text("{x}")}, "{x}"},
        EchoCase{"NothingReceived", {{}}, ""}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

}  // namespace
