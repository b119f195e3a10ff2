/*
 * Finds a menu block's user defaults in its data and builds the seven profiles a menu position
 * gets from them. fileDefaults reads a big-endian relative address from the block's data and
 * returns the P-byte value table there and the P-byte merge control table right after it.
 * buildUserArea copies the values into every profile, or, given the unit's profiles and factory
 * values, lets mergeByte choose each byte.
 */
#include "session/vx_user_data.h"

#include <algorithm>

#include "base/display.h"
#include "base/format.h"
#include "base/transcript.h"
#include "link/payload.h"

namespace tarrock::vx {

namespace {

// Control 0 keeps a byte the user changed; control 1 asks only when a MessageBoxes is given and
// keeps it otherwise; any other control takes the file's new value.
constexpr std::uint8_t kKeepChanged = 0;
constexpr std::uint8_t kAskAtExpertLevel = 1;

std::string mergeQuestion(const MergeByte& b, const std::string& description) {
    return "Merge control for block: '" + description + "':\n" + "Value at adress " + hex(b.offset, 4) +
           " in profile " + std::to_string(b.profile) + " is changed from " + hex(b.factory, 2) + " to " +
           hex(b.user, 2) + " by the user. Intended new value from file is " + hex(b.newValue, 2) +
           ".\nKeep the changed value (" + hex(b.user, 2) + ") ?";
}

}  // namespace

// VX-II reads 2 bytes at offset 14, VX-III 3 bytes at 20; bytes 01 00 at 14 give 256.
std::uint32_t defaultsAddress(const Model& model, std::span<const std::uint8_t> data) {
    return payload::getBE(data, model.defaultsAt, model.defaultsBytes);
}

std::optional<UserDefaults> fileDefaults(const Model& model, const Sf2Block& block, std::size_t k,
                                         Transcript& transcript) {
    // Clipped to the stored bytes, so a dataSize beyond them cannot reach past the vector.
    const std::span<const std::uint8_t> data(block.data.data(), std::min<std::size_t>(block.dataSize, block.data.size()));
    const std::uint32_t p = model.profileSize;
    if (data.size() >= model.defaultsAt + model.defaultsBytes) {
        const std::uint64_t at = defaultsAddress(model, data);
        // Both tables must fit: with P = 1024 and address 256 the data needs at least 2304 bytes.
        if (at + 2ull * p <= data.size()) return UserDefaults{data.subspan(at, p), data.subspan(at + p, p)};
    }
    transcript.write(0, "Error: User defaults in SF2-block[" + std::to_string(k) +
                            "] lie beyond the end of its data. SF2 file is corrupt!");
    return std::nullopt;
}

// A byte counts as changed only if it differs from both its factory and its new value: factory 05,
// user 07, new 09 with control 0 keeps 07; a user value of 05 or 09 gives 09.
std::uint8_t mergeByte(const MergeByte& b, const std::string& description, MessageBoxes* ask) {
    const bool changedByUser = b.user != b.factory && b.user != b.newValue;
    if (!changedByUser) return b.newValue;
    if (b.control == kKeepChanged) return b.user;
    if (b.control == kAskAtExpertLevel) {
        if (!ask) return b.user;
        return ask->askYesNo(mergeQuestion(b, description), "Merge control") ? b.user : b.newValue;
    }
    return b.newValue;
}

std::vector<std::uint8_t> buildUserArea(const Model& model, std::uint32_t position, const UserDefaults& defaults,
                                        const UnitUserData* unit, const std::string& description,
                                        MessageBoxes* ask, Transcript& transcript) {
    const std::uint32_t p = model.profileSize;
    std::vector<std::uint8_t> area(model.userAreaSize());
    // Profiles are counted 1..7 for the transcript and the question. One factory table serves all
    // seven: VX-III profile 3 starts at 4096 in the area but compares with factory[a].
    for (std::uint32_t profile = 1; profile <= kProfiles; ++profile) {
        transcript.write(2, std::string(unit ? "Merging" : "Storing") + " user data at EFAT pos[" +
                                std::to_string(position) + "] profile[" + std::to_string(profile) + "]...");
        const std::uint32_t base = (profile - 1) * p;
        for (std::uint32_t a = 0; a < p; ++a) {
            std::uint8_t value = defaults.values[a];
            if (unit)
                value = mergeByte({a, profile, unit->profiles[base + a], unit->factory[a], value, defaults.control[a]},
                                  description, ask);
            area[base + a] = value;
        }
    }
    return area;
}

}  // namespace tarrock::vx
