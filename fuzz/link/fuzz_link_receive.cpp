// Arbitrary bytes from the line: first straight into the frame parser, then as the
// target's answers to a command (once as raw garbage, then wrapped in a well-formed
// frame so that the command's reply checks see arbitrary payloads). Nothing may
// crash, read out of bounds or hang.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "scripted_target.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

struct NoBoxes : MessageBoxes {
    void messageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

constexpr Duration kFuzzRunLimit = std::chrono::seconds(3);

void parseAlone(const std::uint8_t* data, std::size_t size) {
    FrameReceiver receiver;
    for (std::size_t i = 0; i < size; ++i) {
        receiver.ParseFrameByte(data[i]);
        if (receiver.RxLength > kMaxFrameLength) std::abort();
        receiver.RxFrameReady = false;
    }
}

// One command, chosen by the first input byte.
bool runCommand(TargetCommands& c, std::uint8_t choice, std::span<const std::uint8_t> lineBytes) {
    std::array<std::uint8_t, 255> buffer{};
    std::vector<std::uint8_t> data;
    std::uint8_t flag = 0;
    std::uint32_t limit = 0;
    ChecksumInfo checksum;
    TargetInfoBlocks blocks;
    FirmwareProgress progress{0, 1};
    switch (choice % 18) {
    case 0: return c.Logon();
    case 1: return c.AuthLogon();
    case 2: return c.ResetTarget();
    case 3: return c.ChangeCarrierSpeed();
    case 4: return c.SetParameters();
    case 5: return c.ChecksumRequest(checksum);
    case 6: return c.InfoRequestType2(blocks);
    case 7: return c.FlashRead(0x1000, choice, data);
    case 8: return c.FlashInfo(choice & 1 ? 1 : 2, flag);
    case 9: return c.FlashInfoType4(flag);
    case 10: return c.BootSwap();
    case 11: return c.ConfigReadDevice(0x3E0, std::span(buffer).first(32), true);
    case 12: return c.ConfigWriteDevice(0, std::span(buffer).first(32), false);
    case 13: return c.ConfigReadArea(2, 0x100, buffer);
    case 14: return c.ConfigWriteArea(1, 0, std::span(buffer).first(128), 5, 0x0B);
    case 15: return c.InfoRequest(10, std::span(buffer).first(5));
    case 16: return c.calcFFLimitTarget(1, 0, 4096, limit);
    default: {
        // The last two sectors of the image, so that any overrun leaves the buffer.
        // The buffer is kept from input to input: under AddressSanitizer a new 512 KB
        // one is mapped afresh and costs more than the whole command.
        static std::vector<std::uint8_t> code(0x80000, 0xFF);
        const auto lastSectors = code.end() - 512;
        std::fill(lastSectors, code.end(), std::uint8_t{0xFF});
        std::copy_n(lineBytes.begin(), std::min<std::size_t>(lineBytes.size(), 512), lastSectors);
        return c.writeBlock(code, {1, 2, 4}, 2046, 2047, 0x7FE00, 0x7FE00, choice & 1, progress);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parseAlone(data, size);
    if (size < 2) return 0;

    FakeClock clock;
    EventLoop loop(clock);
    // Every line up to level 4 (per-byte traces included) is built for one input in
    // two, chosen by the last byte; the others keep only the results, which spares
    // them the formatting but runs the same protocol code.
    const std::uint8_t debugLevel = (data[size - 1] & 1) ? 4 : 1;
    Transcript transcript(clock, debugLevel);
    SessionOptions options;
    options.LogonPassword = "fuzz";
    options.ExpertLevel = 2;
    auto owned = std::make_unique<ScriptedTarget>(loop);
    ScriptedTarget& target = *owned;
    TSerialPort port(loop, std::move(owned));
    port.Open();
    bool RunFlag = true;
    Link link(loop, port, transcript, options, RunFlag);
    NoBoxes boxes;
    ProgressBars bars;
    TargetCommands commands(link, boxes, bars);
    link.EchoRxToTranscript = true;
    const std::uint8_t choice = data[0];
    link.ProtocolVersion = static_cast<std::uint8_t>(choice >> 5);
    link.Csum16 = link.ProtocolVersion >= 3;
    link.Type4Mode = (choice & 0x10) != 0;
    link.QuickEncryption = (choice & 0x08) != 0;

    const std::vector<std::uint8_t> garbage(data + 1, data + size);
    TargetFrame framed(data[1], std::vector<std::uint8_t>(data + 2, data + std::min<std::size_t>(size, 2 + 300)));
    framed.protocol = static_cast<std::uint8_t>(choice & 7);
    framed.key = static_cast<std::uint8_t>(choice >> 3 & 7);
    target.script = {Answer(garbage), Answer(framed.wire())};
    target.fallback = Answer(framed.wire());

    // A silent or garbled line would let each command run through its time-outs and
    // resends (up to a minute of ticks for the long ones); a stop after a few seconds
    // still covers a short time-out's whole round of resends and then ends the input
    // as the operator's stop does.
    loop.after(kFuzzRunLimit, [&RunFlag] { RunFlag = false; });
    runCommand(commands, choice, garbage);
    return 0;
}
