// The loader's flash commands, driven through the host's serial port.

#include <gtest/gtest.h>

#include "files/firmware_image.h"
#include "link/payload.h"
#include "sim/flash_memory.h"
#include "tests/sim/test_host.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace tarrock::sim::test;

namespace {

// The first reply byte for a successful flash command.
constexpr std::uint8_t kStatusOk = 0;

// A protocol 4 unit (hardware type 258: 4 sectors per block, 512 sectors),
// logged on at 115200 Bd.
class Type4Loader : public ::testing::Test {
protected:
    Type4Loader() : host(options()) {
        host.powerOnAndAwaitLoader();
        host.logOnAndSetParameters("pw");
    }
    // Only the protocol and password are set; the hardware type stays at the UnitOptions default.
    static UnitOptions options() {
        UnitOptions o;
        o.protocolVersion = 4;
        o.password = "pw";
        return o;
    }

    // Command 32 for one sector: flags, block, address, the data (words = ceil(n / 4),
    // or 64 with byte verify).
    Frame writeSector(std::uint8_t flags, std::uint32_t sector, const std::vector<std::uint8_t>& data) {
        // Layout: flags, block (sector / 4) as 2 bytes little-endian, byte address (sector * 256)
        // as 3 bytes little-endian, word count, data. Sector 20 gives block 05 00 and address 00
        // 14 00.
        std::vector<std::uint8_t> payload = {flags};
        payload::putLE(payload, sector / 4, 2);
        payload::putLE(payload, sector * 256, 3);
        // With byte verify the count is always 64 words, a full sector. Otherwise it is the data
        // rounded up to words, so 5 bytes give 2.
        payload.push_back(static_cast<std::uint8_t>(flags & flashFlag::ByteVerify ? 64 : (data.size() + 3) / 4));
        payload.insert(payload.end(), data.begin(), data.end());
        return host.transact(command::FlashWriteType4, payload);
    }

    // A snapshot copy, so later writes to the unit do not change what the test compares against.
    std::vector<std::uint8_t> flashCopy() const {
        return std::vector<std::uint8_t>(host.unit.flash().bytes().begin(), host.unit.flash().bytes().end());
    }

    TestHost host;
};

// Byte i is start + 7 * i, wrapping at 256.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 7);
    return bytes;
}

}  // namespace

TEST_F(Type4Loader, WrittenSectorsShowInTheChecksumAndLastDataSector) {
    std::vector<std::uint8_t> expected = flashCopy();
    // Sectors 16-23: two erase blocks, FF-trimmed data in the last sector.
    for (std::uint32_t sector = 16; sector < 24; ++sector) {
        std::uint8_t flags = flashFlag::Write | flashFlag::ByteVerify;
        // Each erase block is erased at its first sector and checked with BlockVerify at its last.
        // The flash is unprotected before the first write and protected after the last.
        if (sector % 4 == 0) flags |= flashFlag::Erase;
        if (sector % 4 == 3) flags |= flashFlag::BlockVerify;
        if (sector == 16) flags |= flashFlag::Unprotect;
        if (sector == 23) flags |= flashFlag::Protect;
        const std::vector<std::uint8_t> data = pattern(sector == 23 ? 5 : 256, static_cast<std::uint8_t>(sector));
        // The whole sector reads 0xFF after its block erase, and only the data bytes replace that,
        // so sector 23 keeps 251 bytes of 0xFF.
        std::fill_n(expected.begin() + sector * 256, 256, 0xFF);
        std::copy(data.begin(), data.end(), expected.begin() + sector * 256);
        const Frame reply = writeSector(flags, sector, data);
        ASSERT_EQ(reply.payload.at(0), kStatusOk) << "sector " << sector;
    }
    EXPECT_EQ(flashCopy(), expected);
    EXPECT_TRUE(host.unit.flash().writeProtected());

    const Frame checksum = host.transact(command::ChecksumRequest);
    ASSERT_EQ(checksum.payload.size(), 4u);
    // The checksum covers all 512 * 256 bytes of flash. The second value is the last sector
    // holding non-FF data, 23.
    EXPECT_EQ(payload::getLE(checksum.payload, 0, 2), csum16(expected, 512 * 256));
    EXPECT_EQ(payload::getLE(checksum.payload, 2, 2), 23u);
}

TEST_F(Type4Loader, WriteWithoutEraseClearsBitsOnlyAndVerifyShowsTheFirstDifference) {
    ASSERT_EQ(writeSector(flashFlag::Unprotect | flashFlag::Erase | flashFlag::Write, 20, {0x0F, 0x0F}).payload[0],
              kStatusOk);
    // Byte 1 already holds 0x0F from the first write, and writing 0xF0 over it leaves 0x00.
    const Frame reply = writeSector(flashFlag::Write | flashFlag::ByteVerify, 20, {0x0F, 0xF0});
    const std::vector<std::uint8_t> expected = {flash_status::verifyFailed, 0, 0x01, 0x14, 0x00, 0x00, 0xF0};
    EXPECT_EQ(reply.payload, expected);  // address 20 * 256 + 1 little-endian, read 0x00, written 0xF0
    EXPECT_EQ(host.unit.flash().bytes()[20 * 256 + 1], 0x00);

    // Block verify sees the same difference against what was meant to be written.
    const Frame block = writeSector(flashFlag::BlockVerify, 23, {});
    // Sector 23 lies in the same 4-sector block as sector 20, so the block check finds the byte at
    // 20 * 256 + 1.
    EXPECT_EQ(block.payload.at(0), flash_status::verifyFailed);
}

TEST_F(Type4Loader, RefusesWritesItCannotDo) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> payload;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"loader sector", {0x24, 0, 0, 0x00, 0x00, 0x00, 1, 1, 2, 3, 4}, flash_status::outOfRange},
        {"beyond the flash", {0x24, 0, 8, 0x00, 0x00, 0x08, 1, 1, 2, 3, 4}, flash_status::outOfRange},
        {"write protected", {0x04, 4, 0, 0x00, 0x10, 0x00, 1, 1, 2, 3, 4}, flash_status::writeProtected},
        {"more data than words", {0x24, 4, 0, 0x00, 0x10, 0x00, 1, 1, 2, 3, 4, 5}, flash_status::badRequest},
        {"more than 64 words", {0x24, 4, 0, 0x00, 0x10, 0x00, 65}, flash_status::badRequest},
        {"short payload", {0x24, 4, 0, 0x00, 0x10, 0x00}, flash_status::badRequest},
    };
    for (const Case& c : cases) {
        // Protection is set again before each case, so every case starts from the same state and
        // the write-protected case depends on it.
        host.unit.flash().setWriteProtected(true);
        EXPECT_EQ(host.transact(command::FlashWriteType4, c.payload).payload.at(0), c.status) << c.what;
    }
}

TEST_F(Type4Loader, BootSwapMakesTheWrittenShadowTheLoader) {
    // 4096 bytes fill the 16 sectors 16 to 31, i.e. four erase blocks.
    const std::vector<std::uint8_t> newLoader = pattern(4096, 3);
    for (std::uint32_t sector = 16; sector < 32; ++sector) {
        std::uint8_t flags = flashFlag::Write | (sector % 4 == 0 ? flashFlag::Erase : 0);
        if (sector == 16) flags |= flashFlag::Unprotect;
        const std::vector<std::uint8_t> data(newLoader.begin() + (sector - 16) * 256,
                                             newLoader.begin() + (sector - 15) * 256);
        ASSERT_EQ(writeSector(flags, sector, data).payload[0], kStatusOk);
    }
    // Bit 0 of info byte 2 is 0 before the swap and 1 after it.
    EXPECT_EQ(host.transact(command::FlashInfoType4).payload.at(2) & 1, 0);
    EXPECT_EQ(host.transact(command::BootSwapType4).payload, (std::vector<std::uint8_t>{0, 0}));
    // After the swap, the first 4096 bytes of flash are the image written to sectors 16 to 31.
    EXPECT_TRUE(std::equal(newLoader.begin(), newLoader.end(), host.unit.flash().bytes().begin()));
    EXPECT_EQ(host.transact(command::FlashInfoType4).payload.at(2) & 1, 1);
}

TEST_F(Type4Loader, AnswersOnlyTheType4VariantsAndTheReadOfAnyAddress) {
    for (std::uint8_t legacy : {command::FlashWrite, command::FlashInfo, command::BootSwap})
        EXPECT_EQ(host.transact(legacy).type(), reply::LogonRefused) << int{legacy};
    const Frame info = host.transact(command::FlashInfoType4);
    EXPECT_EQ(info.payload, (std::vector<std::uint8_t>{0, 0, 0, 16, 0, 0xFF, 0x01}));  // FSW 16 to 511

    // Address D8 00 00 little-endian is 0xD8. The read starts there even though that is not a
    // sector boundary.
    const Frame read = host.transact(command::FlashRead, {0xD8, 0x00, 0x00, 100});
    ASSERT_EQ(read.payload.size(), 256u);  // 100 words cut to 64
    EXPECT_TRUE(std::equal(read.payload.begin(), read.payload.end(), host.unit.flash().bytes().begin() + 0xD8));
}

TEST(LegacyLoader, Protocol1ServesItsInfoBlocksThroughFlashReadsOnly) {
    UnitOptions options;
    options.protocolVersion = 1;
    options.hardwareType = 1;
    options.password = "pw";
    TestHost host(options);
    host.powerOnAndAwaitLoader();
    ASSERT_EQ(host.transact(command::Logon, passwordBytes("pw")).type(), reply::Ack);

    EXPECT_EQ(host.transact(command::InfoRequestType2).type(), reply::LogonRefused);
    // Address 90 01 00 little-endian is 0x190 = 400. The reply begins with the same marker as the
    // application block at 4096.
    const Frame bios = host.transact(command::FlashRead, {0x90, 0x01, 0x00, 10});  // address 400
    const std::vector<std::uint8_t> marker = {0x67, 0x11, 0x13};
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), bios.payload.begin()));
    // Bytes 14 and 15 hold the hardware type, little-endian.
    EXPECT_EQ(bios.payload[14] | bios.payload[15] << 8, 1);  // hardware type
    const Frame application = host.transact(command::FlashRead, {0x00, 0x10, 0x00, 10});  // address 4096
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), application.payload.begin()));

    const Frame checksum = host.transact(command::ChecksumRequest);
    EXPECT_EQ(checksum.payload.size(), 2u);  // no last data sector before Type 4
    const std::span<const std::uint8_t> flash = host.unit.flash().bytes();
    // The protocol 1 checksum covers the first 0xF000 bytes and matches the checksum stored in the
    // flash contents.
    EXPECT_EQ(payload::getLE(checksum.payload, 0, 2), csum16(flash, 0xF000));
    EXPECT_EQ(payload::getLE(checksum.payload, 0, 2), info::storedChecksum(flash));  // generated consistent

    const Frame flashInfo = host.transact(command::FlashInfo);
    ASSERT_EQ(flashInfo.payload.size(), 10u);
    EXPECT_EQ(flashInfo.payload[0], 0);
    EXPECT_EQ(flashInfo.payload[3], 0);  // boot flag
}
