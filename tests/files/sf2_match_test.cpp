/*
 * Tests the target rules of SF2 files and the choice of blocks from them. EvaluateTargetRules is
 * fed rule arrays built with setRule and returns a mask of the failed criteria, hardware type,
 * software type or version, writing one transcript line per compared byte. SelectSf2Blocks is run
 * on files built by BuildSf2 and read back with ReadSf2File. It copies the chosen blocks into code
 * and config buffers that start filled with 0x11 and 0x22, so untouched bytes show.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "files/sf2.h"
#include "tests/files/sf2_builder.h"
#include "tests/files/transcript_lines.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// The kinds in their numeric order, 0 to 5, used as the second byte of each (fdat, kind) pair;
// values above 5 also occur in the cases below.
enum Kind : std::uint8_t { None, Match, ByteAtMost, ByteAtLeast, ValueAtMost, ValueAtLeast };

// Starts from all zero bytes, which means no comparison everywhere, and applies the entries in
// order, so a later entry overwrites bytes an earlier one set.
RuleBytes rules(std::initializer_list<std::pair<RuleAt, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>>>> set) {
    RuleBytes r{};
    for (const auto& [at, pairs] : set) setRule(r, at, pairs);
    return r;
}

// Only the returned mask is checked here; WritesEveryComparison uses a log made with level 3 to
// see the comparison lines.
std::uint8_t evaluate(const RuleBytes& r, const Sf2Target& target) {
    TranscriptLines log(0);
    return EvaluateTargetRules(log.transcript, Sf2Rules(r), target);
}

}  // namespace

TEST(EvaluateTargetRules, ResultNamesTheFailedCriteria) {
    // Target hardware 0x0201 is split into H = 2 and L = 1, and each byte must equal its fdat.
    const RuleBytes hw0201 = rules({{kHwRule1, {{0x02, Match}, {0x01, Match}}}});
    // The three version bytes form fdat24 = 0x020100 = 131328; the target's 24-bit version must
    // not exceed it, so 0x020101 fails and 0x0200FF passes.
    const RuleBytes verAtMost210 = rules({{kVerRule1, {{2, ValueAtMost}, {1, ValueAtMost}, {0, ValueAtMost}}}});
    const RuleBytes verAtLeast100 = rules({{kVerRule2, {{1, ValueAtLeast}, {0, ValueAtLeast}, {0, ValueAtLeast}}}});
    // Kind 9 behaves as ValueAtLeast: 0x00FFFF is below 0x010000 and fails.
    const RuleBytes verKind9 = rules({{kVerRule2, {{1, 9}, {0, 9}, {0, 9}}}});
    // Each software byte is checked alone: H at most 0x05, L at least 0x10.
    const RuleBytes swBytes = rules({{kSwRule2, {{0x05, ByteAtMost}, {0x10, ByteAtLeast}}}});
    // Only H and L gathered: HH counts as 0 in both values.
    const RuleBytes verLowTwo = rules({{kVerRule1, {{9, None}, {1, ValueAtMost}, {0, ValueAtMost}}}});
    // The last byte is no 24-bit kind, so the gathered value is never compared.
    const RuleBytes verNoCompare = rules({{kVerRule1, {{1, ValueAtMost}, {0, None}, {0, None}}}});
    // Hardware 0x0400 has H = 4, not 3, and version HH = 0 is below 1, so both bits are set in the
    // result.
    const RuleBytes mixed = rules({{kHwRule2, {{0x03, Match}, {0, None}}}, {kVerRule1, {{1, ByteAtLeast}}}});

    struct Case {
        const char* name;
        const RuleBytes& rules;
        Sf2Target target;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"no rules, any target", RuleBytes{}, {0xFFFF, 0x1234, 0xFFFFFF}, 0},
        {"hardware matches", hw0201, {0x0201, 0, 0}, 0},
        {"hardware low byte differs", hw0201, {0x0202, 0, 0}, kRuleHardwareType},
        {"hardware high byte differs", hw0201, {0x0101, 7, 7}, kRuleHardwareType},
        {"version 2.0.255 <= 2.1.0", verAtMost210, {0, 0, 0x0200FF}, 0},
        {"version 2.1.0 <= 2.1.0", verAtMost210, {0, 0, 0x020100}, 0},
        {"version 2.1.1 > 2.1.0", verAtMost210, {0, 0, 0x020101}, kRuleSoftwareVersion},
        {"version 1.0.0 >= 1.0.0", verAtLeast100, {0, 0, 0x010000}, 0},
        {"version 0.255.255 < 1.0.0", verAtLeast100, {0, 0, 0x00FFFF}, kRuleSoftwareVersion},
        {"kind above 5 is >=", verKind9, {0, 0, 0x00FFFF}, kRuleSoftwareVersion},
        {"bytes within limits", swBytes, {0, 0x0510, 0}, 0},
        {"high byte above its limit", swBytes, {0, 0x0610, 0}, kRuleSoftwareType},
        {"low byte below its limit", swBytes, {0, 0x050F, 0}, kRuleSoftwareType},
        {"low two bytes only", verLowTwo, {0, 0, 0x0500FF}, 0},
        {"low two bytes only, above", verLowTwo, {0, 0, 0x000101}, kRuleSoftwareVersion},
        {"24-bit kind not last", verNoCompare, {0, 0, 0xFFFFFF}, 0},
        {"two criteria fail", mixed, {0x0400, 0, 0x000000}, kRuleHardwareType | kRuleSoftwareVersion},
    };
    // The case name labels any failing expectation.
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.rules, c.target), c.expected) << c.name;
}

// With level 3 every one of the fourteen rule byte positions is logged, including those of kind
// None, as TRUE. A 24-bit comparison adds one "Actual comparison" line after its last byte. Target
// 0x0A0B becomes tdat 10 and 11; version 0x0200FF becomes 2, 0 and 255, and 131327 <= 131328.
TEST(EvaluateTargetRules, WritesEveryComparison) {
    RuleBytes r = rules({{kHwRule1, {{0x02, Match}, {0x01, Match}}},
                         {kVerRule2, {{2, ValueAtMost}, {1, ValueAtMost}, {0, ValueAtMost}}}});
    TranscriptLines log(3);
    EXPECT_EQ(EvaluateTargetRules(log.transcript, Sf2Rules(r), {0x0201, 0x0A0B, 0x0200FF}), 0);
    const std::vector<std::string> expected = {
        "HW type[1] (H) Match comparison. fdat = 2 tdat = 2 TRUE",
        "HW type[1] (L) Match comparison. fdat = 1 tdat = 1 TRUE",
        "HW type[2] (H) No comparison. fdat = 0 tdat = 2 TRUE",
        "HW type[2] (L) No comparison. fdat = 0 tdat = 1 TRUE",
        "SW type[1] (H) No comparison. fdat = 0 tdat = 10 TRUE",
        "SW type[1] (L) No comparison. fdat = 0 tdat = 11 TRUE",
        "SW type[2] (H) No comparison. fdat = 0 tdat = 10 TRUE",
        "SW type[2] (L) No comparison. fdat = 0 tdat = 11 TRUE",
        "Version[1] (HH) No comparison. fdat = 0 tdat = 2 TRUE",
        "Version[1] (H) No comparison. fdat = 0 tdat = 0 TRUE",
        "Version[1] (L) No comparison. fdat = 0 tdat = 255 TRUE",
        "Version[2] (HH) <= 24bit comparison. fdat = 2 tdat = 2",
        "Version[2] (H) <= 24bit comparison. fdat = 1 tdat = 0",
        "Version[2] (L) <= 24bit comparison. fdat = 0 tdat = 255",
        "Version[2] (L) Actual comparison: fdat24 = 131328 tdat24 = 131327 TRUE",
        "Comparison result: 0 (match)",
        "",
    };
    EXPECT_EQ(log.lines, expected);

    log.lines.clear();
    // H 10 >= 10 passes, but L 11 >= 12 fails, so the software type bit is returned and logged.
    setRule(r, kSwRule1, {{0x0A, ByteAtLeast}, {0x0C, ByteAtLeast}});
    EXPECT_EQ(EvaluateTargetRules(log.transcript, Sf2Rules(r), {0x0201, 0x0A0B, 0x0200FF}), kRuleSoftwareType);
    EXPECT_TRUE(log.contains("SW type[1] (L) >= byte comparison. fdat = 12 tdat = 11 FALSE"));
    EXPECT_TRUE(log.contains("Comparison result: 2 (no match)"));
}

namespace {

// Data is size copies of fill, so any copied byte shows which block it came from.
Sf2BlockSpec block(std::uint8_t type, std::uint8_t fill, std::size_t size, std::uint8_t loadType = 2,
                   RuleBytes rules = {}) {
    Sf2BlockSpec b;
    b.blockType = type;
    b.loadType = loadType;
    b.data.assign(size, fill);
    b.rules = rules;
    return b;
}

const RuleBytes kForHw0201 = rules({{kHwRule1, {{0x02, Match}, {0x01, Match}}}});
const RuleBytes kForHw0300 = rules({{kHwRule1, {{0x03, Match}, {0x00, Match}}}});
// Hardware 0x0201 fits kForHw0201 and not kForHw0300.
const Sf2Target kTarget{0x0201, 0x0010, 0x020100};

// Buffers are member state shared by load and select; a second select call writes into buffers the
// first may already have filled.
struct SelectSf2 : ::testing::Test {
    TranscriptLines log{3};
    Sf2File file;
    std::vector<std::uint8_t> code = std::vector<std::uint8_t>(0x80000, 0x11);
    std::vector<std::uint8_t> config = std::vector<std::uint8_t>(0x10000, 0x22);

    void load(Sf2Spec spec) {
        std::istringstream in(BuildSf2(spec));
        // An ASSERT here ends only load, not the test, so a failed read still lets select run on
        // the old file.
        ASSERT_TRUE(ReadSf2File(log.transcript, in, spec.fileName, file));
        // Cleared so that only the selection's lines are checked.
        log.lines.clear();
    }
    std::uint8_t select(std::uint8_t what) { return SelectSf2Blocks(log.transcript, what, file, kTarget, code, config); }
};

}  // namespace

// Block 0 is checked and refused by its rules. Block 1 has load type 1 and is passed over without
// a check line, while load type 3 is accepted. Block 3 is never checked because a firmware block
// was already taken.
TEST_F(SelectSf2, TakesTheFirstMatchingBlockOfEachKind) {
    Sf2Spec spec;
    spec.blocks = {
        block(kSf2FirmwareBlock, 0xA0, 100, 2, kForHw0300),  // another unit
        block(kSf2FirmwareBlock, 0xA1, 100, 1),              // load type 1: never taken here
        block(kSf2FirmwareBlock, 0xA2, 200, 3, kForHw0201),  // first that fits
        block(kSf2FirmwareBlock, 0xA3, 300, 2),              // fits too, but later
        block(kSf2ConfigBlock, 0xC0, 0x1000, 2),
    };
    load(spec);
    EXPECT_EQ(select(kSelectFirmware | kSelectConfig), kSelectFirmware | kSelectConfig);
    EXPECT_EQ(code[0], 0xA2);
    EXPECT_EQ(code[199], 0xA2);
    // The 200 copied bytes are followed by 0xFF up to the end of the buffer.
    EXPECT_EQ(code[200], 0xFF);
    EXPECT_EQ(code.back(), 0xFF);
    // Only the first half of a config block goes into the image.
    EXPECT_EQ(config[0x7FF], 0xC0);
    EXPECT_EQ(config[0x800], 0xFF);
    EXPECT_EQ(config.back(), 0xFF);
    EXPECT_TRUE(log.problems().empty());
    EXPECT_TRUE(log.contains("Checking if SF2-block[0] (firmware) intended for target."));
    EXPECT_FALSE(log.contains("Checking if SF2-block[1] (firmware) intended for target."));
    EXPECT_TRUE(log.contains("Checking if SF2-block[2] (firmware) intended for target."));
    EXPECT_FALSE(log.contains("Checking if SF2-block[3] (firmware) intended for target."));
    EXPECT_TRUE(log.contains("Checking if SF2-block[4] (config) intended for target."));
}

TEST_F(SelectSf2, MissingConfigIsOnlyAWarning) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2FirmwareBlock, 0xA0, 64), block(kSf2ConfigBlock, 0xC0, 64, 2, kForHw0300)};
    load(spec);
    // The config block's rules name another unit, so only the firmware bit comes back.
    EXPECT_EQ(select(kSelectFirmware | kSelectConfig), kSelectFirmware);
    EXPECT_EQ(code[0], 0xA0);
    EXPECT_EQ(config[0], 0x22);  // untouched
    EXPECT_EQ(log.problems(), std::vector<std::string>{
                                  "Warning: No config for the connected target found in SF2-file. Skipping config update."});

    log.lines.clear();
    // Asking also for a tree file, which this file lacks, adds no further problem line.
    EXPECT_EQ(select(kSelectConfig | kSelectFirmware | kSelectTreeFile), kSelectFirmware);
    EXPECT_EQ(log.problems().size(), 1u);
}

TEST_F(SelectSf2, NoFirmwareForTheTargetIsAWarning) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2FirmwareBlock, 0xA0, 64, 2, kForHw0300)};
    load(spec);
    // Nothing is selected, so the code buffer keeps its 0x11 fill.
    EXPECT_EQ(select(kSelectFirmware), 0);
    EXPECT_EQ(code[0], 0x11);
    EXPECT_EQ(log.problems(), std::vector<std::string>{"Warning: No firmware for the connected target found in "
                                                       "SF2-file. Skipping firmware update."});
}

// These rules sit in the file header, not in a block. When they fail, the result is kSelectError
// with one error line, and no block is copied. Software 0x0010 fails the 0x11 L match; version
// 0x020100 fails >= 3.0.0.
TEST_F(SelectSf2, AFileForOtherUnitsStopsTheRun) {
    struct Case {
        RuleBytes rules;
        const char* error;
    };
    const Case cases[] = {
        {kForHw0300, "Error: Specified SF2-file not intended for the connected hardware type."},
        {rules({{kSwRule2, {{0, Match}, {0x11, Match}}}}),
         "Error: Specified SF2-file not intended for the connected software type."},
        {rules({{kVerRule1, {{3, ValueAtLeast}, {0, ValueAtLeast}, {0, ValueAtLeast}}}}),
         "Error: Specified SF2-file not intended for the connected firmware version."},
        // Hardware and version both fail: the hardware line is written.
        {rules({{kHwRule1, {{9, Match}}}, {kVerRule1, {{3, ByteAtLeast}}}}),
         "Error: Specified SF2-file not intended for the connected hardware type."},
    };
    for (const Case& c : cases) {
        Sf2Spec spec;
        // File-level rules only; the single block has all-zero rules.
        spec.rules = c.rules;
        spec.blocks = {block(kSf2FirmwareBlock, 0xA0, 64)};
        load(spec);
        EXPECT_EQ(select(kSelectFirmware), kSelectError);
        EXPECT_EQ(log.problems(), std::vector<std::string>{c.error});
        EXPECT_EQ(code[0], 0x11);
    }
}

TEST_F(SelectSf2, TreeFiles) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2TreeFileBlock, 0x70, 16, 1, kForHw0300), block(kSf2ConfigBlock, 0xC0, 64)};
    load(spec);
    // Meant for the target: the only tree file is for another unit.
    EXPECT_EQ(select(kSelectTreeFile), 0);
    EXPECT_TRUE(log.contains("Checking if SF2-block[0] (tree file) intended for target."));
    // Any tree file: found whatever its rules and load type.
    log.lines.clear();
    // kSelectAnyTreeFile takes the tree file despite its rules naming another unit and its load
    // type 1, and reports it as kSelectTreeFile.
    EXPECT_EQ(select(kSelectAnyTreeFile), kSelectTreeFile);
    EXPECT_TRUE(log.contains("SF2-block[0] (tree file) found."));
    EXPECT_TRUE(log.problems().empty());

    spec.blocks[0].rules = kForHw0201;
    load(spec);
    // Once its rules fit the target, the load type 1 tree file is selected.
    EXPECT_EQ(select(kSelectTreeFile), kSelectTreeFile);
}
