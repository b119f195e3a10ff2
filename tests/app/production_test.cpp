// Production mode: the catalogue, switching on and off, the product and
// pre-programming lists.
#include "production/preprogramming.h"
#include "production/product_catalogue.h"
#include "app_fixture.h"
#include "tests/platform/line_ends.h"

using namespace tarrock;
using tarrock::testing::slurp;
using tarrock::testing::spit;

namespace {

// Minimal valid settings section. Tests append product sections to it or, in the error cases, drop
// one of its three keys.
const std::string kSettings = "[Settings]\nVersion=2.1\nProductFileNumber=FN7\nNumberOfLabels=2\n";

}  // namespace

// catalogue writes product.ini into the fixture directory. preprogFile creates a placeholder in
// the preprog-cfg-files folder, where only the file names matter.
class ProductionTest : public tarrock::testing::AppTest {
protected:
    void catalogue(const std::string& text) { spit(dir / "product.ini", text); }
    void preprogFile(const std::string& name) { spit(dir / "preprog-cfg-files" / name, "x"); }
};

// The catalogue probes the parser's edges. The label count "2x" reads as 2 while the raw text is
// echoed to the memo. [Options] is not a product despite its ProdNo, the lower-case keys in
// [MyProductB] are read, and readme.txt is not counted as a pre-programming file.
TEST_F(ProductionTest, SwitchingOnSetsEverythingUp) {
    catalogue("[Settings]\nVersion=2.1\nProductFileNumber=FN7\nNumberOfLabels=2x\n[Product1]\nProdNo=12345-R3\n"
              "Desc=Box\n[Options]\nProdNo=9\nDesc=no\n[MyProductB]\nprodno=777\ndesc=Other\n");
    preprogFile("pp-12345-R3-abcdefgh.cfg");
    preprogFile("readme.txt");
    TForm1& f = start();
    f.Options.DebugLevel = 1;
    // These are settings that switching production on must override: expert level 2 drops to 0,
    // and block verify and binary format are cleared.
    f.SetExpertLevel(2);
    f.Options.FirmwareBlockVerify = f.Options.ConfigBinaryFormat = true;
    f.SetProductionMode(true);

    EXPECT_TRUE(f.Options.ProductionMode);
    EXPECT_TRUE(f.Productionmode.Checked);
    EXPECT_EQ(f.Options.ExpertLevel, 0);
    // The form grows to 480 for the production group and returns to 390 when production is
    // switched off.
    EXPECT_EQ(f.ClientHeight, 480);
    EXPECT_TRUE(f.ProductionGroup.Visible);
    EXPECT_FALSE(f.SSButton.Enabled);
    EXPECT_TRUE(f.Options.ReadConfigBox && f.Options.WriteFirmwareBox && f.Options.repeatBox);
    EXPECT_FALSE(f.Options.WriteConfigBox);
    EXPECT_FALSE(f.ReadConfigBox.Enabled || f.HexFileButton.Enabled);
    // Until a product is picked, the pre-programming list holds only None and is disabled.
    EXPECT_EQ(f.PreprogrammingBox.Items, std::vector<std::string>{"None"});
    EXPECT_EQ(f.PreprogrammingBox.ItemIndex, 0);
    EXPECT_FALSE(f.PreprogrammingBox.Enabled);
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 1);
    EXPECT_EQ(f.Options.VXUpdateMode, 1);
    EXPECT_FALSE(f.Options.KeepExistingBlocks || f.Options.KeepExistingUserData);
    EXPECT_TRUE(f.Options.AllowTypeChange);
    EXPECT_FALSE(f.Options.FirmwareBlockVerify || f.Options.ConfigBinaryFormat);
    EXPECT_EQ(f.Options.ConfigReadFile, (dir / "config read.cfg").string());
    EXPECT_EQ(f.CfgRdFileBox.Text, f.Options.ConfigReadFile);

    EXPECT_EQ(f.ProductNumbers, (std::vector<std::string>{"12345-R3", "777"}));
    // Each entry is the product number and description joined by a space. None is selected yet.
    EXPECT_EQ(f.ProductBox.Items, (std::vector<std::string>{"12345-R3 Box", "777 Other"}));
    EXPECT_EQ(f.ProductBox.ItemIndex, -1);
    EXPECT_EQ(f.ProductFileNumber, "FN7");
    EXPECT_EQ(f.NumberOfLabels, 2);
    EXPECT_EQ(f.PreprogFiles, std::vector<std::string>{"pp-12345-R3-abcdefgh.cfg"});
    EXPECT_TRUE(memoHas("product.ini version: 2.1"));
    EXPECT_TRUE(memoHas("Specified number of labels in product.ini2x"));
    EXPECT_TRUE(memoHas("Number of available products: 2"));
    EXPECT_TRUE(memoHas("Number of available pre-programming files: 1"));
    EXPECT_TRUE(memoHas("Production mode successfully enabled"));

    // The log file sits in prodlog and is named from the fixture's clock.
    const std::filesystem::path log = dir / "prodlog" / "prodlog-2020-3.log";
    EXPECT_TRUE(memoHas("Starting production logging to file: " + log.string()));
    ASSERT_TRUE(f.ProductionLogFile.isOpen());
    EXPECT_TRUE(f.ProductionLogFile.writeLine("unit 1"));
    // withLfLineEnds normalises line endings, so the comparison does not depend on the platform's
    // line ends.
    EXPECT_EQ(test::withLfLineEnds(slurp(log)), "unit 1\n");  // flushed at once

    // Switching off undoes the setup. The catalogue lists are emptied, the log is closed and the
    // controls are re-enabled. The task boxes and type change are cleared, and the update mode
    // returns to 0.
    f.SetProductionMode(false);
    EXPECT_FALSE(f.Options.ProductionMode);
    EXPECT_EQ(f.ClientHeight, 390);
    EXPECT_TRUE(f.ProductNumbers.empty() && f.ProductBox.Items.empty());
    EXPECT_FALSE(f.ProductionLogFile.isOpen());
    EXPECT_TRUE(f.SSButton.Enabled && f.ReadConfigBox.Enabled && f.HexFileButton.Enabled);
    EXPECT_FALSE(f.Options.ReadConfigBox || f.Options.WriteFirmwareBox || f.Options.repeatBox);
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 0);
    EXPECT_FALSE(f.Options.AllowTypeChange);
    EXPECT_TRUE(memoHas("Production mode successfully disabled."));
}

// Turning off when already off still clears all four task boxes and resets the height, but logs no
// disabled message.
TEST_F(ProductionTest, SwitchingOffWhenOffStillUnchecksTheBoxes) {
    TForm1& f = start();
    f.Options.ReadConfigBox = f.Options.WriteConfigBox = f.Options.WriteFirmwareBox = f.Options.repeatBox = true;
    f.SetProductionMode(false);
    EXPECT_FALSE(f.Options.ReadConfigBox || f.Options.WriteConfigBox || f.Options.WriteFirmwareBox ||
                 f.Options.repeatBox);
    EXPECT_FALSE(memoHas("Production mode successfully disabled."));
    EXPECT_EQ(f.ClientHeight, 390);
}

// Each OnClick of the menu item flips the mode.
TEST_F(ProductionTest, MenuItemToggles) {
    catalogue(kSettings + "[Product1]\nProdNo=1\nDesc=d\n");
    TForm1& f = start();
    f.Productionmode.OnClick();
    EXPECT_TRUE(f.Options.ProductionMode);
    f.Productionmode.OnClick();
    EXPECT_FALSE(f.Options.ProductionMode);
}

// With no product.ini written, the mode stays off and the error names the full path.
TEST_F(ProductionTest, MissingCatalogueLeavesProductionModeOff) {
    TForm1& f = start();
    f.SetProductionMode(true);
    EXPECT_FALSE(f.Options.ProductionMode);
    EXPECT_FALSE(f.ProductionLogFile.isOpen());
    EXPECT_FALSE(f.ProductionGroup.Visible);
    EXPECT_TRUE(memoHas("Error: Could not open product file: " + (dir / "product.ini").string()));
}

struct CatalogueCase {
    const char* name;
    std::string text;
    std::string error;
};

class CatalogueErrors : public ProductionTest, public ::testing::WithParamInterface<CatalogueCase> {};

// Each case must fail with its own message and leave no log file open.
TEST_P(CatalogueErrors, LeaveProductionModeOffWithTheirMessage) {
    catalogue(GetParam().text);
    TForm1& f = start();
    f.SetProductionMode(true);
    EXPECT_FALSE(f.Options.ProductionMode);
    EXPECT_TRUE(memoHas(GetParam().error)) << GetParam().error;
    EXPECT_FALSE(f.ProductionLogFile.isOpen());
}

// Each catalogue lacks one required piece. The value NONE counts as missing for Version and Desc.
// A [productX] section counts as a product, so its bad description is reported by section name.
// Case names become the test name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueErrors,
    ::testing::Values(
        CatalogueCase{"no_version", "[Settings]\nVersion=NONE\n", "Error: No version information in product.ini-file"},
        CatalogueCase{"no_file_number", "[Settings]\nVersion=1\nNumberOfLabels=1\n",
                      "Error: No product file number in product.ini-file"},
        CatalogueCase{"no_labels", "[Settings]\nVersion=1\nProductFileNumber=2\n",
                      "Error: No specification for number of labels in product.ini-file"},
        CatalogueCase{"no_products", kSettings + "[Options]\nProdNo=1\n",
                      "Error: No valid product definitions in product.ini"},
        CatalogueCase{"no_prodno", kSettings + "[Product1]\nDesc=d\n",
                      "Error: No valid product number for Product1 in product.ini"},
        CatalogueCase{"no_desc", kSettings + "[productX]\nProdNo=5\nDesc=NONE\n",
                      "Error: No valid product description for productX in product.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls readProductCatalogue directly. The settings are cut just before NumberOfLabels and rebuilt
// with each text, giving 2 for "2x", 0 for "x" and 12 for " 12", and the catalogue is still
// accepted each time.
TEST(ProductCatalogue, LabelCountIsTheLeadingNumber) {
    FakeClock clock;
    std::uint8_t level = 0;
    Transcript transcript(clock, level);
    for (const auto& [text, labels] : std::vector<std::pair<std::string, int>>{{"2x", 2}, {"x", 0}, {" 12", 12}}) {
        const auto c = readProductCatalogue(
            IniDocument(kSettings.substr(0, kSettings.find("NumberOfLabels")) + "NumberOfLabels=" + text +
                        "\n[Product1]\nProdNo=1\nDesc=d\n"),
            transcript);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->NumberOfLabels, labels) << text;
    }
}

// Only Product1 and MyProductB qualify, in file order. Settings, Options and the 87-character
// section ending in PRODUCT are left out.
TEST(ProductCatalogue, ProductSectionsInFileOrder) {
    const IniDocument ini("[Settings]\n[Product1]\n[MyProductB]\n[Options]\n[" + std::string(80, 'x') + "PRODUCT]\n");
    EXPECT_EQ(productSections(ini), (std::vector<std::string>{"Product1", "MyProductB"}));
}

// Splits off a hardware type after the -R mark. With no mark, the whole number is the base and no
// type is required. A mark with nothing after it, -R or " r", makes the number invalid.
TEST(ProductCatalogue, HardwareTypeMark) {
    EXPECT_EQ(splitProductNumber("12345-R3").Base, "12345");
    EXPECT_EQ(splitProductNumber("12345-R3").RequiredType, "3");
    EXPECT_EQ(splitProductNumber("12 r4-R5").Base, "12 r4");  // "-R" is tried first
    EXPECT_EQ(splitProductNumber("12345").RequiredType, std::nullopt);
    EXPECT_EQ(splitProductNumber("12345").Base, "12345");
    EXPECT_FALSE(splitProductNumber("12345-R").Valid);
    EXPECT_FALSE(splitProductNumber("12345 r").Valid);
}

// One case: a product number and a folder listing, with the expected validity, the offending name
// when invalid, and the sorted codes offered.
struct PreprogCase {
    const char* name;
    std::string product;
    std::vector<std::string> files;
    bool valid;
    std::string badName;
    std::vector<std::string> options;
};

class Preprogramming : public ::testing::TestWithParam<PreprogCase> {};

TEST_P(Preprogramming, OffersTheProductsOptions) {
    const PreprogrammingChoice choice = preprogrammingOptions(GetParam().product, GetParam().files);
    EXPECT_EQ(choice.Valid, GetParam().valid);
    EXPECT_EQ(choice.BadName, GetParam().badName);
    EXPECT_EQ(choice.Options, GetParam().options);
}

// Traced cases: files of any hardware type for the same base count, and their codes are
// lower-cased, merged and sorted (ABCDEFGH joins abcdefgh). A matching file without the
// eight-character code and .cfg tail, or a product number ending in a bare mark, is reported as
// BadName with no options. Names whose number runs on past the base, or that do not start with
// pp-, are skipped without error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preprogramming,
    ::testing::Values(
        PreprogCase{"sorted_unique_lower_case", "12345-R3",
                    {"pp-12345-R3-zzzzzzzz.cfg", "pp-12345-R3-abcdefgh.cfg", "pp-12345-R7-ABCDEFGH.cfg",
                     "pp-999-R3-abcdefgh.cfg"},
                    true, "", {"abcdefgh", "zzzzzzzz"}},
        PreprogCase{"breaks_the_rule", "12345", {"pp-12345-R3-abcdefgh.cfg", "pp-12345.cfg"}, false, "pp-12345.cfg", {}},
        PreprogCase{"tail_not_twelve", "12345", {"pp-12345-r3-abc.cfg"}, false, "pp-12345-r3-abc.cfg", {}},
        PreprogCase{"tail_without_cfg", "12345", {"pp-12345-R3-abcdefgh.txt"}, false, "pp-12345-R3-abcdefgh.txt", {}},
        PreprogCase{"mark_at_end", "12345-R", {"pp-12345-R3-abcdefgh.cfg"}, false, "12345-R", {}},
        PreprogCase{"longer_number_skipped", "123", {"pp-12345-R3-abcdefgh.cfg", "pp-1234.cfg"}, true, "", {}},
        PreprogCase{"base_elsewhere_skipped", "123", {"pp-9123-R3-abcdefgh.cfg", "xpp-123-R3-abcdefgh.cfg"}, true,
                    "", {}},
        PreprogCase{"none_match", "555", {}, true, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks four products. 12345-R3 offers abcdefgh. 555 has no file, so only None shows and start is
// allowed. pp-678.cfg breaks the naming rule for 678, and 678-R is itself an invalid number. Both
// errors leave start disabled.
TEST_F(ProductionTest, ProductChoiceSetsUpPreprogrammingList) {
    catalogue(kSettings + "[Product1]\nProdNo=12345-R3\nDesc=a\n[Product2]\nProdNo=555\nDesc=b\n"
                          "[Product3]\nProdNo=678\nDesc=c\n[Product4]\nProdNo=678-R\nDesc=d\n");
    preprogFile("pp-12345-R3-abcdefgh.cfg");
    preprogFile("pp-12345-R7-ABCDEFGH.cfg");
    preprogFile("pp-678.cfg");
    TForm1& f = start();
    f.SetProductionMode(true);

    f.ProductBoxChange(0);
    EXPECT_EQ(f.PreprogrammingBox.Items, (std::vector<std::string>{"None", "abcdefgh"}));
    // Choices exist but none is picked, so the start button stays off until one is.
    EXPECT_EQ(f.PreprogrammingBox.ItemIndex, -1);
    EXPECT_TRUE(f.PreprogrammingBox.Enabled);
    EXPECT_FALSE(f.SSButton.Enabled);
    f.PreprogrammingBoxChange(1);
    EXPECT_TRUE(f.SSButton.Enabled);
    EXPECT_EQ(f.PreprogrammingBox.text(), "abcdefgh");
    // The list stays enabled after going idle while it has choices.
    f.SetControlsIdle(true);
    EXPECT_TRUE(f.PreprogrammingBox.Enabled);

    f.ProductBoxChange(1);  // no file of its own
    EXPECT_EQ(f.PreprogrammingBox.Items, std::vector<std::string>{"None"});
    EXPECT_FALSE(f.PreprogrammingBox.Enabled);
    EXPECT_TRUE(f.SSButton.Enabled);

    f.ProductBoxChange(2);
    EXPECT_TRUE(memoHas("Error: Invalid pre-programming file name: pp-678.cfg"));
    EXPECT_FALSE(f.SSButton.Enabled);
    EXPECT_EQ(f.PreprogrammingBox.Items, std::vector<std::string>{"None"});

    f.ProductBoxChange(3);
    EXPECT_TRUE(memoHas("Error: Invalid pre-programming file name: 678-R"));
    EXPECT_FALSE(f.SSButton.Enabled);

    f.ProductBoxChange(4);  // past the list: ignored
    EXPECT_EQ(f.ProductBox.ItemIndex, 3);
}

// Binary bytes, an unterminated section header, a 500-character name, a 100000-digit product
// number and control characters must still load as exactly one product. That product can then be
// chosen, with start enabled.
TEST_F(ProductionTest, GarbageCatalogueLoadsWithoutCrash) {
    std::string junk = kSettings + std::string("\0\xff\xfe[Product\n", 12) + "[Product" + std::string(500, 'z') +
                       "]\nProdNo=" + std::string(100000, '7') + "\nDesc=" + std::string(300, '\x01') + "\n";
    catalogue(junk);
    TForm1& f = start();
    f.SetProductionMode(true);
    ASSERT_TRUE(f.Options.ProductionMode);
    ASSERT_EQ(f.ProductNumbers.size(), 1u);
    f.ProductBoxChange(0);
    EXPECT_TRUE(f.SSButton.Enabled);
}
