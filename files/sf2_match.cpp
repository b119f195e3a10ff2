// Target matching of SF2 files: the rule evaluation and the choice of blocks.

#include <algorithm>

#include "base/transcript.h"
#include "files/sf2.h"

namespace tarrock {

namespace {

// The kind byte of each pair is clamped to kValueAtLeast before use, so any stored kind above 5
// acts as a 24-bit "at least" comparison.
enum Kind : std::uint8_t { kNone, kMatch, kByteAtMost, kByteAtLeast, kValueAtMost, kValueAtLeast };

// Indexed by the clamped kind, so its order must follow the enum's.
constexpr const char* kKindText[] = {
    " No comparison. fdat = ",      " Match comparison. fdat = ",     " <= byte comparison. fdat = ",
    " >= byte comparison. fdat = ", " <= 24bit comparison. fdat = ", " >= 24bit comparison. fdat = ",
};

// A criterion's bit is set in the result when either of its two rules fails; each rule compares
// bytesPerRule target bytes and uses 2 * bytesPerRule rule bytes.
struct Criterion {
    const char* name;
    std::uint8_t bit;
    int firstTargetByte;  // into Sf2Target::bytes()
    int bytesPerRule;
};

// Rules 1 and 2 of each criterion follow each other: hardware type at 0 and 4,
// software type at 8 and 12, software version at 16 and 22.
constexpr Criterion kCriteria[] = {
    {"HW type", kRuleHardwareType, 0, 2},
    {"SW type", kRuleSoftwareType, 2, 2},
    {"Version", kRuleSoftwareVersion, 4, 3},
};

// Labels are right-aligned to the last three: a 2-byte rule gets "(H)", "(L)" (indices 1, 2), a
// 3-byte rule "(HH)", "(H)", "(L)".
const char* byteName(int j, int bytesPerRule) {
    constexpr const char* kThree[] = {"(HH)", "(H)", "(L)"};
    return kThree[j + 3 - bytesPerRule];
}

const char* verdict(bool pass) { return pass ? " TRUE" : " FALSE"; }

// One rule: `pairs` points at its (fdat, kind) pairs; true when it passes.
bool evaluateRule(Transcript& t, const std::string& prefix, const std::uint8_t* pairs, const std::uint8_t* target,
                  int bytes) {
    bool pass = true;
    std::uint32_t reference = 0;
    std::uint32_t actual = 0;
    for (int j = 0; j < bytes; ++j) {
        const std::uint8_t fdat = pairs[2 * j];
        const std::uint8_t kind = std::min<std::uint8_t>(pairs[2 * j + 1], kValueAtLeast);
        const std::uint8_t tdat = target[j];
        const std::string line = prefix + byteName(j, bytes);
        const std::string compared =
            line + kKindText[kind] + std::to_string(fdat) + " tdat = " + std::to_string(tdat);
        // Both accumulators shift for every byte, byte-compared ones too, so each value-compared
        // byte keeps its place value. For example, with kinds (match, value, value) and fdat 5, 2,
        // 3, the reference is 0x000203.
        reference <<= 8;
        actual <<= 8;
        // Byte kinds give a verdict for this byte alone and add nothing to the 24-bit values.
        if (kind <= kByteAtLeast) {
            const bool ok = kind == kNone || (kind == kMatch && tdat == fdat) ||
                            (kind == kByteAtMost && tdat <= fdat) || (kind == kByteAtLeast && tdat >= fdat);
            t.write(3, compared + verdict(ok));
            pass = pass && ok;
            continue;
        }
        t.write(3, compared);
        reference |= fdat;
        actual |= tdat;
        // The combined value is compared only at the last byte and only when that byte has a value
        // kind; that last byte's kind picks <= or >= for the whole value. For example, fdat 01 02
        // 03 "at most" against version 0x010204 gives 66052 <= 66051, FALSE.
        if (j == bytes - 1) {
            const bool ok = kind == kValueAtMost ? actual <= reference : actual >= reference;
            t.write(3, line + " Actual comparison: fdat24 = " + std::to_string(reference) +
                           " tdat24 = " + std::to_string(actual) + verdict(ok));
            pass = pass && ok;
        }
    }
    return pass;
}

// A target matches only when no criterion bit was set.
bool matches(Transcript& t, Sf2Rules rules, const Sf2Target& target) {
    return EvaluateTargetRules(t, rules, target) == 0;
}

// Clears `dest` to 0xFF and copies `count` bytes of the block's data to its start.
void load(const Sf2Block& block, std::uint32_t count, std::span<std::uint8_t> dest) {
    // The whole destination is erased first, so bytes past `count` read as 0xFF; callers check
    // that `count` fits `dest`.
    std::fill(dest.begin(), dest.end(), std::uint8_t{0xFF});
    std::copy_n(block.data.begin(), count, dest.begin());
}

}  // namespace

// Big-endian bytes in rule order: hardware type at 0-1, software type at 2-3, and the low 24 bits
// of the version at 4-6. For example, version 0x010203 gives 01 02 03.
std::array<std::uint8_t, 7> Sf2Target::bytes() const {
    return {static_cast<std::uint8_t>(hardwareType >> 8),     static_cast<std::uint8_t>(hardwareType),
            static_cast<std::uint8_t>(softwareType >> 8),     static_cast<std::uint8_t>(softwareType),
            static_cast<std::uint8_t>(softwareVersion >> 16), static_cast<std::uint8_t>(softwareVersion >> 8),
            static_cast<std::uint8_t>(softwareVersion)};
}

// Runs six rules, two per criterion, walking one pair array of 2*(2*2 + 2*2 + 2*3) = 28 bytes.
// Zero means every rule passed; otherwise the result holds the bit of each criterion with a
// failing rule.
std::uint8_t EvaluateTargetRules(Transcript& transcript, Sf2Rules rules, const Sf2Target& target) {
    const std::array<std::uint8_t, 7> targetBytes = target.bytes();
    std::uint8_t result = 0;
    const std::uint8_t* pairs = rules.data();
    for (const Criterion& c : kCriteria) {
        for (int rule = 1; rule <= 2; ++rule) {
            const std::string prefix = std::string(c.name) + "[" + std::to_string(rule) + "] ";
            if (!evaluateRule(transcript, prefix, pairs, &targetBytes[c.firstTargetByte], c.bytesPerRule))
                result |= c.bit;
            // Advances past this rule's pairs whether it passed or not, so the next rule starts at
            // its fixed offset.
            pairs += 2 * c.bytesPerRule;
        }
    }
    transcript.write(3, "Comparison result: " + std::to_string(result) + (result ? " (no match)" : " (match)"));
    transcript.write(3, "");
    return result;
}

// Returns the first block with the wanted type, a load type of 2 or 3 (unless anyLoadType is set)
// and rules matching the target. It returns file.blockCount when no block qualifies, and callers
// compare against that.
std::size_t FindSf2Block(Transcript& t, const Sf2File& file, const Sf2Target& target, std::uint8_t type,
                         bool anyLoadType, const char* what) {
    for (std::size_t i = 0; i < file.blockCount; ++i) {
        const Sf2Block& block = file.blocks[i];
        if (block.blockType() != type) continue;
        if (!anyLoadType && block.loadType() != 2 && block.loadType() != 3) continue;
        t.write(3, "Checking if SF2-block[" + std::to_string(i) + "] (" + what + ") intended for target.");
        if (matches(t, block.rules(), target)) return i;
    }
    return file.blockCount;
}

Sf2ConfigLoad LoadSf2Config(Transcript& t, const Sf2File& file, const Sf2Target& target,
                            std::span<std::uint8_t> configWriteImage) {
    const std::size_t i = FindSf2Block(t, file, target, kSf2ConfigBlock, false, "config");
    if (i == file.blockCount) return Sf2ConfigLoad::notFound;
    const Sf2Block& block = file.blocks[i];
    // Only the first half of a config block is configuration data.
    const std::uint32_t half = block.dataSize / 2;
    // Only the half actually copied must fit the configuration image.
    if (half > configWriteImage.size()) {
        t.write(0, "Error: Config size in block[" + std::to_string(i) + "] exceeds maximum size buffer can handle.");
        return Sf2ConfigLoad::tooLarge;
    }
    load(block, half, configWriteImage);
    return Sf2ConfigLoad::loaded;
}

std::uint8_t SelectSf2Blocks(Transcript& t, std::uint8_t what, const Sf2File& file, const Sf2Target& target,
                             std::span<std::uint8_t> codeBuffer, std::span<std::uint8_t> configWriteImage) {
    t.write(3, "");
    t.write(3, "Checking if SF2-file intended for target.");
    // The file's own rules gate every block. Only one error is written, chosen in the order
    // hardware, software type, then version, even when several bits are set.
    if (const std::uint8_t failed = EvaluateTargetRules(t, file.rules(), target)) {
        if (failed & kRuleHardwareType)
            t.write(0, "Error: Specified SF2-file not intended for the connected hardware type.");
        else if (failed & kRuleSoftwareType)
            t.write(0, "Error: Specified SF2-file not intended for the connected software type.");
        else
            t.write(0, "Error: Specified SF2-file not intended for the connected firmware version.");
        return kSelectError;
    }

    std::uint8_t found = 0;
    const std::size_t none = file.blockCount;
    if (what & kSelectFirmware) {
        if (const std::size_t i = FindSf2Block(t, file, target, kSf2FirmwareBlock, false, "firmware"); i != none) {
            const Sf2Block& block = file.blocks[i];
            // An oversized firmware block fails the whole selection, so nothing later is tried.
            if (block.dataSize > codeBuffer.size()) {
                t.write(0, "Error: Code size in block[" + std::to_string(i) + "] exceeds maximum size buffer can handle.");
                return kSelectError;
            }
            load(block, block.dataSize, codeBuffer);
            found |= kSelectFirmware;
        }
    }
    if (what & kSelectConfig) {
        const Sf2ConfigLoad config = LoadSf2Config(t, file, target, configWriteImage);
        // A config block that is too large is an error, while a missing one only yields the
        // warning below.
        if (config == Sf2ConfigLoad::tooLarge) return kSelectError;
        if (config == Sf2ConfigLoad::loaded) found |= kSelectConfig;
    }
    if (what & kSelectTreeFile) {
        // A tree-file block is only located here, with any load type; its data is not loaded.
        if (FindSf2Block(t, file, target, kSf2TreeFileBlock, true, "tree file") != none) found |= kSelectTreeFile;
    }
    // Takes the first tree-file block without checking its rules and reports it under the same
    // kSelectTreeFile bit.
    if (what & kSelectAnyTreeFile) {
        for (std::size_t i = 0; i < file.blockCount; ++i) {
            if (file.blocks[i].blockType() != kSf2TreeFileBlock) continue;
            t.write(3, "SF2-block[" + std::to_string(i) + "] (tree file) found.");
            found |= kSelectTreeFile;
            break;
        }
    }
    // Missing firmware or config only warns; a missing tree file leaves its bit clear without any
    // message.
    if ((what & kSelectFirmware) && !(found & kSelectFirmware))
        t.write(0, "Warning: No firmware for the connected target found in SF2-file. Skipping firmware update.");
    if ((what & kSelectConfig) && !(found & kSelectConfig))
        t.write(0, "Warning: No config for the connected target found in SF2-file. Skipping config update.");
    return found;
}

}  // namespace tarrock
