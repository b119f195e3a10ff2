/*
 * Tests the firmware-image checks: the 16-bit checksum, the last-data-byte search, the old-style
 * hardware table and handleFwBuffer. handleFwBuffer reads the new-style or old-style information
 * block from a loaded image, fills the fromFile labels and the image fields, and sizes the code.
 * When AddChecksum is set it also writes a checksum into the image. A true result means the image
 * was refused, and each refusal is checked by its last transcript lines and any message box.
 */
#include "files/firmware_image.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "tests/files/fixtures.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// The checksum as the format describes it: every byte below `size` except the two
// stored checksum bytes, modulo 65536.
std::uint16_t referenceChecksum(const Bytes& image, std::uint32_t size) {
    // Summing in 32 bits and truncating at the end equals adding modulo 65536; for example, a sum
    // of 0x12345 gives 0x2345.
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        if (i != 0x100B && i != 0x100C) sum += image[i];
    return static_cast<std::uint16_t>(sum);
}

// kContact is the closing line of the unsupported-hardware refusal; kNoInfo is the refusal line
// when no usable information block exists.
const std::string kContact = "Contact your Hedvik representative for an updated version of the Kelm Tarrock software.";
const std::string kNoInfo =
    "No hardware type and Flash BIOS core information exists in file. You need a newer firmware file. "
    "Operation failed.";

// Changing the two checksum bytes keeps the sum, changing 0x1008 alters it, and a byte at the
// count itself is never read.
TEST(Csum16, LeavesOutTheStoredChecksumButCountsItsMarker) {
    Bytes image = blankImage();
    putPattern(image, 0, 0x2000);
    const std::uint16_t before = csum16(image, 0x2000);
    EXPECT_EQ(before, referenceChecksum(image, 0x2000));
    image[0x100B] ^= 0x5A;
    image[0x100C] ^= 0xA5;
    EXPECT_EQ(csum16(image, 0x2000), before);
    image[0x1008] ^= 1;
    const std::uint16_t withMarkerChanged = csum16(image, 0x2000);
    EXPECT_NE(withMarkerChanged, before);
    image[0x2000] ^= 1;  // beyond the count
    EXPECT_EQ(csum16(image, 0x2000), withMarkerChanged);
}

// Expects the index of the last byte below size that is not 0xFF, or -1 when there is none; the
// row with size 100 shows that a size past the end is clipped to the image.
TEST(LastNonFF, FindsTheLastDataByteWithinTheSize) {
    const Bytes image = {0x00, 0xFF, 0x12, 0xFF, 0xFF};
    struct Row {
        std::size_t size;
        std::int64_t last;
    };
    for (const Row& row : {Row{5, 2}, Row{2, 0}, Row{1, 0}, Row{0, -1}, Row{100, 2}})
        EXPECT_EQ(info::lastNonFF(image, row.size), row.last) << "size " << row.size;
    EXPECT_EQ(info::lastNonFF(blankImage(), 0x80000), -1);
}

// Known hardware types give sectors per block and a maximum sector count; 0, unlisted types and
// values above 16 bits such as 0x10002 give no layout.
TEST(OldStyleLayout, KnownAndUnknownHardwareTypes) {
    struct Row {
        std::uint32_t hardwareType;
        int sectorsPerBlock, maxFlashSectors;  // 0: unknown
    };
    for (const Row& r : {Row{1, 8, 240}, Row{2, 4, 240}, Row{0x0101, 4, 240}, Row{0x0102, 4, 512},
                         Row{0x0A01, 4, 512}, Row{0, 0, 0}, Row{3, 0, 0}, Row{0x0103, 0, 0}, Row{0x10002, 0, 0}}) {
        const auto layout = info::oldStyleLayout(r.hardwareType);
        ASSERT_EQ(layout.has_value(), r.maxFlashSectors != 0) << r.hardwareType;
        if (!layout) continue;
        EXPECT_EQ(layout->sectorsPerBlock, r.sectorsPerBlock) << r.hardwareType;
        EXPECT_EQ(layout->maxFlashSectors, r.maxFlashSectors) << r.hardwareType;
    }
}

// ---- handleFwBuffer ----

struct HandleFwBuffer : ::testing::Test, Window {
    // The pattern fills 0x1100 up to 0x13FF, which is 5119, the last data address the transcript
    // expects; at 256 bytes per sector that is sector 19.
    HandleFwBuffer() { putPattern(image.code, 0x1100, 0x1400); }
    // handle uses the fixture's own context, so fromFile, memo and boxes build up across calls
    // within one test.
    bool handle() { return handleFwBuffer(context(), image); }
    std::vector<std::string> problems() const { return memo.problems(); }
};

TEST_F(HandleFwBuffer, NewStyleImageIsShownSizedAndGetsAChecksum) {
    putNewStyleInfo(image.code);
    putApplicationInfo(image.code, 0x030405, 0x0777);
    Bytes expected = image.code;
    // The load writes these three bytes at 0x1008-0x100A before summing, so they count in the
    // checksum computed next.
    expected[0x1008] = 0x63, expected[0x1009] = 0x10, expected[0x100A] = 0x27;
    // 512 sectors at 256 bytes give the code size 0x20000 (131072) over which the checksum runs.
    const std::uint16_t checksum = referenceChecksum(expected, 0x20000);
    expected[0x100B] = static_cast<std::uint8_t>(checksum), expected[0x100C] = static_cast<std::uint8_t>(checksum >> 8);

    const Bytes loaded = image.code;
    // linesWithLevels needs fresh state for each run, so each run copies the loaded bytes into a
    // new FirmwareImage.
    const auto transcript = linesWithLevels([&](Transcript& t) {
        FirmwareImage fresh;
        fresh.code = loaded;
        EXPECT_FALSE(handleFwBuffer({t, options, fromFile, boxes}, fresh));
        EXPECT_EQ(fresh.code, expected);
    });
    // Each number is the lowest transcript level at which its line appears.
    const std::vector<Line> lines = {
        {1, "handleFwBuffer(): Flash type from file: 2"},
        {1, "handleFwBuffer(): Flash sectors per block info from file: 8"},
        {1, "handleFwBuffer(): Max number of flash sectors from file: 512"},
        {1, "handleFwBuffer(): Using maximum code buffer size: 131072"},
        {1, "Adding checksum to firmware."},
        {2, "Calculated CSUM: " + std::to_string(checksum) + ", maxBufferSize: 131072"},
        {2, "File last non FF code byte at adress: 5119"},
        {2, "File last data sector: 19"},
    };
    EXPECT_EQ(transcript, lines);

    // The image is still unchanged here, since the transcript runs worked on copies; this load
    // fills the fixture's labels and fields.
    EXPECT_FALSE(handle());
    // Versions show as three dotted decimal bytes (0x02010E gives "2.1.14"), types in decimal
    // (0x0123 gives "291"), and checksums as four hex digits.
    EXPECT_EQ(fromFile.FBVer, "2.1.14");
    EXPECT_EQ(fromFile.FBType, "291");
    EXPECT_EQ(fromFile.HWType, "1025");
    EXPECT_EQ(fromFile.ProtVer, "4");
    EXPECT_EQ(fromFile.StoredCsum, "Not stored");
    EXPECT_EQ(fromFile.CalcCsum, hex(checksum, 4));
    EXPECT_EQ(image.flashBiosVersion, 0x02010Eu);
    EXPECT_EQ(image.flashBiosType, 0x0123u);
    EXPECT_EQ(image.hardwareType, 0x0401u);
    EXPECT_EQ(image.flashType, 2);
    EXPECT_EQ(image.flashSectorsPerBlock, 8u);
    EXPECT_EQ(image.maxFlashSectors, 512u);
    EXPECT_EQ(image.applicationVersion, 0x030405u);
    EXPECT_EQ(image.applicationType, 0x0777u);
    EXPECT_EQ(image.calculatedChecksum, checksum);
    EXPECT_EQ(image.lastDataSector, 19u);
}

// After the first load writes a checksum, the second load finds it stored and equal to the
// calculated one, so no mismatch is reported.
TEST_F(HandleFwBuffer, AnAddedChecksumIsFoundAgainOnTheNextLoad) {
    putOldStyleInfo(image.code);
    ASSERT_FALSE(handle());
    const std::string added = fromFile.CalcCsum;
    EXPECT_FALSE(handle());
    EXPECT_EQ(fromFile.StoredCsum, added);
    EXPECT_EQ(fromFile.CalcCsum, added);
    EXPECT_FALSE(memo.contains("Error: Stored checksum does not match calculated checksum!"));
}

// With AddChecksum off the bytes stay as loaded, yet the checksum is still calculated over the
// old-style size 0xF000.
TEST_F(HandleFwBuffer, WithAddChecksumOffTheImageStaysAsLoaded) {
    options.AddChecksum = false;
    putOldStyleInfo(image.code);
    const Bytes loaded = image.code;
    EXPECT_FALSE(handle());
    EXPECT_EQ(image.code, loaded);
    EXPECT_EQ(fromFile.StoredCsum, "Not stored");
    EXPECT_EQ(image.calculatedChecksum, referenceChecksum(loaded, 0xF000));
    EXPECT_EQ(image.applicationVersion, 0u);
}

TEST_F(HandleFwBuffer, AChangedByteInsideTheCodeSizeIsCaughtOutsideIsNot) {
    // An old-style size of 0xF000 puts 0xF000 outside the sum and 0xEFFF inside it.
    putOldStyleInfo(image.code);  // hardware type 2: 0xF000 bytes
    info::addChecksum(image.code, 0xF000);
    const std::string stored = hex(info::storedChecksum(image.code), 4);

    image.code[0xF000] = 0x00;
    EXPECT_FALSE(handle());

    image.code[0xEFFF] = 0x00;
    // The mismatch refuses the load with one error and a closing warning line.
    EXPECT_TRUE(handle());
    EXPECT_EQ(problems(), (std::vector<std::string>{"Error: Stored checksum does not match calculated checksum!"}));
    EXPECT_EQ(memo.lines.back(), "Hex/S19/S28/SFD file contents jeopardized!");
    EXPECT_EQ(fromFile.StoredCsum, stored);
    // StoredCsum keeps the value written by addChecksum, while CalcCsum shows the sum of the
    // changed image.
    EXPECT_EQ(fromFile.CalcCsum, hex(referenceChecksum(image.code, 0xF000), 4));
}

TEST_F(HandleFwBuffer, CodeSizeLimitIsTheBufferAndTheSectorCountIsBigEndian) {
    options.AddChecksum = false;  // each load below sizes the same buffer anew
    // The sector count at 0xE7-0xE8 is big-endian and times 256 gives the code size, capped at
    // 524288: 2048 sectors fit exactly, and 2049 give 524544 and are refused.
    putNewStyleInfo(image.code, {.maxFlashSectors = 2048});
    EXPECT_FALSE(handle());
    EXPECT_TRUE(memo.contains("handleFwBuffer(): Using maximum code buffer size: 524288"));

    putNewStyleInfo(image.code, {.maxFlashSectors = 2049});
    EXPECT_TRUE(handle());
    EXPECT_EQ(memo.lines.back(), "handleFwBuffer(): Error - reported code size from file:524544 exceeds max code "
                                 "buffer size: 524288. Bailing out.");

    // The bytes 0x02 0x00 set 512 sectors, so the maximum code size becomes 0x20000.
    image.code[0xE7] = 0x02, image.code[0xE8] = 0x00;
    EXPECT_FALSE(handle());
    EXPECT_EQ(image.maxCodeSize(), 0x20000u);
}

// With both blocks present the new style is used; zeroing 0xD8 breaks the new-style marker, so
// only the old block is read.
TEST_F(HandleFwBuffer, OldStyleImageTakesItsLayoutFromTheHardwareTable) {
    options.AddChecksum = false;  // each load below sizes the same buffer anew
    putOldStyleInfo(image.code, {.hardwareType = 2});
    putNewStyleInfo(image.code, {.hardwareType = 0x0401});  // the new style wins here
    EXPECT_FALSE(handle());
    EXPECT_EQ(image.hardwareType, 0x0401u);

    image.code[0xD8] = 0;  // only old-style information left
    const auto transcript = linesWithLevels([&](Transcript& t) {
        EXPECT_FALSE(handleFwBuffer({t, options, fromFile, boxes}, image));
    });
    EXPECT_EQ(transcript.front(), (Line{3, "handleFwBuffer(): Using maximum code buffer size: 0x0000F000"}));
    EXPECT_EQ(fromFile.FBVer, "1.2.3");
    EXPECT_EQ(fromFile.HWType, "2");
    EXPECT_EQ(fromFile.ProtVer, "3");
    // Hardware type 2's table row supplies 4 sectors per block and 240 sectors.
    EXPECT_EQ(image.flashType, 1);
    EXPECT_EQ(image.flashSectorsPerBlock, 4u);
    EXPECT_EQ(image.maxFlashSectors, 240u);
}

// Without the second old-style marker at 0x198 the load is refused, unless ExpertLevel is 2. In
// that case hardware type 1 and protocol 1 are reported, with the sectors per block of type 1's
// table row.
TEST_F(HandleFwBuffer, OldStyleWithoutHardwareInfoLoadsOnlyAtExpertLevel2) {
    putOldStyleInfo(image.code, {.hardwareMarker = false});
    EXPECT_TRUE(handle());
    EXPECT_EQ(memo.lines.back(), kNoInfo);

    options.ExpertLevel = 2;
    EXPECT_FALSE(handle());
    EXPECT_EQ(fromFile.HWType, "1");
    EXPECT_EQ(fromFile.ProtVer, "1");
    EXPECT_EQ(image.flashSectorsPerBlock, 8u);
}

// Each case builds a fresh Window so labels, lines and boxes do not carry over; only the protocol
// and hardware refusals show a box.
TEST_F(HandleFwBuffer, Refusals) {
    const std::string protocolBox =
        "Operation failed!\nFile contains an unsupported protocol version.\nContact your Hedvik representative for "
        "an updated version\nof the Kelm Tarrock software.";
    const std::string hardwareBox =
        "Operation failed!\nFile contains an unsupported hardware type code.\nContact your Hedvik representative "
        "for an updated version\nof the Kelm Tarrock software.";
    struct Case {
        const char* what;
        std::function<void(Bytes&)> prepare;
        std::vector<std::string> lastLines;
        std::string box;
    };
    const Case cases[] = {
        {"block version 2", [](Bytes& c) { putNewStyleInfo(c, {.blockVersion = 2}); },
         {"Invalid infomation type 4 version: 2 in file. Operation failed."}, ""},
        {"new-style protocol 5", [](Bytes& c) { putNewStyleInfo(c, {.protocolVersion = 5}); },
         {"File contains unsupported protocol version: 5"}, protocolBox},
        {"old-style protocol 5", [](Bytes& c) { putOldStyleInfo(c, {.protocolVersion = 5}); },
         {"File contains unsupported protocol version: 5"}, protocolBox},
        {"unknown hardware", [](Bytes& c) { putOldStyleInfo(c, {.hardwareType = 3}); },
         {"File contains unsupported hardware type code:3", kContact}, hardwareBox},
        {"no information", [](Bytes&) {}, {kNoInfo}, ""},
    };
    for (const Case& c : cases) {
        Window w;
        c.prepare(w.image.code);
        EXPECT_TRUE(handleFwBuffer(w.context(), w.image)) << c.what;
        // Only the last lines are compared, as many as the case lists.
        const std::vector<std::string> tail(w.memo.lines.end() - static_cast<long>(c.lastLines.size()),
                                            w.memo.lines.end());
        EXPECT_EQ(tail, c.lastLines) << c.what;
        if (c.box.empty()) {
            EXPECT_TRUE(w.boxes.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(w.boxes.shown.size(), 1u) << c.what;
            EXPECT_EQ(w.boxes.shown[0], std::pair(c.box, std::string("Kelm Tarrock"))) << c.what;
        }
    }
}

// After a good load, the cleared image is refused, every label reads "Not valid", and the fields
// read before are zeroed.
TEST_F(HandleFwBuffer, NoInformationMarksTheLabelsAndClearsTheFields) {
    putNewStyleInfo(image.code);
    ASSERT_FALSE(handle());
    ClearFirmwareImage(image);
    EXPECT_TRUE(handle());
    for (const std::string& label : {fromFile.FBVer, fromFile.FBType, fromFile.HWType, fromFile.ProtVer})
        EXPECT_EQ(label, "Not valid");
    EXPECT_EQ(image.flashBiosVersion, 0u);
    EXPECT_EQ(image.hardwareType, 0u);
    EXPECT_EQ(image.maxFlashSectors, 0u);
}

}  // namespace
