// What the configuration states share: storing what was read, and taking the
// configuration from a multi file.

#include <span>
#include <string>

#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "session/run_operation.h"
#include "session/serial_numbers.h"
#include "session/target_info.h"

namespace tarrock {

// Stores the first `size` bytes of the read image as the config read file (written
// whole or not at all), then counts the serial number on. A read cut short by Stop
// is incomplete: nothing is stored, and that is no failure.
bool RunOperation::storeConfigRead(std::uint32_t size) {
    if (!running()) return true;
    SessionOptions& o = c_.options;
    // The file's number is taken before the file is written, so no other run can
    // write a file of the same name meanwhile; a file not written gives it back.
    const bool numbered = o.AddSerialNumberToFileName;
    const std::int64_t number = numbered ? c_.numbers.take(SerialCounter::configRead) : 0;
    const std::string name = ConfigReadOutputName(o, static_cast<std::uint32_t>(number));
    const std::span<const std::uint8_t> data(c_.files.config.readImage.data(), size);
    if (!WriteConfigFile(c_.transcript, o, name, data)) {
        if (numbered) c_.numbers.giveBack(SerialCounter::configRead, number);
        return false;
    }
    c_.transcript.write(0, "Config read completed successfully!");
    return true;
}

// SelectSf2Blocks (`what`: kSelectFirmware, kSelectConfig or kSelectAnyTreeFile) for
// this unit; false on its error result.
bool RunOperation::selectSf2Blocks(std::uint8_t what, std::uint8_t& found) {
    const Sf2Target unit{static_cast<std::uint16_t>(c_.target.hardwareType),
                         static_cast<std::uint16_t>(c_.target.flashBiosType), c_.target.flashBiosVersion & 0xFFFFFF};
    found = SelectSf2Blocks(c_.transcript, what, c_.files.sf2, unit, c_.files.firmware.code,
                            c_.files.config.writeImage);
    return found != kSelectError;
}

}  // namespace tarrock
