#pragma once
// UpdateVxUnit: brings a connected VX unit (VX-II or VX-III) up to date from a
// multi file, through the unit's application (config memory commands 61, 62, 16
// and the reset 14). In order: the serial number (checked, or given to a unit
// without one), the local settings, the unit's block table (EFAT) read and matched
// against the file's blocks by ID and version, the user settings of the menu
// blocks (the file's new defaults, merged with what the user changed), the blocks'
// data in the Data Flash, the EFAT itself, and a restart. Progress goes to the
// "Write config from file" bar: 0-33 while user data is read and written, 33-99
// while the Data Flash is written, 100 at the end.
//
// The window owns one updater beside the run's state and hands it to the run:
//
//     VxUpdater vx(commands, transcript, options, boxes, progress, files.config, loop.clock(), numbers);
//     RunContext context{..., .vx = &vx};
//
// The multi file is never changed: each unit gets its blocks prepared afresh, so
// every unit of a repeated run receives the same data.

#include <cstdint>

#include "session/run_context.h"

namespace tarrock {

class Clock;
class SerialNumberCounters;
struct ConfigImage;

class VxUpdater final : public VxUnitUpdate {
public:
    // Every reference must outlive the updater. `config`: the write image stages
    // the local settings, and a newly given serial number record is copied into the
    // read image at 248 (for the label). `clock` gives today's date for new serial
    // numbers, `numbers` hands them out (VXSerialNumber, stored as it moves).
    VxUpdater(TargetCommands& commands, Transcript& transcript, SessionOptions& options, MessageBoxes& boxes,
              ProgressBars& progress, ConfigImage& config, const Clock& clock, SerialNumberCounters& numbers);

    // `flags`: the vx::option bits. The unit as the file's target rules see it: its
    // hardware type, software (Flash BIOS) type and 24-bit version. False after a
    // level-0 line; what was written before the failure stays in the unit.
    bool UpdateVxUnit(std::uint8_t flags, const Sf2File& file, std::uint32_t hardwareType,
                      std::uint32_t softwareType, std::uint32_t softwareVersion) override;

private:
    TargetCommands& commands_;
    Transcript& transcript_;
    SessionOptions& options_;
    MessageBoxes& boxes_;
    ProgressBars& progress_;
    ConfigImage& config_;
    const Clock& clock_;
    SerialNumberCounters& numbers_;
};

}  // namespace tarrock
