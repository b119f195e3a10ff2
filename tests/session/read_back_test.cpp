// The read-back of written flash: when it runs (the policy and the line), units
// that refuse flash reads, the erase blocks written again when a sector reads back
// wrong, and the retries of writes, reads and resets that lost their replies.

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t kNever = 0, kOnErrors = 1, kAlways = 2;
constexpr const char* kNotAvailable = "Flash read-back not available on this unit; relying on the checksum";

struct ReadBackBench : RunBench {
    explicit ReadBackBench(const sim::UnitOptions& unit, std::uint8_t policy) : RunBench(unit, {.debugLevel = 2}) {
        options.FirmwareReadBack = policy;
        ImageSpec spec;
        spec.dataEnd = 0xC000;
        useFirmware(type4Image(spec));
    }
    std::size_t reads() const { return countOf(received, command::FlashRead); }
    std::size_t linesEqualTo(const std::string& text) const { return std::ranges::count(memo.lines, text); }
};

}  // namespace

TEST(ReadBack, ThePolicyTheLineAndTheUnitDecideWhetherWrittenFlashIsReadBack) {
    struct Case {
        const char* name;
        std::uint8_t policy;
        bool noisy;             // replies get lost now and then
        bool refuses;           // the unit answers flash reads with F1
        bool readsBack;         // flash reads beyond the one that finds the refusal
    };
    const Case cases[] = {
        {"never, clean line, unit reads", kNever, false, false, false},
        {"never, noisy line, unit reads", kNever, true, false, false},
        {"never, noisy line, unit refuses", kNever, true, true, false},
        {"on errors, clean line, unit reads", kOnErrors, false, false, false},
        {"on errors, clean line, unit refuses", kOnErrors, false, true, false},
        {"on errors, noisy line, unit reads", kOnErrors, true, false, true},
        {"on errors, noisy line, unit refuses", kOnErrors, true, true, false},
        {"always, clean line, unit reads", kAlways, false, false, true},
        {"always, clean line, unit refuses", kAlways, false, true, false},
        {"always, noisy line, unit reads", kAlways, true, false, true},
        {"always, noisy line, unit refuses", kAlways, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitOptions unit = unitOptions(4);
        if (c.noisy) unit.faults = sim::FaultOptions{.seed = 3, .dropRate = 0.03};
        if (c.refuses) unit.flashReads = sim::FlashReads::notLoggedOn;
        ReadBackBench bench(unit, c.policy);

        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_TRUE(bench.wrote("Firmware update completed successfully!"));
        EXPECT_TRUE(flashHoldsImage(bench));
        const bool asked = c.policy == kAlways || (c.policy == kOnErrors && c.noisy);
        if (c.readsBack) {
            EXPECT_GT(bench.reads(), 16u);
        } else if (c.refuses && asked) {
            // One refusal ends the read-back for the whole update, with one warning.
            EXPECT_GE(bench.reads(), 1u);
            EXPECT_LE(bench.reads(), 4u);
            EXPECT_EQ(bench.linesEqualTo(kNotAvailable), 1u);
        } else {
            // Exactly the frames of an update without read-back.
            EXPECT_EQ(bench.reads(), 0u);
            EXPECT_FALSE(bench.wrote(kNotAvailable));
        }
        if (c.policy == kOnErrors && !c.noisy) {
            EXPECT_TRUE(bench.wrote("Flash read-back skipped: no line errors during this update"));
        }
    }
}

TEST(ReadBack, AUnitThatRefusesReadsInAnyWayIsUpdatedOnItsChecksum) {
    for (const sim::FlashReads refusal : {sim::FlashReads::notImplemented, sim::FlashReads::unanswered}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        sim::UnitOptions unit = unitOptions(4);
        unit.flashReads = refusal;
        ReadBackBench bench(unit, kAlways);
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_EQ(bench.linesEqualTo(kNotAvailable), 1u);
        EXPECT_TRUE(bench.wrote("Firmware update completed successfully!"));
        EXPECT_TRUE(flashHoldsImage(bench));
    }
}

TEST(ReadBack, OnlyTheSectorsThatWereSentAreReadBack) {
    // Without FF elimination of whole sectors the application area runs to the end
    // of the flash; its blank sectors inside an erase block are not sent, so they
    // are no part of the new image and are not read back.
    ReadBackBench bench(unitOptions(4), kAlways);
    bench.options.FirmwareFFElimination = false;
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    const std::size_t writes = countOf(bench.received, command::FlashWriteType4);
    EXPECT_LT(writes, 16u + 16u + 496u);
    EXPECT_EQ(bench.reads(), writes);
}

// The unit's flash is damaged at sector 31 as flash reads arrive: at the first one
// only, or at every one.
class DamagedSector : public testing::TestWithParam<bool> {};

TEST_P(DamagedSector, ASectorThatReadsBackWrongHasItsEraseBlockWrittenAgain) {
    const bool always = GetParam();
    ReadBackBench bench(unitOptions(2), kAlways);
    Bytes image = type4Image();
    putPattern(image, 0xF00, 0x1000, 1);  // the last loader sector carries data
    bench.useFirmware(image);
    int reads = 0;
    bench.unit.trace = [&](const std::string& line) {
        if (!line.starts_with("<- type 31") || (++reads > 1 && !always)) return;
        const std::uint8_t damaged[] = {0x00};
        bench.unit.flash().program(31 * 256, damaged);
    };
    const auto result = bench.start();
    if (always) {
        EXPECT_EQ(result->end, RunEnd::failed);
        EXPECT_TRUE(bench.wrote("Flash sector 31 reads back wrong; writing erase block 7 again (2 of 2)"));
        EXPECT_TRUE(bench.wrote("Flash verify failed at sector: 31"));
        EXPECT_FALSE(bench.wrote("Boot swap command completed ok."));
    } else {
        EXPECT_EQ(result->end, RunEnd::finished);
        EXPECT_TRUE(bench.wrote("Flash sector 31 reads back wrong; writing erase block 7 again (1 of 2)"));
        EXPECT_FALSE(bench.wrote("Flash verify failed at sector: 31"));
        EXPECT_TRUE(flashHoldsImage(bench));
    }
}

INSTANTIATE_TEST_SUITE_P(OnceOrAlways, DamagedSector, testing::Bool(),
                         [](const auto& info) { return info.param ? "Always" : "Once"; });

TEST(Recovery, ACommandWhoseRepliesAreLostIsRepeatedWhereThatIsSafe) {
    struct Case {
        const char* name;
        std::uint8_t command;
        int lostReplies;  // each transmission is one; 4 use up a command's resends
        bool lowSpeed;
        bool succeeds;
        const char* line;
    };
    const Case cases[] = {
        {"a write that used up its resends", command::FlashWriteType4, 4, false, true,
         "Flash write of sector 16 unconfirmed; writing block 4 again from its erase (retry 1 of 2)"},
        {"a write that used them up three times", command::FlashWriteType4, 12, false, false,
         "Flash write failed! See transcript for details"},
        {"a read that used up its resends", command::FlashRead, 5, false, true,
         "No reply to the flash read of sector 16; reading again (1 of 3)"},
        {"a reset answered by the unit's announcement", command::Reset, 1, true, true,
         "Reset reply lost, but the target has restarted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitOptions unit = unitOptions(4);
        unit.faults.lostReplyCommand = c.command;
        unit.faults.lostReplies = c.lostReplies;
        ReadBackBench bench(unit, kAlways);
        bench.options.LowSpeedOnly = c.lowSpeed;
        const auto result = bench.start();
        EXPECT_EQ(result->end, c.succeeds ? RunEnd::finished : RunEnd::failed);
        EXPECT_TRUE(bench.wrote(c.line)) << c.line;
        if (c.succeeds) {
            EXPECT_TRUE(flashHoldsImage(bench));
        }
    }
}
