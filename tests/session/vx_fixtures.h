#pragma once
// Multi files for VX units, and a run bench whose runs update a VX unit of the
// simulator through a VxUpdater.

#include <deque>
#include <string>
#include <vector>

#include "files/sf2.h"
#include "session/vx_model.h"
#include "session/vx_update.h"
#include "tests/files/sf2_builder.h"
#include "tests/session/run_bench.h"

namespace tarrock::test {

// `size` bytes that differ from their neighbours and from 0xFF.
Bytes vxPattern(std::size_t size, std::uint8_t salt);

// ---- Blocks ----

// The user defaults of a menu block lie at this data offset in these fixtures.
inline constexpr std::uint32_t kDefaultsAt = 0x40;

// A menu block (tree file, load type 1) whose data stores kDefaultsAt where
// `model` looks for it, with `defaults` and `control` (P bytes each) there.
Sf2BlockSpec menuBlock(const vx::Model& model, std::array<std::uint8_t, 4> id, const Bytes& defaults,
                       const Bytes& control, std::array<std::uint8_t, 3> version = {1, 0, 0});
// A firmware block (load type 1) for hardware type `hardwareType`: old-style
// information, a pattern up to `size`.
Sf2BlockSpec firmwareBlock(std::uint16_t hardwareType, std::uint32_t size, std::array<std::uint8_t, 4> id = {1, 0, 0, 2});
// A config block (load type 3) whose first half is `localSettings`.
Sf2BlockSpec configBlock(const Bytes& localSettings, std::array<std::uint8_t, 4> id = {1, 0, 0, 1});

// A multi file for `model` with `blocks`.
Sf2Spec vxFile(const vx::Model& model, std::vector<Sf2BlockSpec> blocks);

// The file as the reader leaves it in memory.
Sf2File parseSf2(const Sf2Spec& spec);

// ---- Runs ----

// Yes/No questions answered from a script (Yes once it is used up).
class ScriptedBoxes : public MessageBoxes {
public:
    std::deque<bool> answers;
    std::vector<std::pair<std::string, std::string>> asked;  // text, caption
    void messageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string& text, const std::string& caption) override;
};

// Adds option bits to every update the run starts (the run leaves the serial number
// bit to production mode).
class ExtraFlags final : public VxUnitUpdate {
public:
    ExtraFlags(VxUnitUpdate& inner, std::uint8_t flags) : inner_(inner), flags_(flags) {}
    bool UpdateVxUnit(std::uint8_t flags, const Sf2File& file, std::uint32_t hardwareType,
                      std::uint32_t softwareType, std::uint32_t softwareVersion) override {
        return inner_.UpdateVxUnit(flags | flags_, file, hardwareType, softwareType, softwareVersion);
    }

private:
    VxUnitUpdate& inner_;
    std::uint8_t flags_;
};

// A protocol 4 unit of `model`; its runs write config from the multi file.
sim::UnitOptions vxUnitOptions(const vx::Model& model);

class VxBench {
public:
    explicit VxBench(const sim::UnitOptions& unit);

    // Writes the multi file and ticks "Write config from file" with it.
    void useFile(const Sf2Spec& spec);
    // Byte ranges of the unit's memories.
    Bytes eeprom(std::uint32_t address, std::uint32_t count);
    Bytes dataFlash(std::uint32_t address, std::uint32_t count);
    std::size_t linesStartingWith(const std::string& start) const;

    RunBench bench;
    ScriptedBoxes boxes;
    VxUpdater updater;
    const int& serialNumberSaves = bench.window.serialNumberSaves;
};

}  // namespace tarrock::test
