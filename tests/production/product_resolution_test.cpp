/*
 * Tests ProductionRun::ResolveProductionUnit. It rereads product.ini for the selected product and
 * takes the keys named by the low byte of the hardware type. It then checks that the label,
 * configuration, pre-programming and firmware files exist. The table-driven cases each build a
 * fresh ProductionBench and compare either the log line built from the chosen files or the single
 * error reported. Further tests cover the configuration flags, a catalogue changed since
 * selection, and a missing selection.
 */
#include <gtest/gtest.h>

#include "tests/production/production_fixture.h"

namespace tarrock::test {
namespace {

constexpr const char* kLogStart = "2020-03-14 10:00:00, FN:FN7, PN:";

// One row of the table. The defaults are hardware type 3, no pre-programming and product 12345-R3,
// so most rows set only name, keys, files and the expected text.
struct ResolutionCase {
    const char* name;
    const char* keys;                // of the product section, after ProdNo and Desc
    std::vector<const char*> files;  // in the application folder
    const char* expected;            // the log line after "PN:12345-R3", or the error ("<app>": the folder)
    std::uint32_t hardwareType = 3;
    const char* preprogramming = "None";
    const char* productNumber = "12345-R3";  // as the catalogue and the selection have it
};
// gtest calls PrintTo to name a parameter, so a failing row shows its name instead of its bytes.
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

// Keys for all three files. Rows that pair them with too few files test the missing-file errors.
const char* kAllFiles = "R3-PrinterLabel=l.txt\nR3-ConfigFile=c.cfg\nR3-FWFile=f.hex\n";

std::vector<ResolutionCase> resolutionCases() {
    // Rows up to the blank line resolve and the rest fail. Only the low byte of the hardware type
    // picks the Rn keys and appears after HW, so 0x0103 resolves like 3, while 0x0104 clashes with
    // the R3 at the end of the product number. A product without an -Rn mark takes the unit's
    // type, and one ending in a bare -R is invalid. File keys win over directory keys, and a
    // directory must hold exactly one file that does not start with a dot. NONE counts as no key,
    // and a pre-programming file replaces the configuration and comes first.
    return {
        {"files", kAllFiles, {"label-files/l.txt", "std-cfg-files/c.cfg", "fw-files/f.hex"},
         ",HW:3, Lbl:l.txt, Cfg:c.cfg, FW:f.hex"},
        {"low byte of the hardware type", kAllFiles, {"label-files/l.txt", "std-cfg-files/c.cfg", "fw-files/f.hex"},
         ",HW:3, Lbl:l.txt, Cfg:c.cfg, FW:f.hex", 0x0103},
        {"file keys win over directory keys",
         "R3-PrinterLabel=l.txt\nR3-ConfigFile=c.cfg\nR3-ConfigDir=cd\nR3-FWFile=f.hex\nR3-FWDir=fd\n",
         {"label-files/l.txt", "std-cfg-files/c.cfg", "fw-files/f.hex"}, ",HW:3, Lbl:l.txt, Cfg:c.cfg, FW:f.hex"},
        {"directories with one file each", "R3-PrinterLabel=l.txt\nR3-ConfigDir=cd\nR3-FWFile=NONE\nR3-FWDir=fd\n",
         {"label-files/l.txt", "std-cfg-files/cd/one.cfg", "std-cfg-files/cd/.hidden", "fw-files/fd/v2.hex"},
         ",HW:3, Lbl:l.txt, Cfg:one.cfg, FW:v2.hex"},
        {"no configuration", "R3-PrinterLabel=l.txt\nR3-FWFile=f.hex\n", {"label-files/l.txt", "fw-files/f.hex"},
         ",HW:3, Lbl:l.txt, Cfg:NONE, FW:f.hex"},
        {"pre-programming replaces the configuration", kAllFiles,
         {"label-files/l.txt", "fw-files/f.hex", "preprog-cfg-files/pp-12345-R3-abcdefgh.cfg"},
         ",HW:3, Cfg:pp-12345-R3-abcdefgh.cfg, Lbl:l.txt, FW:f.hex", 3, "abcdefgh"},
        {"product without a hardware-type mark", "R7-PrinterLabel=l.txt\nR7-FWFile=f.hex\n",
         {"label-files/l.txt", "fw-files/f.hex"}, ",HW:7, Lbl:l.txt, Cfg:NONE, FW:f.hex", 7, "None", "12345"},

        {"pre-programming file missing", kAllFiles, {"label-files/l.txt", "fw-files/f.hex"},
         "Error: Could not open pre-programming file: <app>/preprog-cfg-files/pp-12345-R3-abcdefgh.cfg", 3, "abcdefgh"},
        {"another hardware type", kAllFiles, {}, "Error: Incorrect target hardware type: 4 product.ini wants type: 3",
         0x0104},
        {"mark at the end", kAllFiles, {}, "Error: Invalid product number in product.ini: 12345-R", 3, "None",
         "12345-R"},
        {"no label key", "R3-ConfigFile=c.cfg\nR3-FWFile=f.hex\nR4-PrinterLabel=l.txt\n", {},
         "Error: No label file specified in product.ini for product no: 12345-R3 hardware type no: 3"},
        {"label file missing", kAllFiles, {}, "Error: Could not open label file: <app>/label-files/l.txt"},
        {"config file missing", kAllFiles, {"label-files/l.txt", "fw-files/f.hex"},
         "Error: Could not open config file: <app>/std-cfg-files/c.cfg"},
        {"config directory empty", "R3-PrinterLabel=l.txt\nR3-ConfigDir=cd\nR3-FWFile=f.hex\n",
         {"label-files/l.txt", "fw-files/f.hex", "std-cfg-files/cd/.hidden"},
         "Error: No config file found in specified config directory: <app>/std-cfg-files/cd"},
        {"config directory with two files", "R3-PrinterLabel=l.txt\nR3-ConfigDir=cd\nR3-FWFile=f.hex\n",
         {"label-files/l.txt", "fw-files/f.hex", "std-cfg-files/cd/a.cfg", "std-cfg-files/cd/b.cfg"},
         "Error: Multiple files exists in specified config directory: <app>/std-cfg-files/cd"},
        {"no firmware keys", "R3-PrinterLabel=l.txt\nR3-FWFile=NONE\n", {"label-files/l.txt"},
         "Error: No firmware file specified in product.ini for product no: 12345-R3 hardware type no: 3"},
        {"firmware directory missing", "R3-PrinterLabel=l.txt\nR3-FWDir=fd\n", {"label-files/l.txt"},
         "Error: No firmware file found in specified firmware directory: <app>/fw-files/fd"},
        {"firmware directory with two files", "R3-PrinterLabel=l.txt\nR3-FWDir=fd\n",
         {"label-files/l.txt", "fw-files/fd/a.hex", "fw-files/fd/b.hex"},
         "Error: Multiple files exists in specified firmware directory: <app>/fw-files/fd"},
        {"firmware file is a folder", kAllFiles, {"label-files/l.txt", "std-cfg-files/c.cfg", "fw-files/f.hex/x"},
         "Error: Could not open firmware file: <app>/fw-files/f.hex"},
    };
}

// "<app>" and the path after it, as the system writes the path.
std::string withApp(std::string text, const std::filesystem::path& app) {
    const std::size_t at = text.find("<app>/");
    if (at == std::string::npos) return text;
    // Only the first "<app>/" is replaced, and the 6 skipped is its length. The rest becomes a
    // path under `app`, and make_preferred gives it the platform's separators, as the run writes
    // paths.
    return text.substr(0, at) + (app / text.substr(at + 6)).make_preferred().string();
}

class ResolutionTest : public testing::TestWithParam<ResolutionCase> {};

// Each row runs on its own bench and temporary folder.
TEST_P(ResolutionTest, ChoosesTheProductsFilesOrSaysWhyNot) {
    const ResolutionCase& c = GetParam();
    ProductionBench bench;
    bench.catalogue("[Product1]\nProdNo=" + std::string(c.productNumber) + "\nDesc=Box\n" + c.keys);
    for (const char* file : c.files) put(bench.dir.path(), file);
    // The selection must hold the row's product number, because resolution compares it with the
    // catalogue's ProdNo.
    bench.ProductNumbers = {c.productNumber};
    bench.preprogramming = c.preprogramming;

    const bool resolved = bench.run.ResolveProductionUnit(c.hardwareType);
    const std::string expected = withApp(c.expected, bench.dir.path());
    // An error row must report exactly one problem and leave FirmwareFile empty.
    if (expected.starts_with("Error")) {
        EXPECT_FALSE(resolved);
        EXPECT_EQ(bench.memo.problems(), std::vector<std::string>{expected});
        EXPECT_EQ(bench.options.FirmwareFile, "") << "a failed unit changes none of the window's files";
    } else {
        // On failure the whole transcript is printed to show why.
        ASSERT_TRUE(resolved) << testing::PrintToString(bench.memo.lines);
        EXPECT_EQ(bench.run.ProductionLogLine(), kLogStart + std::string(c.productNumber) + expected);
        // Every resolving row uses l.txt. The firmware path must reach both the options and
        // HexFileBox.
        EXPECT_EQ(bench.run.LabelFile(), bench.app("label-files/l.txt"));
        EXPECT_EQ(bench.HexFileBox, bench.options.FirmwareFile);
        EXPECT_TRUE(bench.options.FirmwareFile.starts_with(bench.app("fw-files/")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolutionTest, testing::ValuesIn(resolutionCases()));

TEST(Resolution, SetsTheConfigurationToWriteOnlyWhenTheProductHasOne) {
    ProductionBench bench;
    // Two products, where the second, 777, has no configuration key.
    bench.catalogue("[Product1]\nProdNo=12345-R3\nDesc=Box\n" + std::string(kAllFiles) +
                    "[Product2]\nProdNo=777\nDesc=Bare\nR3-PrinterLabel=l.txt\nR3-FWFile=f.hex\n");
    for (const char* file : {"label-files/l.txt", "std-cfg-files/c.cfg", "fw-files/f.hex"}) put(bench.dir.path(), file);
    bench.ProductNumbers = {"12345-R3", "777"};

    ASSERT_TRUE(bench.run.ResolveProductionUnit(3));
    // A product with a configuration file turns WriteConfigBox on and fills both ConfigWriteFile
    // and the CfgWrFileBox text.
    EXPECT_TRUE(bench.options.WriteConfigBox);
    EXPECT_EQ(bench.options.ConfigWriteFile, bench.app("std-cfg-files/c.cfg"));
    EXPECT_EQ(bench.CfgWrFileBox, bench.options.ConfigWriteFile);
    EXPECT_EQ(bench.memo.lines.front(), "Hardware type number is: 3 (LSB is:3)");

    bench.options.WriteConfigBox = false;  // as the run's Init does for every unit
    bench.productIndex = 1;
    // 0x0203 is 515, and its low byte 3 still picks the R3 keys. Product 777 has no configuration,
    // so WriteConfigBox stays as it was reset above.
    ASSERT_TRUE(bench.run.ResolveProductionUnit(0x0203));
    EXPECT_FALSE(bench.options.WriteConfigBox);
    EXPECT_TRUE(bench.memo.contains("Hardware type number is: 515 (LSB is:3)"));
    EXPECT_TRUE(bench.memo.contains("Product number is:777"));
}

// The catalogue is read again for every unit; what changed since production mode
// was switched on must not give a unit another product's files.
TEST(Resolution, RefusesACatalogueThatNoLongerMatchesTheSelection) {
    struct Case {
        const char* catalogue;  // product sections; nullptr: no product.ini
        const char* error;
    };
    // Each catalogue disagrees with the selection (index 1, product 12345-R3) in one way. The
    // cases are: no file, no product sections, too few sections, no ProdNo, a Desc of NONE, and
    // another product number.
    const Case cases[] = {
        {nullptr, "Error: Could not open product file: <app>/product.ini"},
        {"[Options]\nProdNo=1\n", "Error: No valid product definitions in product.ini"},
        {"[Product0]\nProdNo=1\nDesc=d\n", "Error: Selected item past last section in product.ini file."},
        {"[Product0]\nProdNo=1\nDesc=d\n[Product1]\nDesc=d\n",
         "Error: No valid product number for Product1 in product.ini"},
        {"[Product0]\nProdNo=1\nDesc=d\n[Product1]\nProdNo=12345-R3\nDesc=NONE\n",
         "Error: No valid product description for Product1 in product.ini"},
        {"[Product0]\nProdNo=1\nDesc=d\n[Product1]\nProdNo=12345-R4\nDesc=d\n",
         "Error: Product number for Product1 in product.ini is now 12345-R4, not the selected 12345-R3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh bench for each case, so a catalogue written for one case cannot reach the next.
        ProductionBench bench;
        if (c.catalogue) bench.catalogue(c.catalogue);
        bench.ProductNumbers = {"1", "12345-R3"};
        // Index 1 is the second product section. With only one section, the run reports that the
        // selection is past the last.
        bench.productIndex = 1;
        EXPECT_FALSE(bench.run.ResolveProductionUnit(3));
        EXPECT_EQ(bench.memo.problems(), std::vector<std::string>{withApp(c.error, bench.dir.path())});
    }
}

TEST(Resolution, NeedsASelectedProduct) {
    ProductionBench bench;
    // With -1 the only problem reported is the missing selection, even though no product.ini
    // exists.
    bench.productIndex = -1;
    EXPECT_FALSE(bench.run.ResolveProductionUnit(3));
    EXPECT_EQ(bench.memo.problems(), std::vector<std::string>{"Error: No product selected."});
}

}  // namespace
}  // namespace tarrock::test
