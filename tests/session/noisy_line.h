#pragma once
// Firmware updates over a line that corrupts bytes both ways, on the in-process
// simulator and a fake clock: the noisy-line sweep of the test suite and of the
// benchmark that runs it at full size.

#include <cstdint>
#include <string>
#include <vector>

namespace tarrock::test {

struct NoisyUpdate {
    bool succeeded = false;    // the run finished with "Firmware update completed successfully!"
    bool flashIsImage = false;  // the unit's flash equals the image afterwards
    bool readBack = false;      // written flash was read back
    std::uint32_t resends = 0;  // resends and retries the host made
    std::string reason;         // the last level-0 line before the failure box
};

// One update of a 192-sector image with the default options; `flipRate` is the
// chance per byte, in each direction, that one of its bits flips.
NoisyUpdate runNoisyUpdate(std::uint32_t seed, double flipRate);

struct SweepFigures {
    int updates = 0, succeeded = 0, wrongImageReported = 0, readBack = 0;
    std::vector<std::string> failures;  // "seed N: reason"
};

SweepFigures sweepNoisyLine(int updates, double flipRate);

}  // namespace tarrock::test
