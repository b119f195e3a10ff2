/*
 * Builds a test bench around the in-process simulated unit and offers helpers that shape unit and
 * image content. Members are built in a chain: the unit runs on the shared event loop, and the
 * port gets a simulated or missing-device backend. The link and command layers sit on that port,
 * and control takes one RunContext that ties them to the options, transcript, boxes and window.
 * The constructor hooks two callbacks: control's state changes fill states and firmwareProgress,
 * and the unit's trace fills received. Tests then call useFirmware and set options before start,
 * which runs the whole operation and returns its result.
 */
#include "tests/session/run_bench.h"

#include <algorithm>

#include "sim/sim_serial_backend.h"

namespace tarrock::test {

namespace {

// A port whose device is missing.
class MissingDevice final : public SerialBackend {
public:
    // Any open throws, so a run sees the port fail before a single byte is written.
    void open(const std::string&) override { throw ESerialPort(1, 2); }
    void close() override {}
    void apply(const LineSettings&) override {}
    std::size_t write(const std::uint8_t*, std::size_t count) override { return count; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    std::size_t inputCount() override { return 0; }
    void startEvents(EventLoop&, std::function<void()>) override {}
    void stopEvents() override {}
};

std::unique_ptr<SerialBackend> backend(EventLoop& loop, sim::SimulatedUnit& unit, const BenchOptions& bench) {
    if (bench.portOpenFails) return std::make_unique<MissingDevice>();
    // Used unless portOpenFails is set; powerWithPort from the bench options is handed to the
    // simulated line.
    return std::make_unique<sim::SimSerialBackend>(loop, unit, sim::SimLineOptions{true, bench.powerWithPort});
}

}  // namespace

// Type 0x0123 and version 0x010000 are the unit's defaults that the firmware tests compare image
// files against.
sim::UnitOptions unitOptions(std::uint8_t protocol, std::uint16_t hardwareType) {
    sim::UnitOptions o;
    o.protocolVersion = protocol;
    o.hardwareType = hardwareType;
    o.password = kPassword;
    o.biosType = 0x0123;
    o.biosVersion = 0x010000;
    return o;
}

// C++ initialises members in their declaration order, not in this list's order, so the header must
// declare each member after the ones it is built from (unit after loop, port after unit, link
// after port, control last).
RunBench::RunBench(const sim::UnitOptions& unitOptions, BenchOptions bench)
    : memo(bench.debugLevel),
      unit(loop, unitOptions),
      port(loop, backend(loop, unit, bench)),
      link(loop, port, memo.transcript, options, RunFlag),
      commands(link, boxes, progress),
      control(RunContext{loop, port, link, RunFlag, commands, memo.transcript, options, *files, target, fromTarget,
                         fromFile, progress, boxes, cfgWrFileBox, window, numbers, nullptr,
                         bench.vxLayer ? &vx : nullptr}) {
    options.LogonPassword = kPassword;
    options.AppDir = dir.path();
    // Tests that assign their own onState replace this recorder and must push states themselves to
    // keep stateSequence working.
    control.onState = [this](const RunOperation& run, OperationState state) {
        states.push_back(state);
        firmwareProgress = run.firmwareProgress();
    };
    // A trace such as "<- type 32, 256 payload bytes" gives substr(8) = "32, ...", and stoi stops
    // at the comma, so 32 is recorded.
    unit.trace = [this](const std::string& line) {
        // "<- type N, M payload bytes": a command that reached the unit.
        if (line.starts_with("<- type ")) received.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(8))));
    };
}

// Collapses runs of repeated states, e.g. Logon, Logon, Connect becomes Logon, Connect, so counts
// measure entries into a state.
std::vector<OperationState> RunBench::stateSequence() const {
    std::vector<OperationState> sequence;
    for (OperationState s : states)
        if (sequence.empty() || sequence.back() != s) sequence.push_back(s);
    return sequence;
}

// Clears RunFlag so no part of a run still in progress sees itself as running while the bench is
// torn down.
RunBench::~RunBench() { RunFlag = false; }

std::optional<RunResult> RunBench::start() { return control.Start(); }

// Every 5 s of loop time, a unit that has not yet given the link a protocol version is
// power-cycled; callers cancel the returned id when the run ends.
EventLoop::Id RunBench::repowerWhileUnannounced() {
    using namespace std::chrono_literals;
    return loop.every(5s, [this] {
        if (link.ProtocolVersion != 0) return;
        unit.powerOff();
        unit.powerOn();
    });
}

// Setting WriteFirmwareBox as well is what makes the run use the file; a FirmwareFile alone is not
// enough.
void RunBench::useFirmware(const Bytes& image) {
    const std::string name = dir.file("firmware.hex");
    writeFile(name, intelHexText(image));
    options.FirmwareFile = name;
    options.WriteFirmwareBox = true;
}

// If the line is absent, find returns end and the result is empty.
std::vector<std::string> RunBench::linesFrom(const std::string& first) const {
    const auto at = std::ranges::find(memo.lines, first);
    return {at, memo.lines.end()};
}

std::vector<std::string> RunBench::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& [text, caption] : boxes.shown) texts.push_back(text);
    return texts;
}

// The loader area carries the new-style info and a salted pattern, followed by application info
// and a salted pattern from 0x1100 up to dataEnd. Changing the salt changes the content, and with
// it the checksum.
Bytes type4Image(const ImageSpec& spec) {
    Bytes image = blankImage();
    NewStyle info;
    info.biosVersion = spec.biosVersion;
    info.biosType = spec.biosType;
    info.hardwareType = spec.hardwareType;
    info.flashType = 1;
    info.sectorsPerBlock = spec.sectorsPerBlock;
    info.maxFlashSectors = spec.maxFlashSectors;
    putNewStyleInfo(image, info);
    putPattern(image, 0x100, 0xD0, spec.salt);
    putApplicationInfo(image, 0x020000, 7);
    putPattern(image, 0x1100, spec.dataEnd, spec.salt);
    return image;
}

Bytes unitFlash(const ImageSpec& spec) {
    Bytes flash = type4Image(spec);
    // The checksum spans maxFlashSectors whole sectors, e.g. 16 sectors gives 16 * 256 = 4096
    // bytes.
    info::addChecksum(flash, std::uint32_t{spec.maxFlashSectors} * 256);
    return flash;
}

}  // namespace tarrock::test
