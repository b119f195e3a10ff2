// Production mode end to end: the run's production hook with three units in
// repeat mode against the simulated unit, on a FakeClock. Plain units keep the
// serial number they have; VX units get theirs from the VX update.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "files/config_file.h"
#include "production/production_run.h"
#include "session/vx_update.h"
#include "tests/base/faulty_file_layer.h"
#include "tests/production/production_fixture.h"
#include "tests/session/vx_fixtures.h"

namespace tarrock::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kHardwareType = 0x0401;  // low byte 1: the R1 keys
// The two images differ in BIOS version and salt, so each unit's flash after Finish shows whether
// the product firmware replaced the unit's.
const ImageSpec kUnitFirmware{.biosVersion = 0x010000};
const ImageSpec kProductFirmware{.biosVersion = 0x020000, .salt = 9};

// 64 bytes of 1, 4, 7 and onward. The last is 190, so the cast never wraps and no value repeats.
Bytes configBytes() {
    Bytes bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return bytes;
}

// A plain unit that keeps its manufacturing bytes, the serial number among them,
// when the configuration is written over them.
sim::UnitOptions plainUnit() {
    sim::UnitOptions unit = unitOptions(4, kHardwareType);
    unit.flash = unitFlash(kUnitFirmware);
    unit.manufacturingWrites = sim::ManufacturingWrites::keepArea;
    return unit;
}

// A station in production mode with product 4711-R1, wired as the main window wires
// it: the run with its production unit and its VX updater. The calendar says
// 14 March 2020 (week 11).
class Station {
public:
    // The catalogue names the printer Zebra and product 4711-R1. The template's one mark sits
    // between spaces, so each printed label is the template with the serial number in its place.
    Station(const sim::UnitOptions& unit, const std::string& productKeys) : bench(unit) {
        put(app, "product.ini",
            kCatalogueSettings + "LabelPrinter=Zebra\n[Product1]\nProdNo=4711-R1\nDesc=Station box\n" + productKeys);
        put(app, "label-files/box.txt", "^XA^FD SYYWWTNNNN ^XZ\r\n");
        SessionOptions& o = bench.options;  // what switching production mode on sets
        o.ProductionMode = true;
        // WriteConfigBox starts off. Resolving a product that has a configuration turns it on for
        // that unit.
        o.ReadConfigBox = o.WriteFirmwareBox = o.repeatBox = true;
        o.WriteConfigBox = false;
        o.FirmwareUpdateMode = o.VXUpdateMode = 1;
        o.KeepExistingBlocks = o.KeepExistingUserData = false;
        o.AllowTypeChange = true;
        o.ConfigReadFile = (app / "config read.cfg").string();
        // The log is opened once, so every unit appends to the same file that logLines reads.
        log.open(app / "prodlog" / "prodlog-test.log");
    }

    // Runs `count` units, `connectUnit(i)` putting unit i on the cable, until one
    // fails or all have finished; then cancels the wait for the next.
    RunResult runUnits(std::size_t count, const std::function<void(std::size_t)>& connectUnit) {
        // Unit 0 is on the cable before Start, and the state hook connects each later unit.
        connectUnit(0);
        std::size_t finished = 0;
        // Every state change passes through the hook. Each Finish counts a unit and runs onFinish.
        // The Init after a finished unit schedules either the next unit or, after the last one,
        // closing the connect dialog, which ends the run as cancelled.
        control.onState = [&](const RunOperation&, OperationState state) {
            if (state == OperationState::Finish) {
                ++finished;
                if (onFinish) onFinish();
            }
            if (state != OperationState::Init || finished == 0) return;
            // Both actions run a second later on the bench loop, not inside the hook.
            if (finished == count)
                bench.loop.after(1s, [this] { bench.window.HideConnectDialog(); });
            else
                bench.loop.after(1s, [&connectUnit, finished] { connectUnit(finished); });
        };
        // value_or turns a run that gave no result into a default RunResult.
        return control.Start().value_or(RunResult{});
    }
    std::vector<std::string> logLines() const { return test::logLines(app / "prodlog" / "prodlog-test.log"); }

    std::function<void()> onFinish;  // as each unit reaches Finish
    RunBench bench;
    const std::filesystem::path app = bench.dir.path();
    // The date in each log line and in every serial number comes from this calendar.
    FakeClock calendar{march14()};
    std::string hexFileBox;
    const std::vector<std::string> productNumbers{"4711-R1"};
    const std::string productFileNumber = "FN7";
    int numberOfLabels = 2;
    FaultyFileLayer files;  // under the production log
    ProductionLog log{files};
    RecordingPrinter printer;
    // Wired as the main window wires it: product index 0, no pre-programming, and the bench's
    // configuration read image, where PrintLabels finds the serial number.
    ProductionRun production{ProductionContext{bench.memo.transcript, calendar, bench.options, bench.cfgWrFileBox,
                                               hexFileBox, productNumbers, [] { return 0; },
                                               [] { return std::string("None"); }, productFileNumber, numberOfLabels,
                                               log, bench.files->config.readImage, printer}};
    // The updater shares the calendar, so the serial numbers it assigns carry the same year and
    // week as the log.
    VxUpdater vx{bench.commands, bench.memo.transcript, bench.options, bench.boxes,
                 bench.progress, bench.files->config,   calendar, bench.numbers};
    // A reference to the window's counter, so a read after the run sees the final count.
    const int& serialNumberSaves = bench.window.serialNumberSaves;
    // Members are built in declaration order, so control comes last, after the production run and
    // the VX updater it points to.
    RunControl control{RunContext{bench.loop, bench.port, bench.link, bench.RunFlag, bench.commands,
                                  bench.memo.transcript, bench.options, *bench.files, bench.target, bench.fromTarget,
                                  bench.fromFile, bench.progress, bench.boxes, bench.cfgWrFileBox, bench.window,
                                  bench.numbers, &production, &vx}};
};

// Plain units: a configuration file and a firmware directory; each unit has its
// serial number already.
class PlainUnits : public testing::Test {
protected:
    PlainUnits() {
        // One firmware file in the box directory, as R1-FWDir asks. box.cfg is written from
        // `config`, as R1-ConfigFile names it.
        put(station.app, "fw-files/box/box-2.0.0.hex", intelHexText(type4Image(kProductFirmware)));
        std::filesystem::create_directories(station.app / "std-cfg-files");
        WriteConfigFile(station.bench.memo.transcript, station.bench.options,
                        (station.app / "std-cfg-files/box.cfg").string(), config);
    }
    // Runs a unit with each record, each with the old firmware; keeps the unit's
    // memories as each reaches Finish.
    RunResult runUnits(const std::vector<SerialNumberRecord>& records) {
        sim::SimulatedUnit& unit = station.bench.unit;
        // The memories are copied at each Finish, before the next unit's connection overwrites
        // them.
        station.onFinish = [&] {
            flash.emplace_back(unit.flash().bytes().begin(), unit.flash().bytes().end());
            eeprom.emplace_back(unit.eeprom().bytes().begin(), unit.eeprom().bytes().end());
        };
        return station.runUnits(records.size(), [&](std::size_t i) {
            // Each unit is powered off and given the old firmware and an erased EEPROM holding
            // only its own serial record. It is then powered on, so every unit starts alike apart
            // from its number.
            unit.powerOff();
            unit.flash() = sim::FlashMemory(unitFlash(kUnitFirmware), kHardwareType, false, true);
            Bytes bytes(unit.eeprom().size(), 0xFF);
            std::ranges::copy(records[i], bytes.begin() + kSerialNumberAddress);
            std::optional<sim::MemoryDifference> ignored;
            unit.eeprom().write(0, bytes, false, ignored);
            unit.powerOn();
        });
    }

    Station station{plainUnit(), "R1-PrinterLabel=box.txt\nR1-ConfigFile=box.cfg\nR1-FWDir=box\n"};
    const Bytes config = configBytes();
    std::vector<Bytes> flash, eeprom;
};

TEST_F(PlainUnits, ThreeUnitsInRepeatModeEachGetTheirFilesLabelAndLogLine) {
    const RunResult result = runUnits({serialRecord(101), serialRecord(102), serialRecord(8191)});
    // Repeat mode ends only when the wait for a fourth unit is cancelled, so cancelled is the
    // normal end.
    EXPECT_EQ(result.end, RunEnd::cancelled);
    EXPECT_EQ(result.unitsFinished, 3u);
    EXPECT_TRUE(station.bench.memo.problems().empty()) << testing::PrintToString(station.bench.memo.problems());
    EXPECT_TRUE(station.bench.boxes.shown.empty());
    const std::vector<std::string> lines = station.logLines();
    ASSERT_EQ(lines.size(), 3u);
    // Three units times NumberOfLabels 2. The loop checks the first copy of each unit, at index 2
    // * i.
    ASSERT_EQ(station.printer.calls.size(), 6u) << "two labels a unit";
    const std::vector<std::string> serialNumbers{"S201120101", "S201120102", "S201128191"};
    const Bytes product = unitFlash(kProductFirmware);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i],
                  "2020-03-14 10:00:00, FN:FN7, PN:4711-R1,HW:1, Lbl:box.txt, Cfg:box.cfg, FW:box-2.0.0.hex, SN:" +
                      serialNumbers[i]);
        EXPECT_EQ(station.printer.calls[2 * i].contents, "^XA^FD " + serialNumbers[i] + " ^XZ\r\n");
        EXPECT_EQ(station.printer.calls[2 * i].printer, "Zebra");
        // Only the product image's length is compared, and -1 means no byte differs.
        EXPECT_EQ(firstDifference(Bytes(flash[i].begin(), flash[i].begin() + product.size()), product), -1);
        // The written configuration must fill the start of each unit's EEPROM.
        EXPECT_TRUE(std::equal(config.begin(), config.end(), eeprom[i].begin()));
    }
    EXPECT_EQ(station.bench.options.FirmwareFile, (station.app / "fw-files" / "box" / "box-2.0.0.hex").string());
    EXPECT_EQ(station.hexFileBox, station.bench.options.FirmwareFile);
    EXPECT_EQ(station.serialNumberSaves, 0) << "plain units keep their numbers";
}

TEST_F(PlainUnits, AUnitThatFailsGetsNoLabelAndNoLogLine) {
    SerialNumberRecord erased;
    // The second unit gets an all-0xFF record, so it has no serial number.
    erased.fill(0xFF);
    const RunResult result = runUnits({serialRecord(101), erased, serialRecord(103)});
    EXPECT_EQ(result.end, RunEnd::failed) << "a failure ends the run, also in repeat mode";
    // Only the first unit finishes. The third is never connected, and only the first unit's log
    // line and two labels exist.
    EXPECT_EQ(result.unitsFinished, 1u);
    EXPECT_EQ(station.bench.memo.problems(),
              std::vector<std::string>{"Error: The unit has no serial number. No label printed."});
    EXPECT_EQ(station.bench.boxTexts(), std::vector<std::string>{kFailedBox});
    EXPECT_EQ(station.logLines().size(), 1u);
    EXPECT_EQ(station.printer.calls.size(), 2u);
}

TEST_F(PlainUnits, AUnitWhoseLogLineIsNotOnTheDiskFails) {
    // A failing Sync in the log's file layer. With 2, the first unit's line reaches the disk and
    // the second unit's does not, as the results below show.
    station.files.inject(FaultyFileLayer::Fault::Fail, FileStep::Sync, 2);
    const RunResult result = runUnits({serialRecord(101), serialRecord(102), serialRecord(103)});
    EXPECT_EQ(result.end, RunEnd::failed);
    EXPECT_EQ(result.unitsFinished, 1u);
    const std::string logPath = (station.app / "prodlog" / "prodlog-test.log").string();
    EXPECT_EQ(station.bench.memo.problems(),
              std::vector<std::string>{"Error: Could not write to production log file: " + logPath});
    // The line that could not be written still reaches the transcript.
    EXPECT_TRUE(station.bench.memo.contains(
        "Production log line: 2020-03-14 10:00:00, FN:FN7, PN:4711-R1,HW:1, Lbl:box.txt, Cfg:box.cfg, "
        "FW:box-2.0.0.hex, SN:S201120102"));
    EXPECT_EQ(station.bench.boxTexts(), std::vector<std::string>{kFailedBox});
}

// VX units: the product's firmware is a multi file whose blocks the VX update
// writes; the update gives each new unit the station's next serial number, which
// is stored at once and printed on its label.
TEST(VxUnits, EachNewUnitGetsTheNextSerialNumberOnItsLabelAndInTheLog) {
    const vx::Model& model = vx::kVx3;
    // The multi file carries only a configuration block and a menu block for the model's Data
    // Flash. That is why every unit logs the no-firmware warning below.
    const Bytes profile = vxPattern(model.profileSize, 40);
    Sf2Spec file = vxFile(model, {configBlock(vxPattern(model.profileSize, 1)),
                                  menuBlock(model, {2, 0, 0, 1}, profile, Bytes(model.profileSize, 2))});
    sim::UnitOptions unit = vxUnitOptions(model);
    // The Rn keys come from the low byte of the model's own hardware type, so the catalogue
    // matches it. No configuration key is given, so the log shows Cfg:NONE.
    Station station(unit, "R" + std::to_string(unit.hardwareType & 0xFF) + "-PrinterLabel=box.txt\nR" +
                              std::to_string(unit.hardwareType & 0xFF) + "-FWFile=" + file.fileName + "\n");
    put(station.app, "fw-files/" + file.fileName, BuildSf2(file));
    // Station 2 starting at 8190: the units get 8190, 8191 and then 0, as the expected serial
    // numbers show.
    station.bench.options.VXStationNumber = 2;
    station.bench.options.VXSerialNumber = 8190;

    const RunResult result = station.runUnits(3, [&](std::size_t) {
        sim::SimulatedUnit& u = station.bench.unit;
        u.powerOff();
        std::optional<sim::MemoryDifference> ignored;
        u.eeprom().write(0, Bytes(u.eeprom().size(), 0xFF), true, ignored);  // a new unit: nothing stored
        u.powerOn();
    });

    EXPECT_EQ(result.end, RunEnd::cancelled);
    EXPECT_EQ(result.unitsFinished, 3u);
    EXPECT_EQ(station.bench.memo.problems(),
              std::vector<std::string>(3,
                                       "Warning: No firmware for the connected target found in SF2-file. Skipping "
                                       "firmware update."))
        << "the multi file carries blocks for the unit's Data Flash, no firmware for the unit itself";
    const std::vector<std::string> serialNumbers{"S201128190", "S201128191", "S201120000"};
    const std::vector<std::string> lines = station.logLines();
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(station.printer.calls.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].ends_with(", Lbl:box.txt, Cfg:NONE, FW:" + file.fileName + ", SN:" + serialNumbers[i]))
            << lines[i];
        EXPECT_EQ(station.printer.calls[2 * i].contents, "^XA^FD " + serialNumbers[i] + " ^XZ\r\n");
    }
    EXPECT_EQ(station.bench.options.VXSerialNumber, 1) << "8190, 8191, then 0: the next is 1";
    // One save for each unit, because each new number is stored at once.
    EXPECT_EQ(station.serialNumberSaves, 3);
    // The last unit's EEPROM holds the record for number 0, the number on its label.
    const SerialNumberRecord last = serialRecord(0);
    EXPECT_TRUE(
        std::equal(last.begin(), last.end(), station.bench.unit.eeprom().bytes().begin() + kSerialNumberAddress));
}

}  // namespace
}  // namespace tarrock::test
