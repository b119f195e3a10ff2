/*
 * Tests TargetCommands against the LinkTest fixture's scripted target, which records each frame it
 * receives and answers from a script of Answers or a fallback, while transcript lines collect in
 * memo. Each command is called through a Call lambda. Payload cases check the code and payload of
 * the first frame sent, and outcome cases check the return value and the command's last transcript
 * lines. Further tests cover returned data, logon encryption, speed switching, size limits and
 * config write flags. Fixture state such as options, link and port carries over between the cases
 * of one test, so each case resets what it depends on.
 */
#include "link/commands.h"

#include "base/format.h"
#include "link/scrambler.h"
#include "link_fixture.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

using Call = std::function<bool(TargetCommands&)>;

// Pads with spaces or truncates to exactly 12 bytes, the size of the logon password field; "abc"
// becomes abc followed by nine spaces.
Bytes spaces(std::string text) {
    text.resize(12, ' ');
    return Bytes(text.begin(), text.end());
}

}  // namespace

TEST_F(LinkTest, CommandPayloadLayouts) {
    struct Case {
        const char* name;
        Call call;
        std::uint8_t code;
        Bytes payload;
    };
    // Its 32-byte size appears as the length byte 32 in the config read payloads.
    std::array<std::uint8_t, 32> buffer{};
    // The config write payloads end with these two data bytes.
    const Bytes two{1, 2};
    // FlashRead sends the address as three little-endian bytes (0x123456 as 56 34 12) and cuts the
    // count from 100 to 64. The device commands end with the length and the address 0x2E0 or 0x10,
    // big-endian, and the write appends its data; block select changes 0x50 to 0x52.
    // ConfigReadArea sends area 2, address 0x01020304 big-endian and length 5. ConfigWriteArea
    // sends area, address, length 2, flags 5 and 0x0B, then data. For these arguments the FF limit
    // payload carries 0x300 and 0x200.
    const std::vector<Case> cases = {
        {"logon pads", [](auto& c) { return c.Logon(); }, 10, spaces("abc")},
        {"auth logon", [](auto& c) { return c.AuthLogon(); }, 9, [] { Bytes b = spaces("abc"); b.push_back(7); b.push_back(60); return b; }()},
        {"reset", [](auto& c) { return c.ResetTarget(); }, 14, {}},
        {"carrier speed", [](auto& c) { return c.ChangeCarrierSpeed(); }, 15, {1, 10}},
        {"checksum", [](auto& c) { ChecksumInfo i; return c.ChecksumRequest(i); }, 21, {}},
        {"info type 2", [](auto& c) { TargetInfoBlocks b; return c.InfoRequestType2(b); }, 22, {}},
        {"flash read cut to 64 words", [](auto& c) { Bytes d; return c.FlashRead(0x123456, 100, d); }, 31, {0x56, 0x34, 0x12, 64}},
        {"flash info", [](auto& c) { std::uint8_t f; return c.FlashInfo(1, f); }, 41, {}},
        {"flash info type 4", [](auto& c) { std::uint8_t f; return c.FlashInfoType4(f); }, 45, {}},
        {"boot swap", [](auto& c) { return c.BootSwap(); }, 42, {}},
        {"config read, block select", [&](auto& c) { return c.ConfigReadDevice(0x2E0, buffer, true); }, 52, {0, 1, 0x52, 0, 32, 0, 0x02, 0xE0}},
        {"config read", [&](auto& c) { return c.ConfigReadDevice(0x2E0, buffer, false); }, 52, {0, 1, 0x50, 0, 32, 0, 0x02, 0xE0}},
        {"config write, verify", [&](auto& c) { return c.ConfigWriteDevice(0x10, two, false); }, 51, {1, 1, 0x50, 0, 2, 0, 0, 0x10, 1, 2}},
        {"config read area", [&](auto& c) { return c.ConfigReadArea(2, 0x01020304, std::span(buffer).first(5)); }, 61, {2, 1, 2, 3, 4, 5}},
        {"config write area", [&](auto& c) { return c.ConfigWriteArea(1, 0x100, two, 0x05, 0x0B); }, 62, {1, 0, 0, 1, 0, 2, 5, 0x0B, 1, 2}},
        {"info request", [&](auto& c) { return c.InfoRequest(10, std::span(buffer).first(5)); }, 16, {10}},
        {"FF limit", [](auto& c) { std::uint32_t l; return c.calcFFLimitTarget(1, 0x100, 0x200, l); }, 68, {1, 0, 0, 3, 0, 0, 0, 2, 0}},
    };
    // Logon payloads are built from this password, so it is set before any case runs.
    options.LogonPassword = "abc";
    // Every command gets the same fallback answer; only the first frame sent is compared, so how a
    // command treats that answer doesn't matter here.
    target.fallback = respond(0xF1);
    for (const Case& c : cases) {
        // Cleared so that frames[0] is this case's first frame.
        target.frames.clear();
        c.call(commands);
        ASSERT_FALSE(target.frames.empty()) << c.name;
        EXPECT_EQ(target.frames[0].code, c.code) << c.name;
        EXPECT_EQ(target.frames[0].payload, c.payload) << c.name;
    }
}

TEST_F(LinkTest, CommandOutcomes) {
    struct Case {
        const char* name;
        Call call;
        std::vector<Answer> script;
        bool ok;
        std::vector<std::string> lastLines;  // the command's own lines, in order
    };
    std::array<std::uint8_t, 5> five{};
    std::array<std::uint8_t, 2> two{};
    // The verify cases report the first error address big-endian after the status bytes (0x0123,
    // or four bytes 0x00010203 for area writes), then data read 0xAA and data written 0x55.
    const Bytes data{0xAA, 0x55};
    // Exactly the data a type 2 info reply needs; the short case sends 79.
    const Bytes eighty(80, 7);
    auto logon = [](auto& c) { return c.Logon(); };
    auto auth = [](auto& c) { return c.AuthLogon(); };
    auto reset = [](auto& c) { return c.ResetTarget(); };
    auto speed = [](auto& c) { return c.ChangeCarrierSpeed(); };
    auto params = [](auto& c) { return c.SetParameters(); };
    auto checksum = [](auto& c) { ChecksumInfo i; return c.ChecksumRequest(i); };
    auto info2 = [](auto& c) { TargetInfoBlocks b; return c.InfoRequestType2(b); };
    auto flashRead = [](auto& c) { Bytes d; return c.FlashRead(0, 2, d); };
    // FlashInfo(1) needs ten data bytes and also logs the firmware version; FlashInfo(2) needs
    // seven. In both, bytes 4 to 6 become "1.23".
    auto flashInfo1 = [](auto& c) { std::uint8_t f; return c.FlashInfo(1, f); };
    auto flashInfo2 = [](auto& c) { std::uint8_t f; return c.FlashInfo(2, f); };
    // The type 4 cases read FSW begin and end as little-endian pairs: 10 00 is 16 and 20 01 is
    // 288.
    auto flashInfo4 = [](auto& c) { std::uint8_t f; return c.FlashInfoType4(f); };
    // BootSwap sends its own command, then a reset. It needs two answers and ends with the reset's
    // line.
    auto bootSwap = [](auto& c) { return c.BootSwap(); };
    auto readDevice = [&](auto& c) { return c.ConfigReadDevice(0, two, false); };
    auto writeDevice = [&](auto& c) { return c.ConfigWriteDevice(0, data, false); };
    // Reading at address 0x41 makes the logged addresses 65 and 66, and the bytes 'A' and 'B' are
    // also logged as characters.
    auto readArea = [&](auto& c) { return c.ConfigReadArea(1, 0x41, two); };
    auto writeArea = [&](auto& c) { return c.ConfigWriteArea(1, 0, data, 4, 0); };
    auto infoRequest = [&](auto& c) { return c.InfoRequest(10, five); };
    // A 3-data-byte reply is 9 of the 11 bytes needed, so success takes five data bytes, as used
    // in CommandsReturnTheirData.
    auto ffLimit = [](auto& c) { std::uint32_t l; return c.calcFFLimitTarget(1, 0, 16, l); };
    // An empty script stands for a silent target, which produces this line.
    const std::string noReply = "Target is not responding.";

    // Short-reply lines count the whole reply: no data gives 6 bytes, and each data byte adds one.
    // So "85 bytes, 86 expected" means 79 of 80 data bytes. A nonzero status byte logs its error
    // lines, then the status in decimal: 0x83 as 131, 0x80 as 128, 0x42 as 66.
    const std::vector<Case> cases = {
        {"logon ok", logon, {respond(0xFE)}, true, {"Logon to target succeeded."}},
        {"logon password", logon, {respond(0xF5)}, false, {"Logon to target failed! Incorrect password!"}},
        {"logon refused", logon, {respond(0xF2)}, false, {"Logon to target failed! See transcript for details"}},
        {"auth ok", auth, {respond(0xF3, {0})}, true, {"Auth Logon level 7 to target succeeded."}},
        {"auth password", auth, {respond(0xF3, {1})}, false, {"Logon to target failed! Incorrect password!"}},
        {"auth not implemented", auth, {respond(0xF2)}, false, {"Logon to target failed! Command not implemented in target!"}},
        {"auth short", auth, {respond(0xF3)}, false, {"Reply too short: 6 bytes, 7 expected", "Logon to target failed! See transcript for details"}},
        {"reset ok", reset, {respond(0xFE)}, true, {"Reset command completed ok."}},
        {"reset refused", reset, {respond(0xF1)}, false, {"Reset command failed! Not logged on to target"}},
        {"reset silent", reset, {}, false, {noReply, "Reset command failed! See transcript for details"}},
        {"speed ok", speed, {respond(0xF3, {0})}, true, {"Successfully changed target carrier speed to 115200bd.", "Changing speed to 115200Bd"}},
        {"speed error", speed, {respond(0xF3, {7})}, false, {"Target carrier speed change failed! Target reports error code: 7"}},
        {"speed refused", speed, {respond(0xF1)}, false, {"Target carrier speed change failed! Not properly logged on to target"}},
        {"params ok", params, {respond(0xFE)}, true, {"Successfully sent parameters to target.", "Changing speed to 115200Bd"}},
        {"params error", params, {respond(0xF6)}, false, {"Parameter setting failed! Target responds: <parameter error>"}},
        {"params refused", params, {respond(0xF1)}, false, {"Parameter setting failed! Not logged on to target!"}},
        {"checksum ok", checksum, {respond(0xF3, {0xAB, 0x12})}, true, {"Successfully got CSUM info from target."}},
        {"checksum short", checksum, {respond(0xF3, {0xAB})}, false, {"Reply too short: 7 bytes, 8 expected", "Checksum request failed! See transcript for details"}},
        {"checksum refused", checksum, {respond(0xF1)}, false, {"Checksum request failed! Not logged on to target"}},
        {"info 2 ok", info2, {respond(0xF3, eighty)}, true, {"Target info read type 2 was successful"}},
        {"info 2 short", info2, {respond(0xF3, Bytes(79))}, false, {"Reply too short: 85 bytes, 86 expected", "Info request failed! See transcript for details"}},
        {"info 2 refused", info2, {respond(0xF1)}, false, {"Info request failed! Not logged on to target"}},
        {"flash read short", flashRead, {respond(0xF3, Bytes(7))}, false, {"Reply too short: 13 bytes, 14 expected", "Flash read failed! See transcript for details"}},
        {"flash read refused", flashRead, {respond(0xF1)}, false, {"Flash read failed! Not logged on to target"}},
        {"flash info, hw 1", flashInfo1, {respond(0xF3, {0, 0, 3, 1, 1, 2, 3, 4, 5, 6})}, true,
         {"Flash information read from target ok.", "Security flag is: 3 Boot flag is: 1", "Device version: 1.23 Firmware version: 4.56"}},
        {"flash info, hw 2", flashInfo2, {respond(0xF3, {0, 0, 3, 1, 1, 2, 3})}, true, {"Security flag is: 3 Boot flag is: 1", "Device version: 1.23"}},
        {"flash info, hw 1 short", flashInfo1, {respond(0xF3, {0, 0, 3, 1, 1, 2, 3})}, false, {"Reply too short: 13 bytes, 16 expected", "Flash info request failed! See transcript for details"}},
        {"flash info error", flashInfo1, {respond(0xF3, {5, 9})}, false, {"Flash info request failed. Error stat is: 5 error code is: 9"}},
        {"flash info silent", flashInfo1, {}, false, {noReply, "Flash info request failed! See transcript for details"}},
        {"flash info 4 ok", flashInfo4, {respond(0xF3, {0, 0, 3, 0x10, 0, 0x20, 1})}, true,
         {"Flash information read type 4 from target ok.", "Security/boot flags is: 3 FSW begin: 16 FSW end: 288"}},
        {"flash info 4 error", flashInfo4, {respond(0xF3, {4, 2})}, false, {"Flash info request failed. Error code is: 4 error info is: 2"}},
        {"flash info 4 refused", flashInfo4, {respond(0xF1)}, false, {"Flash info request failed! Not logged on to target"}},
        {"boot swap ok", bootSwap, {respond(0xF3, {0}), respond(0xFE)}, true, {"Reset command completed ok."}},
        {"boot swap, reset refused", bootSwap, {respond(0xF3, {0}), respond(0xF1)}, false, {"Reset command failed! Not logged on to target"}},
        {"boot swap error", bootSwap, {respond(0xF3, {3, 4})}, false, {"Boot swap failed. Error code is: 3 error info is: 4"}},
        {"boot swap refused", bootSwap, {respond(0xF1)}, false, {"Boot swap failed! Not logged on to target"}},
        {"config read ok", readDevice, {respond(0xF3, {0, 7, 8})}, true, {"Reading config adr: 0 Dat :7", "Reading config adr: 1 Dat :8"}},
        {"config read status", readDevice, {respond(0xF3, {0x83})}, false,
         {"Config read failed. I2C error: Missing Acknowledge", "Config read failed. I2C error: Bus error", "Config read failed. Parameter error", "BIOS reports error code: 131"}},
        {"config read short", readDevice, {respond(0xF3, {0, 7})}, false, {"Reply too short: 8 bytes, 9 expected", "Config read failed! See transcript for details"}},
        {"config read refused", readDevice, {respond(0xF1)}, false, {"Config read failed! Not logged on to target"}},
        {"config write verify", writeDevice, {respond(0xF3, {0x42, 0, 0x01, 0x23, 0xAA, 0x55})}, false,
         {"Config write failed. I2C error: Missing Acknowledge", "BIOS reports error code: 66", "Verify operation failed!", "First err at adress: 0x0123 data read: 0xAA data written: 0x55"}},
        {"config write refused", writeDevice, {respond(0xF1)}, false, {"Config write failed! Not logged on to target"}},
        {"config write silent", writeDevice, {}, false, {noReply, "Config write failed! See transcript for details"}},
        {"area read ok", readArea, {respond(0xF3, {0, 'A', 'B'})}, true, {"Reading config adr: 65 Dat :65 Char :A", "Reading config adr: 66 Dat :66 Char :B"}},
        {"area read status", readArea, {respond(0xF3, {0x80})}, false, {"Config read failed. Parameter error", "Target reports error code: 128"}},
        {"area read refused", readArea, {respond(0xF1)}, false, {"Config read failed! Not properly logged on to target"}},
        {"area write ack", writeArea, {respond(0xFE)}, true, {}},
        {"area write status 0", writeArea, {respond(0xF3, {0})}, true, {}},
        {"area write verify", writeArea, {respond(0xF3, {0x40, 0, 1, 2, 3, 0xAA, 0x55})}, false,
         {"Target reports error code: 64", "Verify operation failed!", "First err at adress: 0x00010203 data read: 0xAA data written: 0x55"}},
        {"area write refused", writeArea, {respond(0xF1)}, false, {"Config write failed! Not properly logged on to target"}},
        {"area write silent", writeArea, {}, false, {noReply}},
        {"info request ok", infoRequest, {respond(0xF3, {0, 1, 2, 3, 4, 5})}, true, {"Info request data[3]: 4", "Info request data[4]: 5"}},
        {"info request error", infoRequest, {respond(0xF3, {9})}, false, {"Info request failed. Error code: 9"}},
        {"info request refused", infoRequest, {respond(0xF1)}, false, {"Config info read failed! Not properly logged on to target"}},
        {"info request silent", infoRequest, {}, false, {noReply, "Config info read failed! See transcript for details"}},
        {"FF limit status", ffLimit, {respond(0xF3, {2})}, false, {"calcFFLimitTarget failed. I2C error: Missing Acknowledge", "Target reports error code: 2"}},
        {"FF limit short", ffLimit, {respond(0xF3, {0, 0, 1})}, false, {"Reply too short: 9 bytes, 11 expected", "calcFFLimitTarget! See transcript for details"}},
        {"FF limit refused", ffLimit, {respond(0xF1)}, false, {"calcFFLimitTarget failed! Not properly logged on to target"}},
        {"FF limit silent", ffLimit, {}, false, {noReply, "calcFFLimitTarget! See transcript for details"}},
    };
    // Each case starts with an empty memo and its own script.
    for (const Case& c : cases) {
        memo.lines.clear();
        target.script.assign(c.script.begin(), c.script.end());
        EXPECT_EQ(c.call(commands), c.ok) << c.name;
        // Cases with no listed lines, the area writes that succeed, skip the line comparison.
        if (!c.lastLines.empty()) {
            EXPECT_EQ(lastLines(c.lastLines.size()), c.lastLines) << c.name;
        }
        // Apart from the listed lines, a failing command must log some line with "failed", "See
        // transcript" or "not responding", and a succeeding one must log none.
        const bool failureLine = std::any_of(memo.lines.begin(), memo.lines.end(), [](const std::string& l) {
            return l.find("failed") != std::string::npos || l.find("See transcript") != std::string::npos ||
                   l.find("not responding") != std::string::npos;
        });
        EXPECT_EQ(failureLine, !c.ok) << c.name;
    }
}

TEST_F(LinkTest, CommandsReturnTheirData) {
    // Type4Mode makes ChecksumRequest report the last data sector; the next test shows it
    // unreported without it.
    link.Type4Mode = true;
    Bytes info(80);
    for (std::size_t i = 0; i < info.size(); ++i) info[i] = static_cast<std::uint8_t>(i);
    Bytes flash(256);
    flash[255] = 0x99;
    // One answer per command below, in call order.
    target.script = {respond(0xF3, {0xAB, 0x12, 0x28, 0x01}), respond(0xF3, info), respond(0xF3, flash),
                     respond(0xF3, {0, 0, 0, 1, 0x2C}), respond(0xF3, {0, 0, 0x03, 0, 0, 0, 0})};

    ChecksumInfo checksum;
    ASSERT_TRUE(commands.ChecksumRequest(checksum));
    // AB 12 read little-endian gives 0x12AB; 28 01 gives 0x0128 = 296.
    EXPECT_EQ(checksum.checksum, 0x12AB);
    EXPECT_EQ(checksum.lastDataSector, 296u);
    EXPECT_EQ(memo.lines.back(), "Last data sector reported by target: 296");

    TargetInfoBlocks blocks;
    ASSERT_TRUE(commands.InfoRequestType2(blocks));
    // The info bytes hold 0 to 79, so flashBios ends at index 39 and application starts with byte
    // 40.
    EXPECT_EQ(blocks.flashBios[39], 39);
    EXPECT_EQ(blocks.application[0], 40);

    Bytes read;
    // Though 100 were asked for, the whole 256-byte reply comes back, as its last byte 0x99 shows.
    ASSERT_TRUE(commands.FlashRead(0, 100, read));
    EXPECT_EQ(read, flash);

    std::uint32_t limit = 0;
    // The reply 00 00 00 01 2C is status 0 followed by 0x0000012C = 300.
    ASSERT_TRUE(commands.calcFFLimitTarget(1, 0x100, 0x200, limit));
    EXPECT_EQ(limit, 300u);
    EXPECT_TRUE(wrote("Calculating FF limit for target at remote address: 768, number of bytes to check: 512"));

    // Starting at 9 shows the command overwrites it; the flags byte 3 yields boot flag 1.
    std::uint8_t bootFlag = 9;
    ASSERT_TRUE(commands.FlashInfoType4(bootFlag));
    EXPECT_EQ(bootFlag, 1);
}

TEST_F(LinkTest, ChecksumLeavesTheLastDataSectorUnreportedOutsideType4) {
    target.script = {respond(0xF3, {0xAB, 0x12, 0x28, 0x01})};
    ChecksumInfo checksum;
    ASSERT_TRUE(commands.ChecksumRequest(checksum));
    EXPECT_EQ(checksum.lastDataSector, kNoLastDataSector);
}

TEST_F(LinkTest, LogonSendsTwelveBytesAndListsThemAtExpertLevel2) {
    // Fourteen characters, of which only the first twelve are sent.
    options.LogonPassword = "ABCDEFGHIJKLMN";
    options.ExpertLevel = 2;
    target.script = {respond(0xFE)};
    // Read before the call because this is the seed Logon sends with, as frames[0].seed confirms.
    const std::uint8_t seed = link.SeedCounter;
    ASSERT_TRUE(commands.Logon());
    const Bytes sent = target.frames[0].payload;
    EXPECT_EQ(sent, spaces("ABCDEFGHIJKL"));
    EXPECT_EQ(target.frames[0].seed, seed);

    // At level 2 a seed line comes first, then one line per sent byte giving it in decimal, in hex
    // and XORed with a key. NextKeyByte(4, key) advances the key before each byte, making 13 lines
    // in all.
    std::vector<std::string> listing{"Seed = 0x" + hexDigits(seed, 2)};
    std::uint8_t key = seed;
    for (std::uint8_t b : sent) {
        key = NextKeyByte(4, key);
        listing.push_back(std::to_string(b) + " = 0x" + hexDigits(b, 2) + " Encoded = 0x" + hexDigits(b ^ key, 2));
    }
    const auto first = std::find(memo.lines.begin(), memo.lines.end(), listing[0]);
    ASSERT_NE(first, memo.lines.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 13), listing);

    memo.lines.clear();
    // At level 1 no seed listing appears.
    options.ExpertLevel = 1;
    target.script = {respond(0xFE)};
    ASSERT_TRUE(commands.Logon());
    EXPECT_FALSE(std::any_of(memo.lines.begin(), memo.lines.end(),
                             [](const std::string& l) { return l.rfind("Seed = ", 0) == 0; }));
}

TEST_F(LinkTest, ProtocolOneLogonReplyChoosesQuickEncryption) {
    struct Case {
        bool encryption;
        std::uint8_t reserved;
        bool quick;
    };
    // Quick mode results when encryption is on and reserved is 2, or off and reserved is 1; the
    // other pairs give regular mode.
    const Case cases[] = {{true, 2, true}, {true, 1, false}, {false, 1, true}, {false, 2, false}};
    link.ProtocolVersion = 1;
    for (const Case& c : cases) {
        options.EncryptionEnabled = c.encryption;
        // Reset so each case's result comes from its own logon alone.
        link.QuickEncryption = false;
        TargetFrame ack{0xFE};
        ack.protocol = 1;
        ack.reserved = c.reserved;
        target.script = {Answer(ack.wire())};
        ASSERT_TRUE(commands.Logon());
        EXPECT_EQ(link.QuickEncryption, c.quick);
        EXPECT_EQ(memo.lines.back(), c.quick ? "Using quick encryption mode" : "Using regular encryption mode");
    }
}

TEST_F(LinkTest, SpeedCommandsAgreeOnSpeedAndCipherThenSwitchTheLine) {
    struct Case {
        bool lowSpeed, encryption, quick;
        Bytes head;  // bytes 0-1 of the parameter command
        bool switched;
    };
    // Byte 0 is 10, or 1 with low speed only. Byte 1 is 1 for regular encryption, 5 for quick and
    // 0 with encryption off. Only the non-low-speed cases switch the port to 115200.
    const Case cases[] = {
        {false, true, false, {10, 1}, true},
        {false, true, true, {10, 5}, true},
        {false, false, true, {10, 0}, true},
        {true, true, false, {1, 1}, false},
    };
    for (const Case& c : cases) {
        options.LowSpeedOnly = c.lowSpeed;
        options.EncryptionEnabled = c.encryption;
        link.QuickEncryption = c.quick;
        // Reset to 9600 so each case's switch is seen on its own.
        port.SetBaudRate(TBaudRate::br9600);
        target.frames.clear();
        target.script = {respond(0xFE)};
        const TimePoint start = clock.now();
        ASSERT_TRUE(commands.SetParameters());
        EXPECT_EQ(target.frames[0].payload, (Bytes{c.head[0], c.head[1], 0x43, 0x0B, 0x0D}));
        EXPECT_EQ(port.BaudRate(), c.switched ? TBaudRate::br115200 : TBaudRate::br9600);
        EXPECT_GE(clock.now() - start, 20ms + 90ms);  // the reply, then about 100 ms
    }

    // With low speed only the carrier speed command is not sent at all.
    target.frames.clear();
    // LowSpeedOnly is still true from the last case.
    EXPECT_TRUE(commands.ChangeCarrierSpeed());
    EXPECT_TRUE(target.frames.empty());
    options.LowSpeedOnly = false;
    target.script = {respond(0xF3, {0})};
    // With it off, the command is sent, gets status 0 and switches the port.
    EXPECT_TRUE(commands.ChangeCarrierSpeed());
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
}

TEST_F(LinkTest, EmptyConfigTransfersSendNothingAndOversizedOnesAreRefused) {
    // Empty transfers succeed, and the final check shows they send no frame.
    EXPECT_TRUE(commands.ConfigReadDevice(0, {}, false));
    EXPECT_TRUE(commands.ConfigWriteDevice(0, {}, true));
    EXPECT_TRUE(commands.ConfigReadArea(1, 0, {}));
    std::vector<std::uint8_t> big(256);
    // Area reads allow at most 255 bytes and area writes 128; beyond that the command fails before
    // sending anything.
    EXPECT_FALSE(commands.ConfigReadArea(1, 0, big));
    EXPECT_EQ(memo.lines.back(), "Config read of 256 bytes refused: at most 255 per command");
    EXPECT_FALSE(commands.ConfigWriteArea(1, 0, std::span(big).first(129), 4, 0));
    EXPECT_EQ(memo.lines.back(), "Config write of 129 bytes refused: at most 128 per command");
    EXPECT_TRUE(target.frames.empty());
}

TEST_F(LinkTest, ConfigWriteAreaNamesItsControlFlags) {
    target.fallback = respond(0xFE);
    const std::pair<std::uint8_t, const char*> cases[] = {
        {configControl::Unprotect, "Disabling config memory write protection"},
        {configControl::Protect, "Enabling config memory write protection"},
        {configControl::Erase | configControl::FirstErase, "Erasing at adress: 4096"},
    };
    for (const auto& [control, line] : cases) {
        // With no data the payload is 8 bytes: area 2, address 4096 as 00 00 10 00, length 0,
        // flags 0, then the control byte, which also selects the logged line.
        ASSERT_TRUE(commands.ConfigWriteArea(2, 4096, {}, 0, control));
        EXPECT_TRUE(wrote(line)) << line;
        EXPECT_EQ(target.frames.back().payload, (Bytes{2, 0, 0, 0x10, 0, 0, 0, control}));
    }
    options.ConfigWriteByteVerify = true;
    options.AllowManufacturingWrites = true;
    // With both options set, configWriteMode gives 0x07.
    EXPECT_EQ(commands.configWriteMode(), 0x07);
}
