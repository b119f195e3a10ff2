// bench_gang: the same firmware update of a 512-sector image on 1, 2, 4 and 8
// lanes at once, each lane against its own tarrock-sim (one program per unit, so
// the simulated units never wait for each other) on a pseudo-terminal with
// line-rate pacing at 115200 Bd. Prints each gang's wall time against one lane's
// and the host's CPU time per lane. The aim: 8 lanes within 1.10 x the wall time of
// one, under 5% of one core per lane.
//
// Run: build/bin/bench_gang [max lanes]   (default 8)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "gang/gang.h"
#include "session/serial_numbers.h"
#include "bench/bench_firmware.h"
#include "tests/cli/child_process.h"

using namespace tarrock;
using SteadyClock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Keeps what matters of the lanes' reports: failures, and whether every unit passed.
class Quiet final : public LaneListener, public MessageBoxes {
public:
    void laneLine(const Lane& lane, int level, std::string_view text, const std::string&) override {
        if (level > 0) return;
        const std::lock_guard lock(mutex_);
        lines_.push_back(lane.port() + ": " + std::string(text));
    }
    void laneEcho(const Lane&, std::string_view) override {}
    void laneMessage(const Lane& lane, const std::string& text) override { laneLine(lane, 0, text, text); }
    bool laneQuestion(const Lane&, const std::string&, const std::string&) override { return false; }
    void lanePhase(const Lane&, LanePhase) override {}
    void laneProgress(const Lane&, std::string_view, int) override {}
    void laneIdentity(const Lane&, const IdentityColumn&) override {}
    void laneResult(const Lane&, const UnitResult&) override {}
    void messageBox(const std::string& text, const std::string&) override { lines_.push_back(text); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    void dump() const {
        for (const std::string& l : lines_) std::fprintf(stderr, "  %s\n", l.c_str());
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Figures {
    double wall = 0;
    double cpu = 0;
};

// One gang of `lanes` lanes; nothing when a lane did not finish.
std::optional<Figures> runGang(const std::filesystem::path& work, const std::string& firmware, unsigned lanes) {
    const std::filesystem::path dir = work / ("gang" + std::to_string(lanes));
    std::filesystem::create_directories(dir);
    std::vector<std::unique_ptr<test::SimProgram>> units;
    for (unsigned i = 0; i < lanes; ++i)
        units.push_back(std::make_unique<test::SimProgram>(TARROCK_SIM, dir / ("unit" + std::to_string(i + 1)),
                                                           std::vector<std::string>{"--password", "bench"}));

    SystemClock clock;
    SessionOptions options;
    options.AppDir = dir;
    options.WriteFirmwareBox = true;
    options.FirmwareFile = firmware;
    options.LogonPassword = "bench";
    options.FirmwareFFElimination = false;  // every sector of the image is written
    Quiet quiet;
    Transcript transcript(clock, options.DebugLevel);
    SessionFiles files;
    IdentityColumn fromFile;
    std::string cfgWrFileBox;
    if (LoadSessionFiles(SessionFilesContext{transcript, options, fromFile, quiet, cfgWrFileBox}, files))
        throw std::runtime_error("cannot load " + firmware);
    SerialNumberCounters numbers(options, nullptr);
    const LaneShared shared{options, files, fromFile, numbers, nullptr, nullptr};

    Gang gang(shared, quiet);
    for (const auto& unit : units)
        gang.addLane(LaneSetup{.port = unit->link().string(), .resolver = nullptr, .backend = nullptr, .units = {}},
                     clock);
    const double cpuStart = cpuSeconds();
    const auto wallStart = SteadyClock::now();
    gang.start();
    gang.join();
    const Figures figures{std::chrono::duration<double>(SteadyClock::now() - wallStart).count(),
                          cpuSeconds() - cpuStart};
    for (std::size_t i = 0; i < gang.size(); ++i) {
        const LaneOutcome& o = gang.outcome(i);
        if (!o.run || o.run->end != RunEnd::finished) {
            std::fprintf(stderr, "bench_gang: lane %zu of %u did not finish:\n", i + 1, lanes);
            quiet.dump();
            return std::nullopt;
        }
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned maxLanes = argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : 8;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("bench_gang_" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    bool ok = true;
    try {
        const std::string firmware = bench::makeBenchFirmware(work);
        std::printf("lanes   wall time   x one lane   host CPU per lane (%% of one core)\n");
        double single = 0;
        for (unsigned lanes = 1; lanes <= maxLanes && ok; lanes *= 2) {
            const std::optional<Figures> f = runGang(work, firmware, lanes);
            if (!f) {
                ok = false;
                break;
            }
            if (lanes == 1) single = f->wall;
            std::printf("%5u %9.2f s %10.3f %12.2f%%\n", lanes, f->wall, f->wall / single,
                        100 * f->cpu / f->wall / lanes);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_gang: %s\n", e.what());
        ok = false;
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return ok ? 0 : 1;
}
