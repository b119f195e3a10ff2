#include "sim/flash_memory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarrock::sim;

namespace {

constexpr std::uint16_t kHardwareType = 0x0102;  // 4 sectors per erase block
constexpr std::uint32_t kBlock = 5;              // sectors 20-23
constexpr std::uint32_t kInBlock = 20 * 256 + 1;

FlashMemory blankFlash(const FlashContent& content = {}) { return FlashMemory(content, kHardwareType, false, false); }

}  // namespace

TEST(FlashMemory, UnitsShareTheirStartingContentButNotWhatTheyWrite) {
    const FlashContent image = std::vector<std::uint8_t>(FlashMemory::kSize, 0xFF);
    FlashMemory written = blankFlash(image);
    const FlashMemory untouched = blankFlash(image);
    ASSERT_EQ(written.program(kInBlock, std::vector<std::uint8_t>{0x12}), flash_status::ok);
    EXPECT_EQ(written.bytes()[kInBlock], 0x12);
    EXPECT_EQ(untouched.bytes()[kInBlock], 0xFF);
    EXPECT_EQ(image.bytes()[kInBlock], 0xFF);
}

// NOR flash keeps its 0 bits: a byte written over one that was not erased differs
// from what was meant until the block is erased, or until a write asks for no more
// than the flash holds.
TEST(FlashMemory, BlockVerifyReportsWhatDidNotTakeUntilErasedOrWrittenToMatch) {
    FlashMemory flash = blankFlash();
    flash.program(kInBlock, std::vector<std::uint8_t>{0x0F});
    flash.program(kInBlock, std::vector<std::uint8_t>{0xF0});
    const auto difference = flash.verifyBlock(kBlock);
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->address, kInBlock);
    EXPECT_EQ(difference->read, 0x00);
    EXPECT_EQ(difference->written, 0xF0);
    EXPECT_FALSE(flash.verifyBlock(kBlock - 1).has_value());
    EXPECT_FALSE(flash.verifyBlock(kBlock + 1).has_value());

    flash.program(kInBlock, std::vector<std::uint8_t>{0x00});
    EXPECT_FALSE(flash.verifyBlock(kBlock).has_value());

    flash.program(kInBlock, std::vector<std::uint8_t>{0xAA});
    ASSERT_TRUE(flash.verifyBlock(kBlock).has_value());
    ASSERT_EQ(flash.erase(kBlock), flash_status::ok);
    EXPECT_FALSE(flash.verifyBlock(kBlock).has_value());
    EXPECT_EQ(flash.bytes()[kInBlock], 0xFF);
}
