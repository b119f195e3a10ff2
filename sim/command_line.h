#pragma once
// The options of the tarrock-sim program (see kHelpText).

#include <filesystem>
#include <span>
#include <string_view>

#include "base/clock.h"
#include "sim/pty_server.h"
#include "sim/unit_options.h"

namespace tarrock::sim {

struct SimSetup {
    UnitOptions unit;
    PtyOptions pty;
    std::filesystem::path dumpFlash;
    std::filesystem::path dumpEeprom;
    std::filesystem::path dumpDataFlash;
    bool verbose = false;
    bool help = false;
};

// Reads the options (without the program name) and the memory files they name.
// Throws std::invalid_argument with a message for the user on a bad option, value
// or file. `clock` stamps the lines of the HEX reader.
SimSetup parseCommandLine(std::span<const std::string_view> args, const Clock& clock);

extern const std::string_view kHelpText;

}  // namespace tarrock::sim
