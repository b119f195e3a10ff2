/*
 * Answers the loader's flash commands on top of a FlashMemory that carries all state between them:
 * content, write protection and boot flag. handle() first drops variants that belong to the other
 * protocol generation, then routes each command to a builder for its reply payload. A write runs
 * its flag-selected steps in a fixed order and stops at the first step that fails.
 */
#include "sim/flash_loader.h"

#include <algorithm>

#include "files/firmware_image.h"
#include "link/payload.h"

namespace tarrock::sim {

namespace {

// The word limit for write and read, 64 words of 4 bytes: at most 256 bytes per command.
constexpr std::uint32_t kMaxWords = 64;
constexpr std::uint8_t kNoErrorInfo = 0;
constexpr std::uint8_t kSecurityFlag = 0;
constexpr std::uint8_t kDeviceVersion[3] = {1, 0, 0};  // digits, reported as "1.00"
constexpr std::uint32_t kFirstApplicationSector = 16;

// A two-byte payload: the status code, then an error info byte that is always 0.
Reply status(std::uint8_t code) { return Reply::data({code, kNoErrorInfo}); }

// The status 26 reply is followed by the difference's address in 3 bytes, low byte first, then the
// byte read and the byte written; e.g. address 0x012345 is sent as 45 23 01.
Reply verifyFailure(const FlashDifference& difference) {
    Reply reply = status(flash_status::verifyFailed);
    payload::putLE(reply.payload, difference.address, 3);
    reply.payload.push_back(difference.read);
    reply.payload.push_back(difference.written);
    return reply;
}

}  // namespace

std::optional<Reply> FlashLoader::handle(std::uint8_t command, std::span<const std::uint8_t> payload) {
    const bool type4Variant = command == command::FlashWriteType4 || command == command::FlashInfoType4 ||
                              command == command::BootSwapType4;
    const bool legacyVariant =
        command == command::FlashWrite || command == command::FlashInfo || command == command::BootSwap;
    // A variant of the other protocol generation counts as not a command of this loader, just as
    // info type 2 does below protocol 2.
    if ((type4Variant && !type4()) || (legacyVariant && type4())) return std::nullopt;
    switch (command) {
    case command::ChecksumRequest: return checksum();
    case command::InfoRequestType2:
        if (protocol_ < 2) return std::nullopt;
        return infoType2();
    case command::FlashRead: return read(payload);
    case command::FlashWrite: return write(payload, false);
    case command::FlashWriteType4: return write(payload, true);
    case command::FlashInfo: return flashInfo();
    case command::FlashInfoType4: return flashInfoType4();
    case command::BootSwap:
    case command::BootSwapType4: return bootSwap();
    default: return std::nullopt;
    }
}

Reply FlashLoader::checksum() const {
    Reply reply = Reply::data({});
    payload::putLE(reply.payload, flash_.checksum(), 2);
    // Only Type 4 loaders append the last sector that holds data.
    if (type4()) payload::putLE(reply.payload, flash_.lastDataSector(), 2);
    return reply;
}

Reply FlashLoader::infoType2() const {
    Reply reply = Reply::data({});
    // Concatenates the two 40-byte blocks into one 80-byte payload.
    for (std::span<const std::uint8_t> block : {flash_.biosInfoBlock(), flash_.applicationInfoBlock()})
        reply.payload.insert(reply.payload.end(), block.begin(), block.end());
    return reply;
}

Reply FlashLoader::write(std::span<const std::uint8_t> payload, bool type4Layout) {
    // 30: flags, block, address (3), words, data.  32: flags, block (2), address (3), words, data.
    const std::size_t blockBytes = type4Layout ? 2 : 1;
    // The header is 6 bytes for 30 and 7 for 32.
    const std::size_t headerSize = 5 + blockBytes;
    if (payload.size() < headerSize) return status(flash_status::badRequest);
    const std::uint8_t flags = payload[0];
    const std::uint32_t block = payload::getLE(payload, 1, static_cast<int>(blockBytes));
    const std::uint32_t address = payload::getLE(payload, 1 + blockBytes, 3);
    const std::uint32_t words = payload[4 + blockBytes];
    const std::span<const std::uint8_t> data = payload.subspan(headerSize);
    // The data may be shorter than the word count but never longer. For example, 2 words with 5
    // data bytes give 8 expected bytes, of which the last 3 are 0xFF.
    if (words > kMaxWords || data.size() > words * 4) return status(flash_status::badRequest);
    // The words the command covers; bytes the host left off (trailing 0xFF) are erased ones.
    std::vector<std::uint8_t> expected(words * 4, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin());

    // Unprotecting first lets an erase and write in the same command succeed. Protecting last
    // keeps it from blocking them. A failing step returns at once, so Protect is then skipped and
    // protection stays off.
    if (flags & flashFlag::Unprotect) flash_.setWriteProtected(false);
    if (flags & flashFlag::Erase)
        if (const std::uint8_t code = flash_.erase(block); code != flash_status::ok) return status(code);
    // Only the given bytes are programmed, not the padding. A byte verify still compares the
    // padding, which the flash must hold as 0xFF.
    if (flags & flashFlag::Write)
        if (const std::uint8_t code = flash_.program(address, data); code != flash_status::ok) return status(code);
    if (flags & flashFlag::ByteVerify)
        if (const auto difference = flash_.verify(address, expected)) return verifyFailure(*difference);
    // Block verify reports what programming failed to take anywhere in the block, not only in this
    // command's range.
    if (flags & flashFlag::BlockVerify)
        if (const auto difference = flash_.verifyBlock(block)) return verifyFailure(*difference);
    if (flags & flashFlag::Protect) flash_.setWriteProtected(true);
    return status(flash_status::ok);
}

Reply FlashLoader::read(std::span<const std::uint8_t> payload) const {
    // A short request gets an empty data reply without any status byte.
    if (payload.size() < 4) return Reply::data({});
    const std::uint32_t address = payload::getLE(payload, 0, 3);
    // Counts above 64 are cut rather than refused, e.g. 100 words read 256 bytes.
    const std::uint32_t words = std::min<std::uint32_t>(payload[3], kMaxWords);
    return Reply::data(flash_.read(address, words * 4));
}

Reply FlashLoader::flashInfo() const {
    // Firmware version digits from the loader's version: major, then minor as two digits.
    const std::uint32_t version = info::readOldStyleInfo(flash_.bytes()).biosVersion;
    const std::uint8_t major = static_cast<std::uint8_t>((version >> 16) % 10);
    const std::uint8_t minor = static_cast<std::uint8_t>((version >> 8) & 0xFF);
    return Reply::data({0, kNoErrorInfo, kSecurityFlag, static_cast<std::uint8_t>(flash_.bootFlag()),
                        kDeviceVersion[0], kDeviceVersion[1], kDeviceVersion[2], major,
                        static_cast<std::uint8_t>(minor / 10 % 10), static_cast<std::uint8_t>(minor % 10)});
}

Reply FlashLoader::flashInfoType4() const {
    // The boot flag shares one byte with the security flag.
    Reply reply = Reply::data({0, kNoErrorInfo, static_cast<std::uint8_t>(kSecurityFlag | flash_.bootFlag())});
    payload::putLE(reply.payload, kFirstApplicationSector, 2);
    // The range runs from sector 16, just past the loader's sectors 0-15, to the last sector of
    // the code size, e.g. 511 for 0x20000 bytes.
    payload::putLE(reply.payload, flash_.maxCodeSize() / 256 - 1, 2);
    return reply;
}

Reply FlashLoader::bootSwap() {
    // Both variants swap the same way and always report ok.
    flash_.bootSwap();
    return status(flash_status::ok);
}

}  // namespace tarrock::sim
