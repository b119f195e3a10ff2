// bench_unit_records: the time production mode adds to each unit for its records,
// on the disk of this machine: the serial-number counters stored in the default
// project (StoreSerialNumbers, as after a VX unit accepted its number), the
// production log line appended and synced, and the label file replaced (as
// PrintLabels writes it, without the printer). Prints the median and the slowest
// of each and of their sum, and the sum against a unit's update time (26.9 s, the
// whole update at 115200 Bd of bench_run; another may be given in seconds).
//
// The files live in FOLDER, which must be on the disk the station uses (a tmpfs
// folder syncs nothing and measures nothing).
//
// Run: build/bin/bench_unit_records [FOLDER [UPDATE_SECONDS]]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/headless_toolkit.h"
#include "app/main_form.h"
#include "base/atomic_file.h"
#include "production/production_log.h"

using namespace tarrock;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kUnits = 200;

// A default project as a station keeps it: the operator's settings and the port map.
constexpr std::string_view kProject =
    "[Settings]\nComport=COM1\n[Ports]\nCOM1=/dev/ttyUSB0\n[Production mode]\nEnabled=1\nVX Station no=2\n"
    "VX Serial no=100\n[Debug]\nLogToFile=0\n[Files]\nConfigReadFile=/station/config read.cfg\n"
    "ConfigWriteFile=/station/std-cfg-files/box.cfg\nFirmwareFile=/station/fw-files/box.sf2\n"
    "[Session control]\nRepeat=1\nRead Config=1\nWrite Config=0\nWrite Firmware=1\n"
    "[Session options]\nAdd checksum=1\nUse FF elimination=1\nUpdate mode=1\n"
    "[Config Read Options]\nUse FF elimination=1\nAdd serial number=0\nSerial number=0\n"
    "[Config Write Options]\nUse FF elimination=1\n[VX Update Options]\nUpdate mode=1\n"
    "Keep existing blocks=0\nKeep existing user data=0\nWrite local settings=1\n";

// A label template of a common size, the serial number already filled in.
std::string label() {
    std::string text = "^XA\r\n^FO50,50^A0N,40,40^FDS201120345^FS\r\n";
    while (text.size() < 4096) text += "^FO50,120^GB700,3,3^FS\r\n";
    return text + "^XZ\r\n";
}

struct Samples {
    std::vector<double> ms;
    void add(SteadyClock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    double median() {
        std::ranges::sort(ms);
        return ms[ms.size() / 2];
    }
    double slowest() const { return *std::ranges::max_element(ms); }
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const double updateSeconds = argc > 2 ? std::stod(argv[2]) : 26.9;
    const std::filesystem::path dir = base / ("tarrock-records-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "current-label");
    if (!writeFileAtomically(dir / std::string(kDefaultProjectName), kProject)) {
        std::fprintf(stderr, "cannot write in %s\n", dir.c_str());
        return 1;
    }

    HeadlessToolkit toolkit;
    FakeClock clock;
    Samples counters, logLine, labelFile, perUnit;
    {
        TForm1 window(toolkit, clock, dir);
        ProductionLog log;
        if (!log.open(dir / "prodlog" / "prodlog-2020-3.log")) {
            std::fprintf(stderr, "cannot open the production log\n");
            return 1;
        }
        const std::string text = label();
        for (int unit = 0; unit < kUnits; ++unit) {
            const SteadyClock::time_point start = SteadyClock::now();
            ++window.Options.VXSerialNumber;
            const bool stored = window.StoreSerialNumbers();
            const SteadyClock::time_point afterCounters = SteadyClock::now();
            const bool logged = log.writeLine(
                "2020-03-14 10:00:00, FN:FN7, PN:4711-R1,HW:1, Lbl:box.txt, Cfg:box.cfg, FW:box-2.0.0.hex, "
                "SN:S20112" + std::to_string(1000 + unit));
            const SteadyClock::time_point afterLog = SteadyClock::now();
            const bool labelled = writeFileAtomically(dir / "current-label" / "labelfile.txt", text);
            const SteadyClock::time_point end = SteadyClock::now();
            if (!stored || !logged || !labelled) {
                std::fprintf(stderr, "a write failed at unit %d\n", unit);
                return 1;
            }
            counters.add(afterCounters - start);
            logLine.add(afterLog - afterCounters);
            labelFile.add(end - afterLog);
            perUnit.add(end - start);
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("%d units, files in %s\n", kUnits, base.c_str());
    std::printf("%-44s %9s %9s\n", "per unit", "median", "slowest");
    std::printf("%-44s %7.2f ms %6.2f ms\n", "serial-number counters (StoreSerialNumbers)", counters.median(),
                counters.slowest());
    std::printf("%-44s %7.2f ms %6.2f ms\n", "production log line, synced", logLine.median(), logLine.slowest());
    std::printf("%-44s %7.2f ms %6.2f ms\n", "label file, replaced durably", labelFile.median(), labelFile.slowest());
    const double median = perUnit.median();
    std::printf("%-44s %7.2f ms %6.2f ms\n", "all three", median, perUnit.slowest());
    std::printf("added time per unit: %.3f%% of a %.1f s update (median), %.3f%% (slowest)\n",
                median / (updateSeconds * 10.0), updateSeconds, perUnit.slowest() / (updateSeconds * 10.0));
    return 0;
}
