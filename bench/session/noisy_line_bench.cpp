// bench_noisy_line: 100 firmware updates of a 192-sector image over a line that
// flips one bit in 0.1% of the bytes in each direction (the in-process simulator on
// a fake clock, seeds 1-100), with the default read-back policy. Prints how many got
// through with the image intact, how many reported success with a wrong image (must
// be none), how many read back, and why the others failed.
//
// Run: build/bin/bench_noisy_line [updates] [flip rate]

#include <cstdio>
#include <cstdlib>

#include "tests/session/noisy_line.h"

int main(int argc, char** argv) {
    const int updates = argc > 1 ? std::atoi(argv[1]) : 100;
    const double flipRate = argc > 2 ? std::atof(argv[2]) : 0.001;
    const tarrock::test::SweepFigures f = tarrock::test::sweepNoisyLine(updates, flipRate);
    std::printf("updates: %d, flip rate per byte each way: %g\n", f.updates, flipRate);
    std::printf("succeeded with the image intact: %d\n", f.succeeded);
    std::printf("reported success with a wrong image: %d\n", f.wrongImageReported);
    std::printf("read written flash back (line errors during the writes): %d\n", f.readBack);
    for (const std::string& failure : f.failures) std::printf("failed, %s\n", failure.c_str());
    return f.wrongImageReported == 0 ? 0 : 1;
}
