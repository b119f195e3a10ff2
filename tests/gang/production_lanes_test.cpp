// Production mode on three lanes in repeat mode: new VX units, each given the
// station's next serial number by the one allocator every lane shares, with labels
// and production log lines written one lane at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gang/shared_production.h"
#include "tests/gang/gang_bench.h"
#include "tests/production/production_fixture.h"
#include "tests/session/run_bench.h"
#include "tests/session/vx_fixtures.h"

namespace tarrock::test {
namespace {

// Each lane's printer prints on the station's one (recording) printer.
class StationPrinter final : public LabelPrinter {
public:
    // Both calls forward unchanged, so every lane's labels land in the one calls list in the order
    // they were printed, which the first test checks in pairs.
    explicit StationPrinter(RecordingPrinter& printer) : printer_(printer) {}
    std::string commandText(const std::filesystem::path& file, const std::string& name) const override {
        return printer_.commandText(file, name);
    }
    bool print(const std::filesystem::path& file, const std::string& name) override {
        return printer_.print(file, name);
    }

private:
    RecordingPrinter& printer_;
};

// A station of new VX units: the catalogue, the product's multi file, the label
// and a production log whose file steps can fail.
class ProductionLanes : public ::testing::Test {
protected:
    ProductionLanes() {
        // The product.ini keys for this hardware are prefixed with "R" and the low byte of the
        // unit's hardware type in decimal; for example, a type whose low byte is 0x05 gives "R5".
        const std::string r = "R" + std::to_string(unit.hardwareType & 0xFF);
        // The catalogue names one product, 4711-R1, whose label and firmware files are the two
        // written next; the ProductionChoice member selects the same product number.
        put(app, "product.ini",
            kCatalogueSettings + "LabelPrinter=Zebra\n[Product1]\nProdNo=4711-R1\nDesc=Station box\n" + r +
                "-PrinterLabel=box.txt\n" + r + "-FWFile=" + file.fileName + "\n");
        // The SYYWWTNNNN field is replaced by the unit's serial in the printed contents, as the
        // first test's check for "^XA^FD S201120006 ^XZ\r\n" shows.
        put(app, "label-files/box.txt", "^XA^FD SYYWWTNNNN ^XZ\r\n");
        put(app, "fw-files/" + file.fileName, BuildSf2(file));

        SessionOptions& o = bench.options;  // what switching production mode on sets
        o.ProductionMode = true;
        o.ReadConfigBox = o.WriteFirmwareBox = o.repeatBox = true;
        o.FirmwareUpdateMode = o.VXUpdateMode = 1;
        o.KeepExistingBlocks = o.KeepExistingUserData = false;
        o.AllowTypeChange = true;
        o.ConfigReadFile = (app / "config read.cfg").string();
        o.LogonPassword = kPassword;
        o.VXStationNumber = 2;
        // Starting two below the wrap makes nine units cross it: 8190, 8191, then 0 upwards.
        o.VXSerialNumber = 8190;
        // The log writes through logFiles, so faults injected there hit its writes.
        EXPECT_TRUE(log.open(logPath()));
        // All lanes take their serial numbers and write their labels and log lines through this
        // one SharedProduction.
        bench.shared.production = &production;
    }

    // `lanes` lanes "/dev/lane0".. of `units` units each, in repeat mode. A good
    // unit is taken off and a new one (nothing stored) put on the cable.
    void run(unsigned lanes, unsigned units) {
        for (unsigned i = 0; i < lanes; ++i) bench.addLane(port(i), unit, units);
        bench.recorder.onResult = [this](const Lane& lane, const UnitResult& result) {
            if (!result.ok) return;
            // The lane index is the port name's last character, matching port(), so this works
            // only for lanes 0 to 9.
            const std::size_t i = static_cast<std::size_t>(lane.port().back() - '0');
            sim::SimulatedUnit* u = bench.unitsByLane[i];
            // A second later on that lane's loop, the good unit is power-cycled with its whole
            // EEPROM set to 0xFF. The next unit in repeat mode therefore has nothing stored and
            // needs a new number. Failed units are left as they are.
            bench.loops[i]->after(std::chrono::seconds(1), [u] {
                u->powerOff();
                std::optional<sim::MemoryDifference> ignored;
                u->eeprom().write(0, Bytes(u->eeprom().size(), 0xFF), true, ignored);
                u->powerOn();
            });
        };
        bench.run();
    }

    static std::string port(unsigned lane) { return "/dev/lane" + std::to_string(lane); }
    std::filesystem::path logPath() const { return app / "prodlog" / "prodlog-test.log"; }

    GangBench bench{march14()};
    // Members initialise in declaration order. So bench exists before app reads its directory, and
    // logFiles, log and printer exist before production refers to them.
    const std::filesystem::path app = bench.dir.path();
    const vx::Model& model = vx::kVx3;
    const Sf2Spec file = vxFile(model, {configBlock(vxPattern(model.profileSize, 1)),
                                        menuBlock(model, {2, 0, 0, 1}, vxPattern(model.profileSize, 40),
                                                  Bytes(model.profileSize, 2))});
    const sim::UnitOptions unit = vxUnitOptions(model);
    FaultyFileLayer logFiles;
    ProductionLog log{logFiles};
    RecordingPrinter printer;
    // Each lane gets its own StationPrinter from this factory, all printing on the one printer.
    SharedProduction production{ProductionChoice{{"4711-R1"}, 0, "None", "FN7", 2}, log,
                                [this](Transcript&) { return std::make_unique<StationPrinter>(printer); }};
};

TEST_F(ProductionLanes, ThreeLanesGiveEveryNewUnitItsOwnNumberWithNoneSkipped) {
    constexpr unsigned kLanes = 3, kUnitsPerLane = 3;
    run(kLanes, kUnitsPerLane);
    const SessionOptions& o = bench.options;

    // A serial already in the set fails the insert, so a number handed to two units is reported.
    std::set<std::string> serials;
    for (unsigned i = 0; i < kLanes; ++i) {
        SCOPED_TRACE(i);
        const LaneOutcome& outcome = bench.gang.outcome(i);
        ASSERT_TRUE(outcome.run);
        EXPECT_EQ(outcome.run->end, RunEnd::finished);
        EXPECT_EQ(outcome.good, kUnitsPerLane);
        for (const UnitResult& result : bench.record(port(i)).results) {
            EXPECT_TRUE(result.ok) << result.reason;
            EXPECT_TRUE(serials.insert(result.serial).second) << result.serial << " went to two units";
        }
    }
    // Two numbers before the wrap and seven after it, nine in all.
    const std::set<std::string> expected{"S201128190", "S201128191", "S201120000", "S201120001", "S201120002",
                                         "S201120003", "S201120004", "S201120005", "S201120006"};
    EXPECT_EQ(serials, expected) << "every number from 8190 on, wrapping after 8191, none skipped";
    // After 0 to 6 have been handed out, the next number to give is 7.
    EXPECT_EQ(o.VXSerialNumber, 7);
    EXPECT_EQ(bench.numberStores, 9) << "each number stored as it was handed out";

    const std::vector<std::string> lines = logLines(logPath());
    ASSERT_EQ(lines.size(), 9u);
    std::set<std::string> logged;
    for (const std::string& line : lines) {
        // The serial follows the last ", SN:", whose 5 characters are skipped by the substr below.
        const std::size_t sn = line.rfind(", SN:");
        ASSERT_NE(sn, std::string::npos) << line;
        EXPECT_NE(line.find(", Lbl:box.txt, Cfg:NONE, FW:" + file.fileName + ", SN:"), std::string::npos) << line;
        logged.insert(line.substr(sn + 5));
    }
    EXPECT_EQ(logged, expected) << "one whole line per unit";
    // Nine units with two labels each make 18 calls. Each consecutive pair must match, so another
    // lane's label never falls between a unit's two.
    ASSERT_EQ(printer.calls.size(), 18u);
    std::set<std::string> labelled;
    for (std::size_t i = 0; i < printer.calls.size(); i += 2) {
        EXPECT_EQ(printer.calls[i].contents, printer.calls[i + 1].contents) << "both labels of a unit in a row";
        labelled.insert(printer.calls[i].contents);
    }
    // Nine distinct contents show each unit's label carries its own serial.
    EXPECT_EQ(labelled.size(), 9u);
    EXPECT_TRUE(labelled.contains("^XA^FD S201120006 ^XZ\r\n"));
}

TEST_F(ProductionLanes, AUnitWhoseLogLineFailsFailsItsLaneAloneAndSaysWhy) {
    // Only the second write fails, so whichever unit writes its log line second is the one that
    // fails.
    logFiles.inject(FaultyFileLayer::Fault::Fail, FileStep::Write, 2);  // the second unit's line
    run(2, 2);

    // Either lane may be the one that fails, so the loop accepts both and checks totals
    // afterwards.
    unsigned good = 0, failed = 0;
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(port(i));
        const Recorder::LaneRecord& lane = bench.record(port(i));
        const LaneOutcome& outcome = bench.gang.outcome(i);
        good += outcome.good;
        failed += outcome.failed;
        if (outcome.failed == 0) {
            EXPECT_EQ(outcome.good, 2u) << "the other lane finished both its units";
            continue;
        }
        // The failed unit stops its lane, so that lane's run ends failed and its last result is
        // the failure.
        EXPECT_EQ(outcome.run->end, RunEnd::failed);
        const UnitResult& result = lane.results.back();
        EXPECT_FALSE(result.ok);
        // The unit's log line says which unit it was (not the elapsed time after it).
        EXPECT_TRUE(result.reason.starts_with("Production log line: ")) << result.reason;
        EXPECT_TRUE(result.reason.ends_with(", SN:" + result.serial)) << result.reason;
        const std::string error = "Error: Could not write to production log file: " + logPath().string();
        EXPECT_NE(std::ranges::find(lane.lines, error), lane.lines.end());
    }
    EXPECT_EQ(failed, 1u);
    // The failed write adds no line, so the file holds exactly one line per good unit.
    EXPECT_EQ(logLines(logPath()).size(), good) << "every good unit has its line, whole";
}

}  // namespace
}  // namespace tarrock::test
