// Production mode end to end: the run's production hook, three units in repeat
// mode against the simulated unit, on a FakeClock.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "files/config_file.h"
#include "production/production_run.h"
#include "tests/production/production_fixture.h"
#include "tests/session/run_bench.h"

namespace tarrock::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kHardwareType = 0x0401;  // low byte 1: the R1 keys
const ImageSpec kUnitFirmware{.biosVersion = 0x010000};
const ImageSpec kProductFirmware{.biosVersion = 0x020000, .salt = 9};

Bytes configBytes() {
    Bytes bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return bytes;
}

// What switching production mode on sets, as far as a run reads it.
void switchProductionOn(SessionOptions& o) {
    o.ProductionMode = true;
    o.ReadConfigBox = o.WriteFirmwareBox = o.repeatBox = true;
    o.WriteConfigBox = false;
    o.FirmwareUpdateMode = 1;
    o.AllowTypeChange = true;
    o.AddSerialNumberToFileName = false;
    o.ConfigTarget = 0;
    o.ConfigBinaryFormat = false;
    o.ConfigReadFile = (o.AppDir / "config read.cfg").string();
}

// A unit on the cable: old firmware and `record` at 248.
void connectFreshUnit(RunBench& bench, const SerialNumberRecord& record) {
    bench.unit.powerOff();
    bench.unit.flash() = sim::FlashMemory(unitFlash(kUnitFirmware), kHardwareType, false, true);
    Bytes eeprom(bench.unit.eeprom().size(), 0xFF);
    std::copy(record.begin(), record.end(), eeprom.begin() + kSerialNumberAddress);
    std::optional<sim::MemoryDifference> ignored;
    bench.unit.eeprom().write(0, eeprom, false, ignored);
    bench.unit.powerOn();
}

std::vector<std::string> linesOf(const Bytes& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

sim::UnitOptions productionUnit() {
    sim::UnitOptions unit = unitOptions(4, kHardwareType);
    unit.flash = unitFlash(kUnitFirmware);
    // The unit keeps its manufacturing bytes, the serial number among them, when the
    // configuration is written over them.
    unit.manufacturingWrites = sim::ManufacturingWrites::keepArea;
    return unit;
}

// A station in production mode with one product (a label, a configuration file and
// a firmware directory) and the run wired as the main window wires it.
class ProductionSession : public testing::Test {
protected:
    ProductionSession() {
        put(app, "product.ini",
            kCatalogueSettings + "LabelPrinter=Zebra\n[Product1]\nProdNo=4711-R1\nDesc=Station box\n"
                                 "R1-PrinterLabel=box.txt\nR1-ConfigFile=box.cfg\nR1-FWDir=box\n");
        put(app, "label-files/box.txt", "^XA^FD SYYWWTNNNN ^XZ\r\n");
        put(app, "fw-files/box/box-2.0.0.hex", intelHexText(type4Image(kProductFirmware)));
        std::filesystem::create_directories(app / "std-cfg-files");
        WriteConfigFile(bench.memo.transcript, bench.options, (app / "std-cfg-files/box.cfg").string(), config);
        switchProductionOn(bench.options);
        log.open(app / "prodlog" / "prodlog-test.log");
    }

    // Runs units with these serial number records until one fails or all have
    // finished, then cancels the wait for the next.
    RunResult runUnits(const std::vector<SerialNumberRecord>& records) {
        connectFreshUnit(bench, records.front());
        std::size_t finished = 0;
        control.onState = [&](const RunOperation&, OperationState state) {
            if (state == OperationState::Finish) {
                ++finished;
                programmedFlash.emplace_back(bench.unit.flash().bytes().begin(), bench.unit.flash().bytes().end());
                programmedEeprom.emplace_back(bench.unit.eeprom().bytes().begin(), bench.unit.eeprom().bytes().end());
            }
            if (state != OperationState::Init || finished == 0) return;
            if (finished == records.size())
                bench.loop.after(1s, [this] { bench.window.HideConnectDialog(); });
            else
                bench.loop.after(1s, [this, next = records[finished]] { connectFreshUnit(bench, next); });
        };
        return control.Start().value_or(RunResult{});
    }
    std::vector<std::string> logLines() const { return linesOf(readFile(app / "prodlog" / "prodlog-test.log")); }

    RunBench bench{productionUnit()};
    const std::filesystem::path app = bench.dir.path();
    const Bytes config = configBytes();
    std::string hexFileBox;
    const std::vector<std::string> productNumbers{"4711-R1"};
    const std::string productFileNumber = "FN7";
    int numberOfLabels = 2;
    ProductionLog log;
    RecordingPrinter printer;
    ProductionRun production{ProductionContext{
        bench.memo.transcript, bench.clock, bench.options, bench.cfgWrFileBox, hexFileBox, productNumbers,
        [] { return 0; }, [] { return std::string("None"); }, productFileNumber, numberOfLabels, log,
        bench.files->config.readImage, printer}};
    RunControl control{RunContext{bench.loop, bench.port, bench.link, bench.commands, bench.memo.transcript,
                                  bench.options, *bench.files, bench.target, bench.fromTarget, bench.fromFile,
                                  bench.progress, bench.boxes, bench.cfgWrFileBox, bench.window, &production}};
    std::vector<Bytes> programmedFlash;   // each finished unit's memories
    std::vector<Bytes> programmedEeprom;
};

TEST_F(ProductionSession, ThreeUnitsInRepeatModeEachGetTheirFilesLabelAndLogLine) {
    const std::vector<std::string> serialNumbers{"S201120101", "S201120102", "S201128191"};
    const RunResult result = runUnits({serialRecord(101), serialRecord(102), serialRecord(8191)});
    EXPECT_EQ(result.end, RunEnd::cancelled);
    EXPECT_EQ(result.unitsFinished, 3u);
    EXPECT_TRUE(bench.memo.problems().empty()) << testing::PrintToString(bench.memo.problems());
    EXPECT_TRUE(bench.boxes.shown.empty());

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(printer.calls.size(), 6u) << "two labels a unit";
    const Bytes product = unitFlash(kProductFirmware);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].ends_with(", FN:FN7, PN:4711-R1,HW:1, Lbl:box.txt, Cfg:box.cfg, FW:box-2.0.0.hex, SN:" +
                                       serialNumbers[i]))
            << lines[i];
        EXPECT_EQ(printer.calls[2 * i].contents, "^XA^FD " + serialNumbers[i] + " ^XZ\r\n");
        EXPECT_EQ(printer.calls[2 * i].printer, "Zebra");
        EXPECT_EQ(firstDifference(Bytes(programmedFlash[i].begin(), programmedFlash[i].begin() + product.size()), product),
                  -1);
        EXPECT_TRUE(std::equal(config.begin(), config.end(), programmedEeprom[i].begin()));
    }
    EXPECT_EQ(bench.options.FirmwareFile, (app / "fw-files/box/box-2.0.0.hex").string());
    EXPECT_EQ(hexFileBox, bench.options.FirmwareFile);
}

TEST_F(ProductionSession, AUnitThatFailsGetsNoLabelAndNoLogLine) {
    SerialNumberRecord erased;
    erased.fill(0xFF);
    const RunResult result = runUnits({serialRecord(101), erased, serialRecord(103)});
    EXPECT_EQ(result.end, RunEnd::failed) << "a failure ends the run, also in repeat mode";
    EXPECT_EQ(result.unitsFinished, 1u);
    EXPECT_EQ(bench.memo.problems(), std::vector<std::string>{"Error: The unit has no serial number. No label printed."});
    EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_EQ(printer.calls.size(), 2u);
}

}  // namespace
}  // namespace tarrock::test
