// writeBlock: the firmware sector loop, one flash write command per sector.

#include <algorithm>
#include <limits>
#include <string>

#include "base/display.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/payload.h"
#include "link/target_types.h"

namespace tarrock {

namespace {

// Flags that make a command worth sending for a sector with no data to write.
constexpr std::uint8_t kFlagsWithoutData = flashFlag::ByteVerify | flashFlag::BlockVerify | flashFlag::Erase |
                                           flashFlag::Protect | flashFlag::Unprotect;
// With byte verify, the word count is always 64 four-byte words, which is a whole 256-byte sector,
// whatever the trimmed length is.
constexpr std::uint8_t kByteVerifyWords = 64;
// Reply status after which the error detail lines are read with firstErrorLine.
constexpr std::uint8_t kFlashErrorWithAddress = 26;
// Reply status that, on a resent protect command after line errors, means the earlier send
// succeeded and only its reply was lost.
constexpr std::uint8_t kWriteProtected = 23;
// Times an erase block is sent again after a write that got no reply.
constexpr int kBlockRetries = 2;

// Whether sectors start..end, read from `bufferOffset` on, lie inside `code`.
bool fitsCode(std::size_t codeSize, std::uint32_t start, std::uint32_t end, std::uint32_t bufferOffset) {
    // The count is computed in 64 bits, so end - start + 1 cannot wrap. When start > end the value
    // is unused, because the first test fails. Example: with codeSize 1024 and 256-byte sectors,
    // sectors 0-3 at offset 0 fit (0 + 4·256 ≤ 1024), but end 4 does not.
    const std::uint64_t sectors = static_cast<std::uint64_t>(end) - start + 1;
    return start <= end && end < codeSize / kSectorSize &&
           bufferOffset + sectors * kSectorSize <= static_cast<std::uint64_t>(codeSize);
}

}  // namespace

// In Type 4 mode the target's own count is used; otherwise the hardware table's count, or 0 for an
// unknown type, which writeBlock rejects.
std::uint32_t TargetCommands::sectorsPerEraseBlock(const FlashTarget& target) const {
    if (link_.Type4Mode) return target.sectorsPerBlock;
    const auto hardware = findHardwareType(target.hardwareType);
    return hardware ? hardware->sectorsPerBlock : 0;
}

// Writes sectors startSector..endSector of `code`, starting at bufferOffset, to flash starting at
// `address`. It returns true only when the last sector was handled and RunFlag is still set.
// `sent` receives only sectors actually sent, not skipped ones, and is left untouched on an early
// failure.
bool TargetCommands::writeBlock(std::span<const std::uint8_t> code, const FlashTarget& target,
                                std::uint32_t startSector, std::uint32_t endSector, std::uint32_t address,
                                std::uint32_t bufferOffset, bool force, FirmwareProgress& counters,
                                std::vector<std::uint32_t>* sent) {
    transcript_.write(3, "writeBlock(): endSect: " + std::to_string(endSector));
    if (!isSupportedFlashType(target.flashType)) {
        reportUnsupportedTargetCode(transcript_, boxes_, "flash type code", target.flashType);
        return false;
    }
    if (!link_.Type4Mode && !findHardwareType(target.hardwareType)) {
        reportUnsupportedTargetCode(transcript_, boxes_, "hardware type code", target.hardwareType);
        return false;
    }
    const std::uint32_t perBlock = sectorsPerEraseBlock(target);
    // A count of 0 would make the sector / perBlock and % below divide by zero.
    if (perBlock == 0) return fail("Target reports 0 flash sectors per block. Flash write cancelled.");
    if (!fitsCode(code.size(), startSector, endSector, bufferOffset))
        return fail("Flash sectors " + std::to_string(startSector) + " to " + std::to_string(endSector) +
                    " at buffer offset " + std::to_string(bufferOffset) +
                    " lie outside the code buffer. Flash write cancelled.");

    // force turns on both verifications whatever the options say.
    const bool byteVerify = force || options_.FirmwareByteVerify;
    const bool blockVerify = force || options_.FirmwareBlockVerify;
    std::vector<std::uint32_t> sentHere;
    // A block sent again starts with write protection lifted: the lost reply may
    // have been that of the sector that restored it.
    std::uint32_t retriedBlock = std::numeric_limits<std::uint32_t>::max();
    int retries = 0;
    // In Type 4 mode the first sector sent carries Unprotect.
    bool unprotect = link_.Type4Mode;
    // The loop ends at the break after endSector, or when RunFlag is cleared by a stop request.
    for (std::uint32_t sector = startSector; link_.RunFlag; ++sector) {
        // Progress is set before each sector. The product is taken in 64 bits so written·100
        // cannot overflow, and a total of 0 gives 0.
        progress_.WriteFirmwareProgress =
            counters.total == 0 ? 0 : static_cast<int>(std::uint64_t{counters.written} * 100 / counters.total);
        std::uint8_t flags = flashFlag::Write;
        if (byteVerify) flags |= flashFlag::ByteVerify;
        // Example with perBlock 4: sector 9 is in block 2, sector 8 erases block 2, and sector 11
        // block-verifies it. A start in mid-block never erases that block.
        const std::uint32_t block = sector / perBlock;
        if (sector % perBlock == 0) {
            flags |= flashFlag::Erase;
            transcript_.write(2, "Erasing block: " + std::to_string(block));
        }
        if ((sector + 1) % perBlock == 0 && blockVerify) {
            flags |= flashFlag::BlockVerify;
            transcript_.write(2, "Block verifying block: " + std::to_string(block));
        }
        if (unprotect) {
            flags |= flashFlag::Unprotect;
            transcript_.write(2, "Disabling write protection at sector: " + std::to_string(sector));
            unprotect = false;
        }
        // Only in Type 4 mode does the last sector re-enable protection.
        if (link_.Type4Mode && sector == endSector) {
            flags |= flashFlag::Protect;
            transcript_.write(2, "Enabling write protection at sector: " + std::to_string(sector));
        }
        const std::uint32_t offset = bufferOffset + (sector - startSector) * kSectorSize;
        const SectorWrite result = sendSector(code.subspan(offset, kSectorSize), flags, block, sector,
                                              address + (sector - startSector) * kSectorSize, offset);
        // Retries happen only while the run goes on; a stopped run falls through to the failure
        // below.
        if (result == SectorWrite::unconfirmed && link_.RunFlag) {
            // Each block gets its own count, so every block may be retried up to kBlockRetries
            // times.
            if (block != retriedBlock) {
                retriedBlock = block;
                retries = 0;
            }
            if (retries < kBlockRetries) {
                ++retries;
                // The restart is the block's first sector, but never before startSector; for
                // example, startSector 5, perBlock 4 and a failure at 7 restart at 5.
                const std::uint32_t restart = std::max(startSector, block * perBlock);
                transcript_.write(2, "Flash write of sector " + std::to_string(sector) + " unconfirmed; writing block " +
                                         std::to_string(block) + " again from its erase (retry " +
                                         std::to_string(retries) + " of " + std::to_string(kBlockRetries) + ")");
                // This removes the sectors from restart up to, but not including, this one, which
                // has not been counted yet; for example, restart 4 and sector 6 subtract 2.
                counters.written -= sector - restart;
                std::erase_if(sentHere, [&](std::uint32_t s) { return s >= restart; });
                // The resent block lifts protection again at its first sector.
                unprotect = link_.Type4Mode;
                sector = restart - 1;  // unsigned wrap-around is undone by the loop's ++sector
                continue;
            }
        }
        if (result == SectorWrite::unconfirmed) return fail("Flash write failed! See transcript for details");
        if (result == SectorWrite::failed) return false;
        // Skipped sectors still count as written, but they are not listed in `sent`.
        if (result == SectorWrite::done) sentHere.push_back(sector);
        ++counters.written;
        if (sector == endSector) break;
    }
    // Reached only on completion or after a stop, so `sent` is never filled from a failed run.
    if (sent) *sent = std::move(sentHere);
    // Returns false when the loop ended because RunFlag was cleared.
    return link_.RunFlag;
}

// Returns done, skipped (no command needed), unconfirmed (no reply, which the caller may retry) or
// failed (already reported).
TargetCommands::SectorWrite TargetCommands::sendSector(std::span<const std::uint8_t> sector, std::uint8_t flags,
                                                       std::uint32_t block, std::uint32_t sectorNumber,
                                                       std::uint32_t address, std::uint32_t bufferOffset) {
    std::size_t bytes = sector.size();
    while (bytes > 0 && sector[bytes - 1] == 0xFF) --bytes;
    transcript_.write(3, "FF elimination: " + std::to_string(sector.size() - bytes) +
                             " at buffer adress: " + std::to_string(bufferOffset));
    std::uint8_t words = 0;
    if (bytes > 0) {
        words = (flags & flashFlag::ByteVerify) ? kByteVerifyWords : static_cast<std::uint8_t>((bytes + 3) / 4);
        transcript_.write(3, "Writing target Flash. Bytes to write: " + std::to_string(bytes) +
                                 " Words to write: " + std::to_string(words) +
                                 " Start adress: " + std::to_string(address));
    } else {
        // With no data, the Write flag is dropped and only the verify, erase and protect flags go
        // out; if none is set, no command is sent at all.
        if ((flags & kFlagsWithoutData) == 0) return SectorWrite::skipped;  // nothing to do: counts as written
        flags &= kFlagsWithoutData;
        words = (flags & flashFlag::ByteVerify) ? kByteVerifyWords : 0;
    }

    // The request layout is the flags, the block number (2 bytes LE in Type 4 mode, else 1), a
    // 3-byte LE address, the word count, then the trimmed data.
    std::vector<std::uint8_t> request{flags};
    payload::putLE(request, block, link_.Type4Mode ? 2 : 1);
    payload::putLE(request, address, 3);
    request.push_back(words);
    request.insert(request.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(bytes));

    const std::string details = "Flash write failed! See transcript for details";
    const std::uint8_t code = link_.Type4Mode ? command::FlashWriteType4 : command::FlashWrite;
    // This snapshot lets the protect check below tell whether line errors occurred during this
    // exchange.
    const std::uint32_t lineErrorsBefore = link_.lineErrors.seen();
    const std::uint8_t result = transact(code, request, reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    if (result == kNoReply) return SectorWrite::unconfirmed;  // Transact has said why
    if (!dataReply(result, 1, "Flash write failed! Not logged on to target", details)) return SectorWrite::failed;
    const auto r = reply();
    // Status 0 is success; any other status needs a second byte holding the error info.
    if (r[0] == 0) {
        transcript_.write(2, "Flash operation ok. Block: " + std::to_string(block) +
                                 " sector: " + std::to_string(sectorNumber));
        return SectorWrite::done;
    }
    if (!replyHas(2, details)) return SectorWrite::failed;
    // A resent command that restores write protection finds it restored when the
    // first one was done and only its reply was lost.
    if (r[0] == kWriteProtected && (flags & flashFlag::Protect) && link_.lineErrors.seen() != lineErrorsBefore)
        return SectorWrite::unconfirmed;
    transcript_.write(0, "Flash write failed. BIOS reports error code: " + std::to_string(r[0]) +
                             " and error info: " + std::to_string(r[1]));
    if (r[0] == kFlashErrorWithAddress) firstErrorLine(2, 3, details);
    return SectorWrite::failed;
}

}  // namespace tarrock
