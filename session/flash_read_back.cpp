// The read-back of written flash: after an area is written (before its boot swap or
// the final reset) the sectors that went to the unit are read back and compared
// with the image. Frame and firmware checksums are 8/16-bit sums in which two bit
// flips can cancel, and the unit's own verify only compares with what it received,
// so on a line that showed errors this is the one check that the unit holds the
// file. On a clean line it is left out (unless the options ask for it always), and
// a unit that refuses flash reads is updated with the checksum as its only check.

#include <algorithm>
#include <string>
#include <vector>

#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "session/percent.h"
#include "session/run_operation.h"

namespace tarrock {

namespace {

constexpr std::uint8_t kReadBackNever = 0;
constexpr std::uint8_t kReadBackAlways = 2;
// Flash reads are sent again this many times after their resends are used up (a
// read changes nothing), and an erase block that reads back wrong is written again
// this many times.
constexpr int kReadRetries = 3;
constexpr int kRewrites = 2;

}  // namespace

// Whether this area is to be read back, with the reason at level 1.
bool RunOperation::readBackWanted() {
    Transcript& transcript = c_.transcript;
    const std::uint8_t policy = c_.options.FirmwareReadBack;
    if (readBackUnavailable_) {
        transcript.write(1, "Flash read-back skipped: this unit does not allow flash reads");
        return false;
    }
    if (policy == kReadBackNever) {
        transcript.write(1, "Flash read-back skipped: switched off in the firmware update options");
        return false;
    }
    if (policy == kReadBackAlways) {
        transcript.write(1, "Reading back written flash: always, as the firmware update options say");
        return true;
    }
    if (updateLineErrors_ == 0) {
        transcript.write(1, "Flash read-back skipped: no line errors during this update");
        return false;
    }
    transcript.write(1, "Reading back written flash: " + std::to_string(updateLineErrors_) +
                            " line errors during this update");
    return true;
}

// Compares every sector of `sent` with the image. A sector that reads back wrong
// has its erase block written again and compared anew.
bool RunOperation::readBackArea(const FlashArea& area, std::vector<std::uint32_t> sent) {
    if (!readBackWanted()) return true;
    c_.transcript.write(1, "Verifying flash sectors " + std::to_string(area.first) + " to " + std::to_string(area.last));
    std::vector<std::uint32_t> rewrittenBlocks;
    std::size_t next = 0;
    while (next < sent.size() && running()) {
        // One step per sector read back.
        showPhase(RunPhase::verifying, percentDone(next, sent.size()));
        const std::uint32_t sector = sent[next];
        switch (checkSector(area, sector)) {
        case SectorCheck::same: ++next; continue;
        case SectorCheck::unavailable: return true;
        case SectorCheck::failed: return false;
        case SectorCheck::differs: break;
        }
        const std::uint32_t perBlock = c_.commands.sectorsPerEraseBlock(flashTarget());
        const std::uint32_t block = sector / perBlock;
        if (std::ranges::count(rewrittenBlocks, block) == kRewrites) {
            c_.transcript.write(0, "Flash verify failed at sector: " + std::to_string(sector));
            return false;
        }
        rewrittenBlocks.push_back(block);
        c_.transcript.write(2, "Flash sector " + std::to_string(sector) + " reads back wrong; writing erase block " +
                                   std::to_string(block) + " again (" +
                                   std::to_string(std::ranges::count(rewrittenBlocks, block)) + " of " +
                                   std::to_string(kRewrites) + ")");
        if (!rewriteEraseBlock(area, sector, sent)) return false;
        // The block's sectors are compared anew from its first one.
        const std::uint32_t blockStart = std::max(area.first, block * perBlock);
        next = static_cast<std::size_t>(std::ranges::lower_bound(sent, blockStart) - sent.begin());
    }
    return running();
}

// Reads `sector` back and compares it with the image. A sector that differs is read
// once more before it counts, since the reply may be what the line hit.
RunOperation::SectorCheck RunOperation::checkSector(const FlashArea& area, std::uint32_t sector) {
    const auto expected = std::span<const std::uint8_t>(c_.files.firmware.code)
                              .subspan(area.bufferOffset + (sector - area.first) * kSectorSize, kSectorSize);
    std::vector<std::uint8_t> read;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (readSectorBack(sector, read)) {
        case FlashReadResult::data:
            if (std::ranges::equal(read, expected)) return SectorCheck::same;
            break;
        case FlashReadResult::refused: readBackUnavailable_ = true; break;
        case FlashReadResult::noReply: return SectorCheck::failed;
        }
        if (readBackUnavailable_) {
            c_.transcript.write(0, "Flash read-back not available on this unit; relying on the checksum");
            return SectorCheck::unavailable;
        }
    }
    return SectorCheck::differs;
}

// One sector read, sent again when its resends are used up. A unit that never
// answers a flash read but answers the checksum request does not allow them.
FlashReadResult RunOperation::readSectorBack(std::uint32_t sector, std::vector<std::uint8_t>& data) {
    for (int retry = 0;; ++retry) {
        const FlashReadResult result = c_.commands.FlashReadBack(sector * kSectorSize, kSectorSize / 4, data);
        if (result == FlashReadResult::data) flashReadAnswered_ = true;
        if (result != FlashReadResult::noReply || !running()) return result;
        if (retry == kReadRetries) break;
        c_.transcript.write(2, "No reply to the flash read of sector " + std::to_string(sector) + "; reading again (" +
                                   std::to_string(retry + 1) + " of " + std::to_string(kReadRetries) + ")");
    }
    ChecksumInfo info;
    if (!flashReadAnswered_ && c_.commands.ChecksumRequest(info)) return FlashReadResult::refused;
    c_.transcript.write(0, "Flash read failed! See transcript for details");
    return FlashReadResult::noReply;
}

// Writes the erase block that holds `sector` again, erase first, and puts the
// sectors that went to the unit in place of the block's old ones in `sent`.
bool RunOperation::rewriteEraseBlock(const FlashArea& area, std::uint32_t sector, std::vector<std::uint32_t>& sent) {
    const std::uint32_t perBlock = c_.commands.sectorsPerEraseBlock(flashTarget());
    const std::uint32_t first = std::max(area.first, sector / perBlock * perBlock);
    const std::uint32_t last = std::min(area.last, first / perBlock * perBlock + perBlock - 1);
    // The progress bar stays where the area's write left it.
    FirmwareProgress progress = firmwareProgress_;
    std::vector<std::uint32_t> resent;
    const std::uint32_t offset = (first - area.first) * kSectorSize;
    if (!c_.commands.writeBlock(c_.files.firmware.code, flashTarget(), first, last, area.address + offset,
                                area.bufferOffset + offset, area.force, progress, &resent))
        return false;
    const auto from = std::ranges::lower_bound(sent, first);
    const auto to = std::ranges::upper_bound(sent, last);
    sent.insert(sent.erase(from, to), resent.begin(), resent.end());
    return true;
}

}  // namespace tarrock
