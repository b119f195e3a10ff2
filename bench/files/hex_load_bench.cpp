// Loads a random 512 KB image from Intel HEX and from S28 with HexReader, and has
// srec_cat (Debian package srecord) convert the same files to binary in the same run.
// Prints the best time of several runs for each and the ratio srec_cat / ours.
// The files are written by srec_cat itself, 32 data bytes per record.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/hex_reader.h"

using namespace tarrock;
using Stopwatch = std::chrono::steady_clock;

namespace {

// Timed runs for each loader; only the fastest counts.
constexpr int kOurRuns = 30;
constexpr int kPeerRuns = 10;

template <typename F>
double bestMilliseconds(int runs, F&& run) {
    // Starts above any real time, so the first run's figure replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Stopwatch::now();
        // A failed run makes the whole result -1, which main reports as a load failure.
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count());
    }
    return best;
}

// Runs the command through the shell with all output discarded; true only on exit status 0.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main() {
    // Without srec_cat on the path the bench exits with 0 and measures nothing.
    if (!shell("command -v srec_cat")) {
        std::printf("srec_cat not found (Debian package srecord); nothing measured\n");
        return 0;
    }
    // The process id keeps the directories of concurrent runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("tarrock-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string bin = (dir / "image.bin").string();
    // kCodeBufferSize bytes, the count each load must report.
    std::vector<char> image(kCodeBufferSize);
    // A fixed seed gives the same image on every run.
    std::mt19937 random(1);
    for (char& c : image) c = static_cast<char>(random());
    std::ofstream(bin, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    struct Format {
        const char* name;
        const char* extension;
        const char* srecFormat;
        const char* extra;
    };
    // The S28 entry asks srec_cat for three-byte addresses and an execution start address of 0.
    const Format formats[] = {{"Intel HEX", "hex", "-intel", ""},
                              {"S28", "s28", "-motorola", " -address-length=3 -execution-start-address=0"}};

    int status = 0;
    for (const Format& f : formats) {
        const std::string text = (dir / (std::string("image.") + f.extension)).string();
        if (!shell("srec_cat " + bin + " -binary -o " + text + " " + f.srecFormat + f.extra + " -output-block-size 32")) {
            std::printf("srec_cat could not write %s\n", text.c_str());
            status = 1;
            continue;
        }
        // With no view and no log file the reader's transcript lines go nowhere, so no output time
        // is measured.
        FakeClock clock;
        const std::uint8_t level = 0;
        Transcript transcript(clock, level);
        // Reused by every run; the comparison below checks the last load.
        FirmwareImage target;
        const double ours = bestMilliseconds(kOurRuns, [&] {
            HexReader reader(transcript);
            std::uint32_t count = 0;
            // A run counts only when the load succeeds and reports exactly kCodeBufferSize bytes.
            return reader.ReadFirmwareFile(target.code, count, text) && count == kCodeBufferSize;
        });
        // Compares as unsigned bytes, since image holds char and code holds uint8_t.
        const bool same = std::equal(image.begin(), image.end(), target.code.begin(),
                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
        const std::string out = (dir / "out.bin").string();
        // Each srec_cat figure includes starting the shell and the program.
        const double peer = bestMilliseconds(kPeerRuns, [&] {
            return shell("srec_cat " + text + " " + f.srecFormat + " -o " + out + " -binary");
        });
        if (ours < 0 || peer < 0 || !same) {
            std::printf("%s: load failed\n", f.name);
            status = 1;
            continue;
        }
        // The ratio is srec_cat's time over ours, so a value above 1 means HexReader was faster;
        // the file size is in decimal megabytes.
        std::printf("%-9s %8.2f MB file: HexReader %7.2f ms, srec_cat to binary %7.2f ms, ratio %.1fx\n", f.name,
                    static_cast<double>(std::filesystem::file_size(text)) / 1e6, ours, peer, peer / ours);
    }
    // Removes the temporary directory with every file written here.
    std::filesystem::remove_all(dir);
    return status;
}
