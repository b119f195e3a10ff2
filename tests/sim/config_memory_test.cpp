// The config memory commands of the loader (device-addressed EEPROM) and of the
// application (area-addressed EEPROM and Data Flash).

#include <gtest/gtest.h>

#include "link/payload.h"
#include "sim/config_memory.h"
#include "tests/sim/test_host.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace tarrock::sim::test;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Layout: byte 0 (0 here, the verify flag in deviceWrite), a 1, the device, the length as 2 bytes
// big-endian, a 0, then the address as 2 bytes big-endian.
Bytes deviceRead(std::uint8_t device, std::uint16_t address, std::uint16_t length) {
    Bytes payload = {0, 1, device};
    payload::putBE(payload, length, 2);
    payload.push_back(0);
    payload::putBE(payload, address, 2);
    return payload;
}

// Builds the read layout for data.size() bytes, then overwrites byte 0 with the verify flag and
// appends the data.
Bytes deviceWrite(std::uint8_t device, std::uint16_t address, const Bytes& data, bool verify = true) {
    Bytes payload = deviceRead(device, address, static_cast<std::uint16_t>(data.size()));
    payload[0] = verify;
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

// Layout: area, 4-byte big-endian address, 1-byte count.
Bytes areaRead(std::uint8_t area, std::uint32_t address, std::uint8_t count) {
    Bytes payload = {area};
    payload::putBE(payload, address, 4);
    payload.push_back(count);
    return payload;
}

// The count byte comes from data.size() cast to 8 bits, so a single call covers at most 255 bytes.
// Mode and control follow the count, then the data.
Bytes areaWrite(std::uint8_t area, std::uint32_t address, const Bytes& data, std::uint8_t mode, std::uint8_t control) {
    Bytes payload = areaRead(area, address, static_cast<std::uint8_t>(data.size()));
    payload.push_back(mode);
    payload.push_back(control);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

// Sends the end address (start + count) and then the count, both 4 bytes big-endian.
Bytes ffLimit(std::uint8_t area, std::uint32_t start, std::uint32_t count) {
    Bytes payload = {area};
    payload::putBE(payload, start + count, 4);
    payload::putBE(payload, count, 4);
    return payload;
}

Bytes bytes(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// A protocol 2 loader of hardware type 2 (1024-byte EEPROM), logged on.
class DeviceEeprom : public ::testing::Test {
protected:
    // The loader must be running before the logon; the logon also sets the parameters (here 1).
    DeviceEeprom() : host(options()) {
        host.powerOnAndAwaitLoader();
        host.logOnAndSetParameters("pw", 1);
    }
    static UnitOptions options() {
        UnitOptions o;
        o.protocolVersion = 2;
        o.hardwareType = 2;
        o.password = "pw";
        return o;
    }
    TestHost host;
};

// The application of a protocol 4 unit, logged on at level 7.
class Application : public ::testing::Test {
protected:
    // Waits for the application's start announcement before logging on. The logon payload is the
    // password bytes followed by 7 and 60, and a reply payload of {0} means success.
    Application() : host(options()) {
        host.powerOnAndAwaitLoader();
        EXPECT_EQ(host.awaitAnnouncement()->type(), reply::ApplicationStart);
        Bytes auth = passwordBytes("pw");
        auth.insert(auth.end(), {7, 60});
        EXPECT_EQ(host.transact(command::AuthLogon, auth).payload, Bytes{0});
    }
    static UnitOptions options() {
        UnitOptions o;
        o.password = "pw";
        o.applicationStartDelay = 100ms;
        o.eepromSize = 4096;
        o.eepromChipType = 2;
        o.dataFlashSize = 4 * 65536;
        o.dataFlashChipType = 65;
        return o;
    }
    // Returns 0 for an Ack and otherwise the status in the first payload byte. at(0) throws if a
    // non-Ack reply has no payload.
    std::uint8_t write(std::uint8_t area, std::uint32_t address, const Bytes& data, std::uint8_t mode,
                       std::uint8_t control) {
        const Frame reply = host.transact(command::ConfigWriteArea, areaWrite(area, address, data, mode, control));
        return reply.type() == reply::Ack ? 0 : reply.payload.at(0);
    }
    TestHost host;
};

constexpr std::uint8_t kWriteVerify = configMode::Write | configMode::ByteVerify;

}  // namespace

TEST_F(DeviceEeprom, BlockSelectAddressesTheChipLikeARealOne) {
    // Device 0x52 at address 0x2E0 lands at EEPROM offset 0x2E0, so 32 bytes fill 0x2E0 to 0x2FF.
    ASSERT_EQ(host.transact(command::ConfigWriteDevice, deviceWrite(0x52, 0x2E0, bytes(32, 0xA5))).payload, Bytes{0});
    EXPECT_EQ(host.unit.eeprom().bytes()[0x2E0], 0xA5);
    EXPECT_EQ(host.unit.eeprom().bytes()[0x2FF], 0xA5);

    struct Case {
        const char* what;
        std::uint8_t device;
        Bytes expected;
    };
    // Each successful read reply is a status byte followed by the 32 data bytes. Block 0 is still
    // all 0xFF because nothing was written there.
    Bytes selected(33, 0xA5), blockZero(33, 0xFF);
    selected[0] = blockZero[0] = 0;  // status
    const Case cases[] = {
        {"block select", 0x52, selected},
        {"no block select reads block 0", 0x50, blockZero},
        {"no such block", 0x54, {config_status::missingAcknowledge}},
        {"another device", 0x60, {config_status::missingAcknowledge}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.transact(command::ConfigReadDevice, deviceRead(c.device, 0x2E0, 32)).payload, c.expected)
            << c.what;
    // The range 0x3F0 + 32 = 0x410 runs past the 1024-byte (0x400) chip.
    EXPECT_EQ(host.transact(command::ConfigReadDevice, deviceRead(0x53, 0x3F0, 32)).payload.at(0),
              config_status::parameterError);  // beyond the chip
}

TEST_F(Application, ReportsItsMemoriesAndTheirFFLimits) {
    // Reply: status, chip type 2, then the size as 4 bytes big-endian (0x00001000 = 4096). Info 11
    // gives chip type 65 and 0x00040000 = 4 * 65536.
    EXPECT_EQ(host.transact(command::InfoRequest, {10}).payload, (Bytes{0, 2, 0, 0, 0x10, 0x00}));
    EXPECT_EQ(host.transact(command::InfoRequest, {11}).payload, (Bytes{0, 65, 0, 4, 0, 0}));
    EXPECT_EQ(host.transact(command::InfoRequest, {12}).payload, Bytes{config_status::parameterError});

    ASSERT_EQ(write(1, 300, {0x12}, configMode::Write, 0), 0);
    // The FF limit over the whole EEPROM is the last non-FF address, 0x12C = 300, the byte just
    // written.
    EXPECT_EQ(host.transact(command::CalcFFLimit, ffLimit(1, 0, 4096)).payload, (Bytes{0, 0, 0, 0x01, 0x2C}));
    // The second data flash 64 KB range holds nothing but 0xFF, and the reply gives its start,
    // 0x10000.
    EXPECT_EQ(host.transact(command::CalcFFLimit, ffLimit(2, 65536, 65536)).payload, (Bytes{0, 0, 1, 0, 0}));
    // The range 4000 + 200 = 4200 runs past the 4096-byte EEPROM.
    EXPECT_EQ(host.transact(command::CalcFFLimit, ffLimit(1, 4000, 200)).payload, Bytes{config_status::parameterError});
}

TEST_F(Application, EepromAreaGuardsTheManufacturingBytes) {
    // The write covers 224 to 255 and reaches into the guarded bytes, so it is refused as a whole.
    // Bytes 241 to 247 read back as 0xFF afterwards.
    EXPECT_EQ(write(1, 224, bytes(32, 0x11), kWriteVerify, 0), config_status::parameterError);
    EXPECT_EQ(write(1, 224, bytes(17, 0x11), kWriteVerify, 0), 0);  // up to byte 240
    // With the Manufacturing mode bit set, bytes 248 to 255 can be written.
    EXPECT_EQ(write(1, 248, bytes(8, 0x22), kWriteVerify | configMode::Manufacturing, 0), 0);
    Bytes expected = {0};
    expected.insert(expected.end(), 17, 0x11);
    expected.insert(expected.end(), 7, 0xFF);
    expected.insert(expected.end(), 8, 0x22);
    EXPECT_EQ(host.transact(command::ConfigReadArea, areaRead(1, 224, 32)).payload, expected);
}

TEST_F(Application, DataFlashNeedsUnprotectingAndErasingBeforeItTakesData) {
    const std::uint8_t eraseSector = configControl::Erase | configControl::FirstErase;  // 64 KB on chip 65
    EXPECT_EQ(write(2, 65536, bytes(4, 0x0F), kWriteVerify, 0), config_status::parameterError);  // protected
    // A write with no data and mode 0 still carries out the control, here lifting the protection.
    EXPECT_EQ(write(2, 65536, {}, 0, configControl::Unprotect), 0);
    // The 64 KB sector erase takes only addresses on a 64 KB boundary. An erase without FirstErase
    // needs at least a 4 KB boundary.
    EXPECT_EQ(write(2, 65536 + 4096, {}, 0, eraseSector), config_status::parameterError);  // not a sector start
    EXPECT_EQ(write(2, 65536 + 100, {}, 0, configControl::Erase), config_status::parameterError);  // nor a 4 KB one
    ASSERT_EQ(write(2, 65536, bytes(4, 0x0F), kWriteVerify, eraseSector), 0);

    // Without an erase, programming only clears bits: the verify shows the first miss.
    const Frame reply = host.transact(command::ConfigWriteArea, areaWrite(2, 65536, {0x0F, 0xF0}, kWriteVerify, 0));
    // Byte 65537 held 0x0F, and writing 0xF0 over it leaves 0x0F & 0xF0 = 0x00. The reply is the
    // status, the address as 4 bytes big-endian (0x00010001), the byte read and the byte written.
    EXPECT_EQ(reply.payload, (Bytes{config_status::verifyFailed, 0, 1, 0, 1, 0x00, 0xF0}));
    // The Protect control is applied with this write, so the next erase is refused.
    EXPECT_EQ(write(2, 65536, {0x01}, kWriteVerify, configControl::Protect), 0);
    EXPECT_EQ(write(2, 0, {}, 0, eraseSector), config_status::parameterError);  // protected again
}

TEST(ConfigMemory, SecondEraseSizeErasesItsOwnSectors) {
    // A chip of 65536 bytes, type 63, starting as all 0x00, so any erased byte shows up as 0xFF.
    ConfigMemory chip63(65536, 63, Bytes(65536, 0x00));
    chip63.setWriteProtected(false);
    EXPECT_EQ(chip63.erase(4096, false), config_status::ok);
    EXPECT_EQ(chip63.erase(4096, true), config_status::parameterError);  // it has no sector erase size
    // The range starting at 4096 is all 0xFF after the erase, so lastNonFF returns that start. The
    // zero bytes at 4095 and 8192 show the erase covered exactly 4096 to 8191.
    EXPECT_EQ(chip63.lastNonFF(4096, 8192), 4096u);
    EXPECT_EQ(chip63.bytes()[4095], 0x00);
    EXPECT_EQ(chip63.bytes()[8192], 0x00);
}
