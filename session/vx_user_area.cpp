// The user settings of a VX update: the unit's profiles and factory values of the
// menu blocks whose user data is kept are read, merged with the file's new
// defaults and written back; new menu blocks get the defaults in every profile.

#include <string>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "session/vx_unit_update.h"
#include "session/vx_user_data.h"

namespace tarrock::vx {

namespace {
// User data passes the host twice when it is kept: read (profiles and factory
// values), then written; otherwise it is only written.
constexpr std::uint32_t kKeptProfileReads = kProfiles + 1;
}  // namespace

std::uint64_t UnitUpdate::userDataBytes() const {
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < efat_.size(); ++j) {
        const std::uint8_t bits = efat_[j].state;
        if (!(bits & state::UserData)) continue;
        const std::uint32_t profiles = kProfiles + ((bits & state::KeepUserData) ? kKeptProfileReads : 0);
        total += std::uint64_t{profiles} * model_.profileSize;
    }
    return total;
}

bool UnitUpdate::keepsUserData() const {
    for (std::uint32_t j = 0; j < efat_.size(); ++j)
        if (efat_[j].state & state::KeepUserData) return true;
    return false;
}

bool UnitUpdate::readUserData(ProgressLeg& leg) {
    Transcript& t = s_.transcript;
    t.write(0, "Reading user settings area from EEPROM...");
    const std::optional<MemoryInfo> eeprom = memoryInfo(kEepromInfo, "Max EEPROM config size reported by target: ");
    if (!eeprom) return false;
    for (std::uint32_t j = 0; j < efat_.size(); ++j) {
        if (!(efat_[j].state & state::KeepUserData)) continue;
        const std::uint32_t address = model_.userAreaAddress(j);
        t.write(2, "Reading existing user data area at EFAT pos: " + std::to_string(j) +
                       " adress: " + std::to_string(address));
        if (std::uint64_t{address} + model_.userAreaSize() > eeprom->size) {
            t.write(0, "Error: Attempt reading beyond target max EEPROM memory capacity!");
            return false;
        }
        kept_[j].profiles.resize(model_.userAreaSize());
        if (!readChunks(kEepromArea, address, kept_[j].profiles, &leg)) return false;
    }

    t.write(0, "Reading factory settings area...");
    const std::optional<MemoryInfo> dataFlash =
        memoryInfo(kDataFlashInfo, "Max Data Flash config size reported by target: ");
    if (!dataFlash) return false;
    for (std::uint32_t j = 0; j < efat_.size(); ++j)
        if ((efat_[j].state & state::KeepUserData) && !readFactorySettings(j, dataFlash->size, leg)) return false;
    return true;
}

// The factory values are the user defaults of the block the unit holds now, at the
// relative address that block stores; neither may lead outside the Data Flash or
// the block's region.
bool UnitUpdate::readFactorySettings(std::uint32_t position, std::uint32_t dataFlashSize, ProgressLeg& leg) {
    Transcript& t = s_.transcript;
    const std::uint64_t base = model_.regionBase(position);
    const std::uint32_t p = model_.profileSize;
    const auto beyondMemory = [&](std::uint64_t end) {
        if (end <= dataFlashSize) return false;
        t.write(0, "Error: Attempt reading beyond target max Data Flash memory capacity!");
        return true;
    };
    std::vector<std::uint8_t> head(model_.defaultsAt + model_.defaultsBytes);
    if (beyondMemory(base + head.size())) return false;
    const std::span<std::uint8_t> stored = std::span(head).subspan(model_.defaultsAt);
    if (!s_.commands.ConfigReadArea(kDataFlashArea, static_cast<std::uint32_t>(base + model_.defaultsAt), stored))
        return false;
    const std::uint32_t relative = defaultsAddress(model_, head);
    t.write(2, "Reading existing factory settings area at EFAT pos: " + std::to_string(position) +
                   " base adress: " + std::to_string(base) + ", relative adress: " + std::to_string(relative));
    if (beyondMemory(base + relative + p)) return false;
    if (std::uint64_t{relative} + p > model_.regionSize) {
        t.write(0, "Error: Attempt reading beyond block boundary! Existing VX contents might be corrupt.");
        return false;
    }
    kept_[position].factory.resize(p);
    return readChunks(kDataFlashArea, static_cast<std::uint32_t>(base + relative), kept_[position].factory, &leg);
}

bool UnitUpdate::writeUserData(ProgressLeg& leg) {
    Transcript& t = s_.transcript;
    t.write(0, "Writing user settings area to EEPROM...");
    const std::optional<MemoryInfo> eeprom = memoryInfo(kEepromInfo, "EEPROM Config size reported by target: ");
    if (!eeprom) return false;
    // The question of merge control 1 is asked at the highest expert level only.
    MessageBoxes* ask = s_.options.ExpertLevel >= 2 ? &s_.boxes : nullptr;
    for (std::uint32_t j = 0; j < efat_.size(); ++j) {
        const EfatEntry& entry = efat_[j];
        if (!(entry.state & state::UserData)) continue;
        const std::optional<UserDefaults> defaults = fileDefaults(model_, file_.blocks[entry.block], entry.block, t);
        if (!defaults) return false;
        const UnitUserData unit{kept_[j].profiles, kept_[j].factory};
        const bool keep = (entry.state & state::KeepUserData) != 0;
        const std::vector<std::uint8_t> area =
            buildUserArea(model_, j, *defaults, keep ? &unit : nullptr, entry.record.description(), ask, t);
        const std::uint32_t address = model_.userAreaAddress(j);
        t.write(2, "Writing user data area at EFAT pos: " + std::to_string(j) + " adress: " + std::to_string(address));
        if (eeprom->size < std::uint64_t{address} + area.size()) {
            t.write(0, "Error: Block data exceeds maximum EEPROM size handling capacity of VX-II/VX-III");
            return false;
        }
        if (!writeChunks(kEepromArea, address, area, &leg)) return false;
    }
    return true;
}

}  // namespace tarrock::vx
