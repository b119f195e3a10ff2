// The frame of a VX unit update and its EEPROM steps: serial number, local
// settings, reading and writing the EFAT, the restart.

#include "session/vx_unit_update.h"

#include <algorithm>
#include <string>

#include "base/clock.h"
#include "base/display.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/config_file.h"
#include "link/commands.h"
#include "link/payload.h"
#include "production/serial_number.h"
#include "session/serial_numbers.h"
#include "session/vx_update.h"
#include "session/vx_user_data.h"

namespace tarrock {

VxUpdater::VxUpdater(TargetCommands& commands, Transcript& transcript, SessionOptions& options, MessageBoxes& boxes,
                     ProgressBars& progress, ConfigImage& config, const Clock& clock, SerialNumberCounters& numbers)
    : commands_(commands),
      transcript_(transcript),
      options_(options),
      boxes_(boxes),
      progress_(progress),
      config_(config),
      clock_(clock),
      numbers_(numbers) {}

// Each call builds a fresh UnitUpdate, so the working EFAT and the kept user data of one unit
// never carry over to the next.
bool VxUpdater::UpdateVxUnit(std::uint8_t flags, const Sf2File& file, std::uint32_t hardwareType,
                             std::uint32_t softwareType, std::uint32_t softwareVersion) {
    const vx::UpdateServices services{commands_, transcript_, options_, boxes_,
                                      progress_, config_,     clock_,   numbers_};
    // The types keep their low 16 bits and the version 24 bits: a softwareVersion of 0x01020304
    // becomes 0x020304.
    const Sf2Target target{static_cast<std::uint16_t>(hardwareType), static_cast<std::uint16_t>(softwareType),
                           softwareVersion & 0xFFFFFF};
    return vx::UnitUpdate(services, flags, file, target).run();
}

namespace vx {

// The bar jumps to `from` at once, so a leg with nothing to count still shows its start.
ProgressLeg::ProgressLeg(int& bar, int from, int span, std::uint64_t total)
    : bar_(bar), from_(from), span_(span), total_(total) {
    bar_ = from_;
}

// done is clamped to total, so the bar never passes from + span; with from 0, span 33 and total
// 3000, 1000 bytes give 1000 × 33 / 3000 = 11. A total of 0 leaves the bar at `from`.
void ProgressLeg::add(std::uint64_t bytes) {
    done_ = std::min(done_ + bytes, total_);
    if (total_ != 0) bar_ = from_ + static_cast<int>(done_ * static_cast<std::uint64_t>(span_) / total_);
}

// writeMode_ adds byte verify to every write when option 0x10 is set; kept_ has one slot per model
// position and is indexed by EFAT position.
UnitUpdate::UnitUpdate(const UpdateServices& services, std::uint8_t flags, const Sf2File& file, const Sf2Target& target)
    : s_(services),
      flags_(flags),
      file_(file),
      target_(target),
      model_(modelOf(file)),
      writeMode_(static_cast<std::uint8_t>(configMode::Write | ((flags & option::ByteVerify) ? configMode::ByteVerify : 0))),
      efat_(model_, (flags & option::KeepBlocks) != 0),
      kept_(model_.positions) {}

// The steps stop at the first failure, leaving what was written in the unit. The EFAT must be read
// before assignBlocks matches the file's blocks against it, and the user data, whose factory
// values come from the blocks the unit holds now, must be read before writeDataFlash replaces
// those regions.
bool UnitUpdate::run() {
    Transcript& t = s_.transcript;
    const bool keepUserData = (flags_ & option::KeepUserData) != 0;
    t.write(2, (flags_ & option::KeepBlocks) ? "Existing VX blocks are kept." : "Existing VX blocks are not kept.");
    t.write(2, keepUserData ? "Existing VX user data is kept." : "Existing VX user data is not kept.");
    t.write(0, std::string("Updating ") + model_.name + " configuration data area");
    s_.progress.WriteConfigProgress = 0;

    if ((flags_ & option::SerialNumber) && !serialNumber()) return false;
    if ((flags_ & option::LocalSettings) && !localSettings()) return false;
    if ((flags_ & option::KeepBlocks) && !readEfat()) return false;
    // The two low option bits give the update mode (0 always, 1 upgrade, 2 downgrade); any nonzero
    // debug level sets the assignment's debug flag.
    const AssignOptions assign{static_cast<std::uint8_t>(flags_ & option::UpdateMode), keepUserData,
                               s_.options.DebugLevel != 0};
    if (!efat_.assignBlocks(file_, assign, t)) return false;

    // userBytes counts both the reads and the writes of user data, so this one leg moves from 0 to
    // 33 across both; zero means nothing is written.
    const std::uint64_t userBytes = userDataBytes();
    ProgressLeg userLeg(s_.progress.WriteConfigProgress, 0, 33, userBytes);
    if (keepsUserData() && !readUserData(userLeg)) return false;
    if (userBytes != 0 && !writeUserData(userLeg)) return false;
    if (!writeDataFlash()) return false;
    if (!writeEfat()) return false;
    return restart();
}

// An existing record is only reported. Otherwise a number is built from today's date, the station
// number and the next counter value, written with the Manufacturing mode added, and copied into
// the read image; a failed build or write returns the number to its counter.
bool UnitUpdate::serialNumber() {
    Transcript& t = s_.transcript;
    SessionOptions& o = s_.options;
    t.write(0, "Checking serial number...");
    SerialNumberRecord record{};
    if (!s_.commands.ConfigReadArea(kEepromArea, kSerialNumberAddress, record)) return false;
    if (hasSerialNumber(record)) {
        t.write(0, "Existing serial number: " + FormatSerialNumber(record));
        return true;
    }
    const std::string today = shortDate(s_.clock.wallNow());
    t.write(0, "Current date is: " + today);
    // Taken before it is written, so a unit on another lane never gets the same
    // number; a number the unit did not take goes back.
    const std::int64_t number = s_.numbers.take(SerialCounter::vx);
    const std::optional<SerialNumberRecord> made =
        BuildSerialNumber(today, o.VXStationNumber, static_cast<std::int32_t>(number), t);
    if (!made) {
        s_.numbers.giveBack(SerialCounter::vx, number);
        t.write(0, "Error: Invalid date format. Operation aborted.");
        return false;
    }
    t.write(0, "Adding serial number: " + FormatSerialNumber(*made));
    // The record lies in the manufacturing area of the EEPROM.
    if (!s_.commands.ConfigWriteArea(kEepromArea, kSerialNumberAddress, *made, writeMode_ | configMode::Manufacturing, 0)) {
        s_.numbers.giveBack(SerialCounter::vx, number);
        return false;
    }
    // The label shows the unit's own number.
    std::ranges::copy(*made, s_.config.readImage.begin() + kSerialNumberAddress);
    return true;
}

// The settings come from the first of: a config block matching the target; the user defaults of a
// tree file block, copied to the front of an image filled with 0xFF; or nothing, a warning that
// counts as success. Only the first P bytes are written, at EEPROM address 0, and only if the
// EEPROM holds at least P bytes.
bool UnitUpdate::localSettings() {
    Transcript& t = s_.transcript;
    std::vector<std::uint8_t>& image = s_.config.writeImage;
    const Sf2ConfigLoad config = LoadSf2Config(t, file_, target_, image);
    if (config == Sf2ConfigLoad::tooLarge) return false;
    if (config == Sf2ConfigLoad::loaded) {
        t.write(1, "Specific config file block for VX found.");
    } else if (const std::size_t m = FindSf2Block(t, file_, target_, kSf2TreeFileBlock, true, "tree file");
               m != file_.blockCount) {
        t.write(1, "Using embedded config from block: " + std::to_string(m));
        const std::optional<UserDefaults> defaults = fileDefaults(model_, file_.blocks[m], m, t);
        if (!defaults) return false;
        std::ranges::fill(image, 0xFF);
        std::ranges::copy(defaults->values, image.begin());
    } else {
        t.write(0, "Warning: No local config for the connected target found in SF2-file. Skipping local config update.");
        return true;
    }

    t.write(0, "Writing VX local settings to EEPROM...");
    const std::optional<MemoryInfo> eeprom = memoryInfo(kEepromInfo, "EEPROM Config size reported by target: ");
    if (!eeprom) return false;
    if (eeprom->size < model_.profileSize) {
        t.write(0, "Error: Local settings data exceeds maximum EEPROM size handling capacity of VX");
        return false;
    }
    return writeChunks(kEepromArea, 0, std::span(image).first(model_.profileSize), nullptr,
                       "Writing local settings at adress: ");
}

// Each position costs a 4-byte read of its mark; only records carrying kRecordInUse are read in
// full, 128 bytes, into the working entry, and any other record leaves the entry as constructed.
bool UnitUpdate::readEfat() {
    s_.transcript.write(0, "Reading target EFAT...");
    for (std::uint32_t j = 0; j < efat_.size(); ++j) {
        const std::uint32_t address = model_.efatAddress(j);
        std::array<std::uint8_t, kRecordInUse.size()> mark{};
        if (!s_.commands.ConfigReadArea(kEepromArea, address, mark)) return false;
        if (!recordInUse(mark)) continue;
        if (!s_.commands.ConfigReadArea(kEepromArea, address, efat_[j].record.header)) return false;
    }
    return true;
}

// Only entries flagged WriteRecord are written, the heading appears once before the first, and the
// summary is printed even when none was; free counts are capacity minus used, so VX-II menu
// positions 16..31 with 3 menu blocks leave 13 free.
bool UnitUpdate::writeEfat() {
    Transcript& t = s_.transcript;
    bool first = true;
    for (std::uint32_t j = 0; j < efat_.size(); ++j) {
        if (!(efat_[j].state & state::WriteRecord)) continue;
        if (first) t.write(0, "Updating target EFAT...");
        first = false;
        if (!writeChunks(kEepromArea, model_.efatAddress(j), efat_[j].record.header, nullptr)) return false;
    }
    const WorkingEfat::Usage used = efat_.usage();
    t.write(0, std::to_string(used.menuBlocks) + " menu block(s) used, " +
                   std::to_string(model_.menu.capacity() - used.menuBlocks) + " block(s) free.");
    t.write(0, std::to_string(used.otherBlocks) + " firmware block(s) used, " +
                   std::to_string(model_.other.capacity() - used.otherBlocks) + " block(s) free.");
    return true;
}

// The bar reaches 100 only after the unit accepted the reset.
bool UnitUpdate::restart() {
    s_.transcript.write(0, "Restarting target...");
    if (!s_.commands.ResetTarget()) {
        s_.transcript.write(0, "Error: Could not restart target.");
        return false;
    }
    s_.progress.WriteConfigProgress = 100;
    return true;
}

// The 5-byte reply holds the chip type in byte 0 and the size big-endian in bytes 1-4: 00 00 01 00
// 00 gives type 0 and 65536 bytes.
std::optional<UnitUpdate::MemoryInfo> UnitUpdate::memoryInfo(std::uint8_t index, const char* sizeLine) {
    std::array<std::uint8_t, 5> info{};
    if (!s_.commands.InfoRequest(index, info)) return std::nullopt;
    const MemoryInfo memory{info[0], payload::getBE(info, 1, 4)};
    s_.transcript.write(2, sizeLine + std::to_string(memory.size));
    return memory;
}

// Chunks are kChunk bytes with a shorter last one: 300 bytes at address A go as 128 at A, 128 at A
// + 128 and 44 at A + 256. The first failing read stops the loop, leaving earlier chunks filled.
bool UnitUpdate::readChunks(std::uint8_t area, std::uint32_t address, std::span<std::uint8_t> data, ProgressLeg* leg) {
    for (std::uint32_t done = 0; done < data.size(); done += kChunk) {
        const std::span<std::uint8_t> chunk = data.subspan(done, std::min<std::size_t>(kChunk, data.size() - done));
        if (!s_.commands.ConfigReadArea(area, address + done, chunk)) return false;
        if (leg) leg->add(chunk.size());
    }
    return true;
}

// Same chunking as readChunks, always with writeMode_, so the serial number's Manufacturing write
// does not go through here; seven VX-II profiles (7168 bytes) take 56 writes.
bool UnitUpdate::writeChunks(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> data,
                             ProgressLeg* leg, const char* chunkLine) {
    for (std::uint32_t done = 0; done < data.size(); done += kChunk) {
        const std::span<const std::uint8_t> chunk = data.subspan(done, std::min<std::size_t>(kChunk, data.size() - done));
        if (chunkLine) s_.transcript.write(2, chunkLine + std::to_string(address + done));
        if (!s_.commands.ConfigWriteArea(area, address + done, chunk, writeMode_, 0)) return false;
        if (leg) leg->add(chunk.size());
    }
    return true;
}

}  // namespace vx

}  // namespace tarrock
