/*
 * Implements the three create commands. Each one checks for expert level 2 and derives a seed byte
 * from the session clock. It then hands a fresh firmware image, the file name and the seed to the
 * SFD writer, or to the sector image writer in standard or legacy mode. The writer's result alone
 * decides the exit code.
 */
#include <chrono>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "files/firmware_image.h"
#include "files/sector_image.h"
#include "files/sfd.h"

namespace tarrock::cli {

namespace {

// The window takes the link's free-running seed byte, which its 10 ms timer
// advances; here the clock stands in for it. Never 0.
std::uint8_t seedCounter(const Clock& clock) {
    // Counts ten-millisecond steps since the clock's epoch: for example, 12345 ms gives 1234
    // steps, 1234 % 255 = 214, so the seed is 215.
    const auto steps = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count() / 10;
    // Adding 1 after the modulo keeps the result in 1..255.
    return static_cast<std::uint8_t>(1 + steps % 255);
}

}  // namespace

int runCreate(CliSession& session, CreateKind kind, const std::string& firmwareFile) {
    // Only exactly level 2 passes; level 0 and level 1 are both refused before any file is read.
    if (session.options.ExpertLevel != 2) {
        session.err << "Creating SFD, SFB and SFL files needs Kelm Expert mode level 2 (--expert-password).\n";
        return kRefused;
    }
    const auto image = std::make_unique<FirmwareImage>();
    const std::uint8_t seed = seedCounter(session.clock);
    bool written = false;
    switch (kind) {
        case CreateKind::Sfd:
            written = CreateSFDFile(session.imageContext(), *image, firmwareFile, seed);
            break;
        case CreateKind::Sfb:
            written = WriteSectorImageFile(session.imageContext(), *image, firmwareFile, SectorImageMode::Standard, seed);
            break;
        case CreateKind::Sfl:
            written = WriteSectorImageFile(session.imageContext(), *image, firmwareFile, SectorImageMode::Legacy, seed);
            break;
    }
    return written ? kAccepted : kRefused;
}

}  // namespace tarrock::cli
