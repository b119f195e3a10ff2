// PrintLabels: the unit's serial number into the label template, the label file
// beside the program, and the print commands.

#include <algorithm>
#include <filesystem>
#include <span>

#include "base/atomic_file.h"
#include "base/bounded_read.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "production/label_printer.h"
#include "production/production_folders.h"
#include "production/production_run.h"
#include "production/serial_number.h"

namespace tarrock {

namespace {

// Where the template names the serial number's fields; the first one is replaced.
constexpr std::string_view kSerialNumberMark = "SYYWWTNNNN";
constexpr int kMostLabels = 10;

// Far more than any label, pictures included.
constexpr std::uintmax_t kMaxLabelTemplateSize = 16 << 20;

}  // namespace

bool ProductionRun::PrintLabels() {
    const auto failure = [&](const std::string& error) {
        c_.transcript.write(0, error);
        return false;
    };
    const std::filesystem::path out = c_.options.AppDir / kCurrentLabelFolder / kCurrentLabelName;
    WholeFile label = readWholeFile(labelFile_, kMaxLabelTemplateSize);
    if (label.result == WholeFile::Result::TooLarge)
        return failure(fileTooLargeMessage(labelFile_, kMaxLabelTemplateSize));
    if (label.result != WholeFile::Result::Read) return failure("Error: Could not open label file: " + labelFile_);

    c_.transcript.write(1, "Creating label printing file: " + out.string());
    std::error_code ignored;  // a folder that cannot be made shows as the file not being created
    std::filesystem::create_directories(out.parent_path(), ignored);
    AtomicFile file(out);
    if (!file.isOpen()) return failure("Error: Could not create label printing file: " + out.string());

    if (c_.configReadImage.size() < kSerialNumberAddress + kSerialNumberRecordSize)
        return failure("Error: No serial number record read from the unit.");
    const std::span<const std::uint8_t, kSerialNumberRecordSize> record(
        c_.configReadImage.data() + kSerialNumberAddress, kSerialNumberRecordSize);
    // Without its signature the record is erased memory, not a number to print.
    if (!hasSerialNumber(record)) return failure("Error: The unit has no serial number. No label printed.");
    const std::string serialNumber = FormatSerialNumber(record);
    c_.transcript.write(1, "Serial number is:" + serialNumber);
    logLine_ += ", SN:" + serialNumber;

    const std::size_t mark = label.bytes.find(kSerialNumberMark);
    if (mark == std::string::npos)
        return failure("Error: could not find template SYYWWTNNNN in label file:" + labelFile_);
    label.bytes.replace(mark, kSerialNumberMark.size(), serialNumber);
    file.write(label.bytes);
    if (!file.commit()) return failure("Error: could not write data to label file:" + out.string());

    c_.NumberOfLabels = std::min(c_.NumberOfLabels, kMostLabels);
    const std::string command = c_.printer.commandText(out, printerName_);
    for (int copy = 0; copy < c_.NumberOfLabels; ++copy) {
        c_.transcript.write(1, "Executing shell command:" + command);
        if (!c_.printer.print(out, printerName_)) return failure("Error: Could not print label file: " + out.string());
    }
    return true;
}

}  // namespace tarrock
