// bench_run: one firmware update of a 512-sector image as the Start button runs it
// (the main window without a toolkit), against tarrock-sim on a pseudo-terminal
// with line-rate pacing: at 115200 Bd, and with "Use low speed only" at 9600 Bd.
// Prints the wall time against the wire-time lower bound (every byte that crossed
// the line, both ways, at 10 bits a byte at the rate in force), where the rest of
// the time went (waits for the unit's announcements after power-on and resets, the
// host's turnaround from a reply to the next command), and the host's CPU time.
//
// Run: build/bin/bench_run [high|low|both] [read-back policy 0|1|2]   (default both
// and 1; the low-speed update takes about ten minutes)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/headless_toolkit.h"
#include "app/main_form.h"
#include "bench/bench_firmware.h"
#include "tests/cli/child_process.h"

using namespace tarrock;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The platform backend, counting what crosses the line: the wire time of every byte
// at the rate set when it crossed, and the host's turnaround (last bytes read to
// the next frame written).
class CountingBackend final : public SerialBackend {
public:
    std::size_t sent = 0, received = 0;
    std::size_t frames = 0;  // writes: one frame each
    double wireSeconds = 0;
    SteadyClock::duration turnaround{};

    void open(const std::string& device) override { inner_->open(device); }
    void close() override { inner_->close(); }
    void apply(const LineSettings& settings) override {
        inner_->apply(settings);
        bitsPerSecond_ = baudRateValue(settings.BaudRate, settings.CustomBaudRate);
    }
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        if (lastRead_ != SteadyClock::time_point{}) turnaround += SteadyClock::now() - lastRead_;
        lastRead_ = {};
        const std::size_t n = inner_->write(data, count);
        ++frames;
        count_(sent, n);
        return n;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = inner_->read(buffer, count);
        if (n > 0) lastRead_ = SteadyClock::now();
        count_(received, n);
        return n;
    }
    std::size_t inputCount() override { return inner_->inputCount(); }
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        inner_->startEvents(loop, std::move(onLineEvent));
    }
    void stopEvents() override { inner_->stopEvents(); }

private:
    void count_(std::size_t& total, std::size_t n) {
        total += n;
        wireSeconds += static_cast<double>(n) * 10 / bitsPerSecond_;
    }

    std::unique_ptr<SerialBackend> inner_ = makePlatformSerialBackend();
    double bitsPerSecond_ = 9600;
    SteadyClock::time_point lastRead_{};
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsOf(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The pause the link makes after each speed change (link parameters, carrier speed).
constexpr double kSpeedChangePause = 0.1;

// One update in a fresh application directory against a fresh simulated unit.
bool update(const std::filesystem::path& work, const std::string& firmware, bool lowSpeed, std::uint8_t readBack) {
    const std::filesystem::path appDir = work / (lowSpeed ? "low" : "high");
    std::filesystem::create_directories(appDir);
    test::SimProgram sim(TARROCK_SIM, appDir / "unit", {"--password", "bench"});
    std::ofstream(appDir / "tarrock default.prj") << "[Ports]\nCOM1=" << sim.link().string() << "\n";

    HeadlessToolkit toolkit;
    SystemClock clock;
    auto owned = std::make_unique<CountingBackend>();
    CountingBackend& line = *owned;
    TForm1 form(toolkit, clock, appDir, std::move(owned));
    form.Options.WriteFirmwareBox = true;
    form.Options.FirmwareFile = firmware;
    form.Options.LogonPassword = "bench";
    form.Options.LowSpeedOnly = lowSpeed;
    form.Options.FirmwareFFElimination = false;  // every sector of the image is written
    form.Options.FirmwareReadBack = readBack;

    // Time spent waiting for the unit to announce itself (power-on, after resets).
    SteadyClock::duration announcing{};
    SteadyClock::time_point awaitStart{};
    int reconnects = 0;
    int speedChanges = 0;
    form.runControl.onState = [&](const RunOperation&, OperationState state) {
        const auto now = SteadyClock::now();
        if (awaitStart != SteadyClock::time_point{}) announcing += now - awaitStart;
        awaitStart = state == OperationState::AwaitStartup ? now : SteadyClock::time_point{};
        if (state == OperationState::Connect) ++reconnects;
        if (state == OperationState::SendParameters || state == OperationState::ChangeSpeed) ++speedChanges;
    };

    const double cpuStart = cpuSeconds();
    const auto wallStart = SteadyClock::now();
    form.SSButtonClick();
    const double wall = secondsOf(SteadyClock::now() - wallStart);
    const double cpu = cpuSeconds() - cpuStart;
    if (!form.LastRun || form.LastRun->end != RunEnd::finished) {
        std::fprintf(stderr, "bench_run: the update did not finish:\n");
        for (const std::string& l : form.Memo1) std::fprintf(stderr, "  %s\n", l.c_str());
        return false;
    }

    const double waits = secondsOf(announcing);
    const double pauses = speedChanges * kSpeedChangePause;
    const double host = secondsOf(line.turnaround);
    const double rest = wall - waits - pauses - host - line.wireSeconds;
    std::printf("%s\n", lowSpeed ? "Use low speed only (9600 Bd):" : "115200 Bd:");
    std::printf("  wall time                    %8.2f s\n", wall);
    std::printf("  bytes on the line            %8zu to the unit, %zu back\n", line.sent, line.received);
    std::printf("  wire-time lower bound        %8.2f s\n", line.wireSeconds);
    std::printf("  wall / wire bound            %8.3f\n", wall / line.wireSeconds);
    std::printf("  announcement waits (%d)      %8.2f s (power-on, boot after each reset)\n", reconnects, waits);
    std::printf("  speed change pauses (%d)     %8.2f s\n", speedChanges, pauses);
    std::printf("  without waits and pauses     %8.3f of the wire bound\n", (wall - waits - pauses) / line.wireSeconds);
    std::printf("  host turnaround              %8.3f s (%zu frames, %.3f ms each)\n", host, line.frames,
                1000 * host / static_cast<double>(line.frames));
    std::printf("  rest (pty, unit's replies)   %8.3f s (%.3f ms a frame)\n", rest,
                1000 * rest / static_cast<double>(line.frames));
    std::printf("  host CPU                     %8.3f s = %.2f%% of one core\n", cpu, 100 * cpu / wall);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc > 1 ? argv[1] : "both";
    // The read-back policy: 0 never, 1 when the line had errors (the default), 2 always.
    const std::uint8_t readBack = argc > 2 ? static_cast<std::uint8_t>(std::atoi(argv[2])) : 1;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("bench_run_" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    bool ok = true;
    try {
        const std::string firmware = bench::makeBenchFirmware(work);
        if (which != "low") ok = update(work, firmware, false, readBack) && ok;
        if (which != "high") ok = update(work, firmware, true, readBack) && ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run: %s\n", e.what());
        ok = false;
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return ok ? 0 : 1;
}
