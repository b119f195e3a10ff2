/*
 * Builds the VX fixtures: block specs for menu, firmware and config blocks, a multi-file spec
 * around them, and parseSf2, which turns a spec into the in-memory file through BuildSf2 and
 * ReadSf2File. VxBench wires a RunBench that has a VX layer to a VxUpdater. The updater shares the
 * bench's commands, transcript, options, progress, config files, clock and serial counters.
 * Because bench.vx.target points at the updater, each run reaches it.
 */
#include "tests/session/vx_fixtures.h"

#include <algorithm>
#include <sstream>

#include "sim/vx_unit.h"

namespace tarrock::test {

Bytes vxPattern(std::size_t size, std::uint8_t salt) {
    Bytes bytes(size);
    // Each value is below 241, so it is never 0xFF. Neighbours differ by 13 modulo 241, so they
    // never match; with salt 0 the pattern starts 0, 13, 26.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + salt) % 241);
    return bytes;
}

Sf2BlockSpec menuBlock(const vx::Model& model, std::array<std::uint8_t, 4> id, const Bytes& defaults,
                       const Bytes& control, std::array<std::uint8_t, 3> version) {
    // The data starts with kDefaultsAt pattern bytes, so the defaults and then the control follow
    // at offset 0x40.
    Bytes data = vxPattern(kDefaultsAt, 0x77);
    for (int i = 0; i < model.defaultsBytes; ++i)
        data[model.defaultsAt + i] = static_cast<std::uint8_t>(kDefaultsAt >> (8 * (model.defaultsBytes - 1 - i)));
    data.insert(data.end(), defaults.begin(), defaults.end());
    data.insert(data.end(), control.begin(), control.end());
    Sf2BlockSpec block;
    block.blockType = kSf2TreeFileBlock;
    block.loadType = 1;
    block.data = data;
    block.id = id;
    block.version = version;
    block.description = "menu " + std::to_string(id[3]);
    return block;
}

Sf2BlockSpec firmwareBlock(std::uint16_t hardwareType, std::uint32_t size, std::array<std::uint8_t, 4> id) {
    Bytes image = blankImage();
    putOldStyleInfo(image, OldStyle{.hardwareType = hardwareType});
    // A pattern from 0x1100 up to `size`, after which the image is cut to `size`.
    putPattern(image, 0x1100, size, 5);
    image.resize(size);
    Sf2BlockSpec block;
    block.blockType = kSf2FirmwareBlock;
    block.loadType = 1;
    block.data = image;
    block.id = id;
    block.seed1 = 0x21;
    block.seed2 = 0x9C;
    block.description = "firmware";
    return block;
}

Sf2BlockSpec configBlock(const Bytes& localSettings, std::array<std::uint8_t, 4> id) {
    Sf2BlockSpec block;
    block.blockType = kSf2ConfigBlock;
    block.loadType = 3;
    block.data = localSettings;
    // The data is doubled in length, and the added half is filled with 0xEE.
    block.data.resize(2 * localSettings.size(), 0xEE);  // the second half is not configuration
    block.id = id;
    block.description = "local settings";
    return block;
}

Sf2Spec vxFile(const vx::Model& model, std::vector<Sf2BlockSpec> blocks) {
    Sf2Spec spec;
    // The model is compared by address, so only the kVx3 object itself gives unit model 1.
    spec.unitModel = &model == &vx::kVx3 ? 1 : 0;
    spec.blocks = std::move(blocks);
    return spec;
}

Sf2File parseSf2(const Sf2Spec& spec) {
    std::istringstream in(BuildSf2(spec));
    TranscriptLines memo(0);
    Sf2File file;
    // The parsed file is returned even if reading fails; the failure shows only as a test
    // expectation.
    EXPECT_TRUE(ReadSf2File(memo.transcript, in, spec.fileName, file)) << memo.problems().front();
    return file;
}

bool ScriptedBoxes::askYesNo(const std::string& text, const std::string& caption) {
    asked.emplace_back(text, caption);
    // An exhausted script answers Yes.
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

sim::UnitOptions vxUnitOptions(const vx::Model& model) {
    sim::UnitOptions unit = unitOptions(4);
    // Address comparison again: model 3 for kVx3, 2 for any other.
    sim::applyVxModel(unit, &model == &vx::kVx3 ? 3 : 2);
    return unit;
}

VxBench::VxBench(const sim::UnitOptions& unit)
    : bench(unit, BenchOptions{.vxLayer = true}),
      updater(bench.commands, bench.memo.transcript, bench.options, boxes, bench.progress, bench.files->config,
              bench.clock, bench.numbers) {
    // Tests may redirect target, for example through ExtraFlags, before pressing Start.
    bench.vx.target = &updater;
    // This is set after RunBench is constructed, overriding the debug level the bench would
    // otherwise use.
    bench.options.DebugLevel = 2;  // what the bench's transcript shows
}

void VxBench::useFile(const Sf2Spec& spec) {
    const std::string name = bench.dir.file(spec.fileName);
    writeFile(name, BuildSf2(spec));
    bench.options.FirmwareFile = name;
    // Ticking the write-config box is what makes the run hand the file to the VX layer.
    bench.options.WriteConfigBox = true;
}

Bytes VxBench::eeprom(std::uint32_t address, std::uint32_t count) {
    // address + count must lie inside the memory, because subspan does not check the range.
    const auto bytes = bench.unit.eeprom().bytes().subspan(address, count);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes VxBench::dataFlash(std::uint32_t address, std::uint32_t count) {
    const auto bytes = bench.unit.dataFlash().bytes().subspan(address, count);
    return Bytes(bytes.begin(), bytes.end());
}

std::size_t VxBench::linesStartingWith(const std::string& start) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(bench.memo.lines, [&](const std::string& l) { return l.starts_with(start); }));
}

}  // namespace tarrock::test
