// Load time of a full SF2 multi file: 49 blocks of 128 KB (6.3 MB), scrambled with
// a stepping key so every byte runs the key generator, read and verified as a run
// would read it. Prints the time per load and the throughput.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "base/clock.h"
#include "base/transcript.h"
#include "files/sf2.h"
#include "tests/files/sf2_builder.h"

using namespace tarrock;

int main() {
    test::Sf2Spec spec;
    spec.fileName = "bench.sf2";
    for (std::uint32_t i = 0; i < kSf2MaxBlocks; ++i) {
        test::Sf2BlockSpec block;
        block.blockType = static_cast<std::uint8_t>(1 + i % 3);
        block.mode = static_cast<std::uint8_t>(1 + i % 4);
        block.data.resize(kSf2MaxBlockData);
        for (std::size_t j = 0; j < block.data.size(); ++j) block.data[j] = static_cast<std::uint8_t>(j * 7 + i);
        spec.blocks.push_back(std::move(block));
    }
    const std::string file = test::BuildSf2(spec);

    FakeClock clock;
    const std::uint8_t level = 0;
    Transcript transcript(clock, level);
    Sf2File sf2;
    constexpr int kRounds = 10;
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        std::istringstream in(file);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ReadSf2File(transcript, in, spec.fileName, sf2);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!ok || sf2.blockCount != kSf2MaxBlocks) {
            std::fprintf(stderr, "the benchmark file was refused\n");
            return 1;
        }
        best = std::min(best, took.count());
    }
    const double megabytes = static_cast<double>(file.size()) / 1e6;
    std::printf("SF2 load, %u blocks, %.1f MB: %.1f ms (best of %d), %.0f MB/s\n", kSf2MaxBlocks, megabytes, best,
                kRounds, megabytes / (best / 1000));
    return 0;
}
