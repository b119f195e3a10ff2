// The simulated unit as a VX unit: memories of the model's sizes, and EEPROM writes
// that keep the serial number record unless they carry the manufacturing bit.

#include <gtest/gtest.h>

#include <algorithm>

#include "link/payload.h"
#include "sim/vx_unit.h"
#include "tests/sim/test_host.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace tarrock::sim::test;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The application of a VX unit of `model`, logged on at level 7.
class VxApplication : public ::testing::TestWithParam<std::uint8_t> {
protected:
    // Powers the unit on, waits for the loader and then the ApplicationStart announcement, then
    // logs on with the "pw" password from options followed by 7 and 60; a one-byte payload of 0
    // means the logon was accepted.
    VxApplication() : host(options(GetParam())) {
        host.powerOnAndAwaitLoader();
        EXPECT_EQ(host.awaitAnnouncement()->type(), reply::ApplicationStart);
        Bytes auth = passwordBytes("pw");
        auth.insert(auth.end(), {7, 60});
        EXPECT_EQ(host.transact(command::AuthLogon, auth).payload, Bytes{0});
    }
    static UnitOptions options(std::uint8_t model) {
        UnitOptions o;
        o.password = "pw";
        o.applicationStartDelay = 100ms;
        // A 0x5A fill marks every byte that no write has reached.
        o.eeprom = Bytes(256, 0x5A);
        EXPECT_TRUE(applyVxModel(o, model));
        return o;
    }
    // Area-addressed write to the EEPROM; the status (0 for FE).
    std::uint8_t writeEeprom(std::uint32_t address, const Bytes& data, std::uint8_t mode) {
        // Request layout: 1, the 4-byte big-endian address, a one-byte length (so at most 255 data
        // bytes), the mode, 0, then the data.
        Bytes request = {1};
        payload::putBE(request, address, 4);
        request.push_back(static_cast<std::uint8_t>(data.size()));
        request.insert(request.end(), {mode, 0});
        request.insert(request.end(), data.begin(), data.end());
        const Frame reply = host.transact(command::ConfigWriteArea, request);
        // An Ack reply maps to status 0; any other reply carries its status in the first payload
        // byte.
        return reply.type() == reply::Ack ? 0 : reply.payload.at(0);
    }
    TestHost host;
};

constexpr std::uint8_t kWriteVerify = configMode::Write | configMode::ByteVerify;

}  // namespace

TEST_P(VxApplication, ReportsTheMemoriesOfItsModel) {
    const bool vx3 = GetParam() == 3;
    // Each expected reply is a two-byte prefix followed by the model's memory size in 4 bytes,
    // big-endian.
    Bytes eeprom = {0, 2};
    payload::putBE(eeprom, vx3 ? kVx3EepromSize : kVx2EepromSize, 4);
    Bytes dataFlash = {0, 65};
    payload::putBE(dataFlash, vx3 ? kVx3DataFlashSize : kVx2DataFlashSize, 4);
    EXPECT_EQ(host.transact(command::InfoRequest, {10}).payload, eeprom);
    EXPECT_EQ(host.transact(command::InfoRequest, {11}).payload, dataFlash);
}

TEST_P(VxApplication, PlainWritesKeepTheManufacturingBytes) {
    // This fills 128..255 with 0x11, but 241..255 still read 0x5A afterwards, so a plain write
    // drops those bytes and still reports status 0. The 0x22 write at 248 is dropped the same way,
    // and bytes past the 256-byte image read 0xFF.
    ASSERT_EQ(writeEeprom(128, Bytes(128, 0x11), kWriteVerify), 0);
    ASSERT_EQ(writeEeprom(248, Bytes(4, 0x22), configMode::Write), 0);
    const auto eeprom = host.unit.eeprom().bytes();
    EXPECT_EQ(eeprom[240], 0x11);
    EXPECT_TRUE(std::all_of(eeprom.begin() + 241, eeprom.begin() + 256, [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(eeprom[256], 0xFF);

    // With the Manufacturing bit set, all of 248..255 take the new value.
    ASSERT_EQ(writeEeprom(248, Bytes(8, 0x33), kWriteVerify | configMode::Manufacturing), 0);
    EXPECT_EQ(host.unit.eeprom().bytes()[255], 0x33);
}

INSTANTIATE_TEST_SUITE_P(Models, VxApplication, ::testing::Values(2, 3),
                         [](const auto& info) { return "VX" + std::to_string(info.param); });
