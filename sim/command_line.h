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
    // Independent units, each on a pseudo-terminal of its own (a gang of stations).
    unsigned units = 1;
    std::filesystem::path linkPrefix;  // unit n (from 1) gets the link <prefix><n>
};

// What unit `index` (from 0) of the setup gets: its own fault seed (the setup's
// seed + index), its link (--link for a single unit, else <prefix><index+1>).
UnitOptions unitOptions(const SimSetup& setup, unsigned index);
PtyOptions ptyOptions(const SimSetup& setup, unsigned index);
// A dump file of unit `index`: the name as given for a single unit, else with the
// unit's number before the extension ("flash.bin" -> "flash2.bin").
std::filesystem::path dumpName(const SimSetup& setup, const std::filesystem::path& name, unsigned index);

// Reads the options (without the program name) and the memory files they name.
// Throws std::invalid_argument with a message for the user on a bad option, value
// or file. `clock` stamps the lines of the HEX reader.
SimSetup parseCommandLine(std::span<const std::string_view> args, const Clock& clock);

extern const std::string_view kHelpText;

}  // namespace tarrock::sim
