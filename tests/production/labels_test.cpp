/*
 * Tests ProductionRun::PrintLabels and WriteProductionLogLine on a ProductionBench. PrintLabels
 * copies the resolved label template to current-label/labelfile.txt with the first serial mark
 * replaced by the unit's serial number. It then prints the configured number of copies through the
 * recording printer. Every label test first resolves a product and gives the unit a serial number,
 * because printing needs both. Failure cases check the exact error in the transcript and that
 * nothing reached the printer.
 */
#include <gtest/gtest.h>

#include "tests/platform/line_ends.h"
#include "tests/production/production_fixture.h"

namespace tarrock::test {
namespace {

using namespace std::string_literals;

// A bench whose unit (hardware type 3, serial number S201120345) has resolved its
// product with `labelTemplate` as the label.
class LabelTest : public testing::Test {
protected:
    // Hardware type 3 selects the R3- keys. The firmware file must exist as well, or resolving
    // fails. ASSERT_TRUE inside this helper ends only the helper, not the calling test.
    void resolve(const std::string& labelTemplate, const std::string& settings = "") {
        bench.catalogue("[Product1]\nProdNo=12345-R3\nDesc=Box\nR3-PrinterLabel=l.txt\nR3-FWFile=f.hex\n", settings);
        put(bench.dir.path(), "label-files/l.txt", labelTemplate);
        put(bench.dir.path(), "fw-files/f.hex");
        ASSERT_TRUE(bench.run.ResolveProductionUnit(3));
        // Unit 345 with serialRecord's 2020, week 11 and station 2 is S201120345 in the
        // expectations below.
        bench.giveUnitSerialNumber(345);
    }
    std::string labelFile() const {
        const Bytes bytes = readFile(bench.dir.path() / "current-label" / "labelfile.txt");
        return {bytes.begin(), bytes.end()};
    }

    ProductionBench bench;
};

TEST_F(LabelTest, ReplacesTheFirstMarkAndPrintsEachCopy) {
    // The template holds two marks, CR LF, a NUL and further bytes, and the s suffix keeps the NUL
    // in the string. The expected file shows that only the first mark changes and every other byte
    // survives.
    resolve("^XA^FDSYYWWTNNNN^FS^FDSYYWWTNNNN^XZ\r\n\0bin"s);
    ASSERT_TRUE(bench.run.PrintLabels());
    const std::string printed = "^XA^FDS201120345^FS^FDSYYWWTNNNN^XZ\r\n\0bin"s;
    EXPECT_EQ(labelFile(), printed);
    // The bench asks for two labels, so there are two calls, and each sees the finished file.
    ASSERT_EQ(bench.printer.calls.size(), 2u);
    for (const PrintCall& call : bench.printer.calls) {
        EXPECT_EQ(call.file, bench.dir.path() / "current-label" / "labelfile.txt");
        EXPECT_EQ(call.printer, "") << "no LabelPrinter: the default printer";
        EXPECT_EQ(call.contents, printed);
    }
    EXPECT_TRUE(bench.run.ProductionLogLine().ends_with(", FW:f.hex, SN:S201120345"));
    EXPECT_TRUE(bench.memo.contains("Serial number is:S201120345"));
    // The transcript shows RecordingPrinter::commandText. The empty printer name leaves two spaces
    // between "print" and the path.
    EXPECT_TRUE(bench.memo.contains("Executing shell command:print  " + bench.app("current-label/labelfile.txt")));
}

TEST_F(LabelTest, AMarkEndingTheFileIsFoundAndTheCatalogueNamesThePrinter) {
    // The mark is the last ten characters, with nothing after it. LabelPrinter in the Settings
    // section becomes the printer name.
    resolve("label SYYWWTNNNN", "LabelPrinter=Zebra_2\n");
    ASSERT_TRUE(bench.run.PrintLabels());
    EXPECT_EQ(labelFile(), "label S201120345");
    ASSERT_EQ(bench.printer.calls.size(), 2u);
    EXPECT_EQ(bench.printer.calls[0].printer, "Zebra_2");
}

TEST_F(LabelTest, NoMarkNoLabelAndTheLastLabelStaysAsItWas) {
    // One template lacks the mark and the other cuts it one character short. Neither matches, so
    // the previous label file must stay untouched and nothing may be printed.
    for (const std::string& label : {std::string("no mark here"), std::string("cut short SYYWWTNNN")}) {
        SCOPED_TRACE(label);
        put(bench.dir.path(), "current-label/labelfile.txt", "previous unit's label");
        resolve(label);
        EXPECT_FALSE(bench.run.PrintLabels());
        EXPECT_EQ(bench.memo.problems().back(),
                  "Error: could not find template SYYWWTNNNN in label file:" + bench.app("label-files/l.txt"));
        EXPECT_EQ(labelFile(), "previous unit's label");
        EXPECT_TRUE(bench.printer.calls.empty());
    }
}

// A unit without the record's signature has no serial number: printing the erased
// bytes would give "S25525578191" on every such unit.
TEST_F(LabelTest, AUnitWithoutASerialNumberGetsNoLabel) {
    resolve("SYYWWTNNNN");
    // Changes one byte of the record that giveUnitSerialNumber wrote, so the record no longer
    // matches. The run must refuse to print and must not even create labelfile.txt.
    bench.configReadImage[kSerialNumberAddress + 3] = 0x97;
    EXPECT_FALSE(bench.run.PrintLabels());
    EXPECT_EQ(bench.memo.problems(),
              std::vector<std::string>{"Error: The unit has no serial number. No label printed."});
    EXPECT_TRUE(bench.printer.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(bench.dir.path() / "current-label" / "labelfile.txt"));
}

TEST_F(LabelTest, PrintsAtMostTenCopiesAndNoneIsFine) {
    // Each pair is copies asked and copies expected. NumberOfLabels ends as min(asked, 10), so 12
    // becomes 10 while -3 stays -3. Zero and negative counts print nothing yet still succeed.
    const std::pair<int, std::size_t> cases[] = {{12, 10}, {0, 0}, {-3, 0}, {10, 10}};
    for (const auto& [asked, printed] : cases) {
        SCOPED_TRACE(asked);
        // One bench serves every case, so earlier calls are cleared here. resolve rewrites the
        // catalogue and the template each time.
        bench.printer.calls.clear();
        bench.NumberOfLabels = asked;
        resolve("SYYWWTNNNN");
        EXPECT_TRUE(bench.run.PrintLabels());
        EXPECT_EQ(bench.printer.calls.size(), printed);
        EXPECT_EQ(bench.NumberOfLabels, std::min(asked, 10));
    }
}

TEST_F(LabelTest, AFailedPrintFailsTheUnit) {
    resolve("SYYWWTNNNN");
    // Every print call now fails, so printing stops at the first copy.
    bench.printer.fails = true;
    EXPECT_FALSE(bench.run.PrintLabels());
    EXPECT_EQ(bench.printer.calls.size(), 1u) << "no further copies after a failure";
    EXPECT_EQ(bench.memo.problems(), std::vector<std::string>{"Error: Could not print label file: " +
                                                              bench.app("current-label/labelfile.txt")});
}

TEST_F(LabelTest, ATemplateGoneSinceResolvingFails) {
    resolve("SYYWWTNNNN");
    // The template is removed after resolving, so PrintLabels itself must find it missing.
    std::filesystem::remove(bench.dir.path() / "label-files" / "l.txt");
    EXPECT_FALSE(bench.run.PrintLabels());
    EXPECT_EQ(bench.memo.problems(),
              std::vector<std::string>{"Error: Could not open label file: " + bench.app("label-files/l.txt")});
}

TEST(ProductionLogLine, IsOnDiskAsSoonAsItIsWritten) {
    ProductionBench bench;
    const std::filesystem::path path = bench.dir.path() / "prodlog" / "prodlog-2020-3.log";
    // Before a log is open, writing the line succeeds and does nothing.
    EXPECT_TRUE(bench.run.WriteProductionLogLine());  // no log open: nothing happens
    ASSERT_TRUE(bench.log.open(path));
    bench.catalogue("[Product1]\nProdNo=12345-R3\nDesc=Box\nR3-PrinterLabel=l.txt\nR3-FWFile=f.hex\n");
    put(bench.dir.path(), "label-files/l.txt", "SYYWWTNNNN");
    put(bench.dir.path(), "fw-files/f.hex");
    ASSERT_TRUE(bench.run.ResolveProductionUnit(3));
    bench.giveUnitSerialNumber(345);
    ASSERT_TRUE(bench.run.PrintLabels());
    // Only the steps of this write are kept. A write followed by a sync means the line is on disk
    // before the call returns.
    bench.files.steps.clear();
    EXPECT_TRUE(bench.run.WriteProductionLogLine());
    EXPECT_EQ(bench.files.steps, (std::vector<FileStep>{FileStep::Write, FileStep::Sync}));
    const Bytes bytes = readFile(path);  // the log is still open
    // withLfLineEnds turns the platform's line end into LF, so one expected text serves every
    // platform.
    EXPECT_EQ(withLfLineEnds(std::string(bytes.begin(), bytes.end())),
              "2020-03-14 10:00:00, FN:FN7, PN:12345-R3,HW:3, Lbl:l.txt, Cfg:NONE, FW:f.hex, SN:S201120345\n");
    EXPECT_TRUE(bench.memo.problems().empty());
}

TEST(ProductionLogLine, ALineThatCannotBeWrittenStaysInTheTranscript) {
    // /dev/full opens but fails every write for lack of space. The line still appears in the
    // transcript, so it is not lost.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    ProductionBench bench;
    ASSERT_TRUE(bench.log.open("/dev/full"));
    EXPECT_FALSE(bench.run.WriteProductionLogLine());
    EXPECT_EQ(bench.memo.problems(),
              std::vector<std::string>{"Error: Could not write to production log file: /dev/full"});
    EXPECT_TRUE(bench.memo.contains("Production log line: "));
}

}  // namespace
}  // namespace tarrock::test
