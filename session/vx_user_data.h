#pragma once
// The user settings of a VX menu block: seven profiles of P bytes in the unit's
// EEPROM, made from the block's user defaults (one profile) and, when the user's
// data is kept, merged with what the user has changed since the factory values of
// the block in the unit. A menu block's data holds the relative address of its
// user defaults; the P default bytes and then P merge control bytes lie there.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/vx_model.h"

namespace tarrock {
class MessageBoxes;
class Transcript;
}  // namespace tarrock

namespace tarrock::vx {

// The relative address of the user defaults, read from the start of a menu
// block's data (at least model.defaultsAt + model.defaultsBytes bytes).
std::uint32_t defaultsAddress(const Model& model, std::span<const std::uint8_t> data);

// A menu block's user defaults and their merge control bytes, P bytes each.
struct UserDefaults {
    std::span<const std::uint8_t> values;
    std::span<const std::uint8_t> control;
};

// The user defaults of block `k` of the multi file. Nothing, after a level-0 line,
// when the block's data is too short to hold them where it says.
std::optional<UserDefaults> fileDefaults(const Model& model, const Sf2Block& block, std::size_t k,
                                         Transcript& transcript);

// One byte of a merge.
struct MergeByte {
    std::uint32_t offset = 0;   // in the profile
    std::uint32_t profile = 1;  // 1-7
    std::uint8_t user = 0;      // the unit's current value
    std::uint8_t factory = 0;   // the unit's factory value
    std::uint8_t newValue = 0;  // the file's default
    std::uint8_t control = 0;   // the file's merge control byte
};

// The value a user byte gets: the new default, unless the user has changed it (it
// differs from both the factory value and the new default) and the merge control
// says to keep it: 0 keeps it; 1 keeps it too, or, when `ask` is given (expert
// level 2), asks the "Merge control" question about block `description`; other
// values take the new default.
std::uint8_t mergeByte(const MergeByte& byte, const std::string& description, MessageBoxes* ask);

// What the unit holds for a menu position whose user data is kept.
struct UnitUserData {
    std::span<const std::uint8_t> profiles;  // 7 × P bytes
    std::span<const std::uint8_t> factory;   // P bytes
};

// The seven profiles (7 × P bytes) for menu position `position`: the defaults in
// every profile, merged with `unit` when given. Writes the per-profile lines.
std::vector<std::uint8_t> buildUserArea(const Model& model, std::uint32_t position, const UserDefaults& defaults,
                                        const UnitUserData* unit, const std::string& description,
                                        MessageBoxes* ask, Transcript& transcript);

}  // namespace tarrock::vx
