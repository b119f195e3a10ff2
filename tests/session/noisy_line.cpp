/*
 * Runs one simulated firmware update over a line that flips bits, and records its outcome, its
 * resends, whether flash was read back and the last meaningful transcript line. sweepNoisyLine
 * repeats this for seeds 1 to updates and tallies the outcomes. Each seed fixes both the fault
 * pattern and the image salt, so every run can be reproduced.
 */
#include "tests/session/noisy_line.h"

#include <algorithm>

#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

namespace tarrock::test {

using namespace std::chrono_literals;

NoisyUpdate runNoisyUpdate(std::uint32_t seed, double flipRate) {
    sim::UnitOptions unit = unitOptions(4);
    unit.faults = sim::FaultOptions{.seed = seed, .bitFlipRate = flipRate};
    // The loader waits for a logon longer than the host's four sends of it take.
    unit.applicationStartDelay = 3s;
    RunBench bench(unit, BenchOptions{.debugLevel = 2});
    ImageSpec spec;
    spec.dataEnd = 0xC000;
    // The salt is the seed's low byte, so each seed writes a different image.
    spec.salt = static_cast<std::uint8_t>(seed);
    bench.useFirmware(type4Image(spec));
    // The repower timer is cancelled once start returns, so it cannot fire on a bench whose run is
    // over.
    const auto repower = bench.repowerWhileUnannounced();
    const auto result = bench.start();
    bench.loop.cancel(repower);

    NoisyUpdate update;
    // Success needs both a finished end and the completion line.
    update.succeeded = result && result->end == RunEnd::finished &&
                       bench.wrote("Firmware update completed successfully!");
    update.flashIsImage = flashHoldsImage(bench);
    update.readBack = std::ranges::any_of(bench.memo.lines,
                                          [](const std::string& l) { return l.starts_with("Verifying flash sectors"); });
    for (const std::string& line : bench.memo.lines)
        if (line.starts_with("Timeout. Resending") || line.starts_with("Wrong frame type received")) ++update.resends;
    if (!update.succeeded && bench.memo.lines.size() >= 1) {
        // The reason is the last line before the run's end.
        const auto& lines = bench.memo.lines;
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            // Blank lines and "Requested operation" lines are skipped so that the reason is a real
            // message.
            if (it->empty() || it->starts_with("Requested operation")) continue;
            update.reason = *it;
            break;
        }
    }
    return update;
}

SweepFigures sweepNoisyLine(int updates, double flipRate) {
    SweepFigures figures;
    for (int i = 1; i <= updates; ++i) {
        const NoisyUpdate u = runNoisyUpdate(static_cast<std::uint32_t>(i), flipRate);
        ++figures.updates;
        // Success with a flash that differs from the image is counted apart, as
        // wrongImageReported, never as succeeded.
        if (u.succeeded && u.flashIsImage) ++figures.succeeded;
        if (u.succeeded && !u.flashIsImage) ++figures.wrongImageReported;
        if (u.readBack) ++figures.readBack;
        if (!u.succeeded) figures.failures.push_back("seed " + std::to_string(i) + ": " + u.reason);
    }
    return figures;
}

}  // namespace tarrock::test
