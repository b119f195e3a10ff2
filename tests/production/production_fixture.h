#pragma once
// An application folder for production mode and a ProductionRun wired to state a
// test can see: the catalogue, the product's files, the production log and a
// printer that records what it is asked to print.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/session_options.h"
#include "production/label_printer.h"
#include "production/production_log.h"
#include "production/production_run.h"
#include "production/serial_number.h"
#include "tests/base/faulty_file_layer.h"
#include "tests/files/fixtures.h"
#include "tests/files/transcript_lines.h"
#include "tests/platform/line_ends.h"

namespace tarrock::test {

// 14 March 2020, 10:00 local time: week 11.
inline WallTime march14() {
    std::tm tm{};
    tm.tm_year = 120;
    tm.tm_mon = 2;
    tm.tm_mday = 14;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline const std::string kCatalogueSettings = "[Settings]\nVersion=1.0\nProductFileNumber=FN7\nNumberOfLabels=2\n";

// The lines of a production log the test opened (written with the platform's line ends).
inline std::vector<std::string> logLines(const std::filesystem::path& log) {
    const Bytes bytes = readFile(log);
    return linesOf(std::string(bytes.begin(), bytes.end()));
}

// Writes `contents` to `dir`/`relative`, creating the folders on the way.
inline void put(const std::filesystem::path& dir, const std::string& relative, std::string_view contents = "x") {
    const std::filesystem::path path = dir / relative;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, contents);
}

struct PrintCall {
    std::filesystem::path file;
    std::string printer;
    std::string contents;  // of the file as it was printed
};

class RecordingPrinter final : public LabelPrinter {
public:
    std::vector<PrintCall> calls;
    bool fails = false;

    std::string commandText(const std::filesystem::path& file, const std::string& printer) const override {
        return "print " + printer + " " + file.string();
    }
    bool print(const std::filesystem::path& file, const std::string& printer) override {
        const Bytes bytes = readFile(file);
        calls.push_back({file, printer, std::string(bytes.begin(), bytes.end())});
        return !fails;
    }
};

// The serial number record of 2020, week 11, station 2, unit `unit`.
inline SerialNumberRecord serialRecord(std::uint16_t unit) {
    return {
        0x98, 0x04, 0x12, 0x96, 20, 11, static_cast<std::uint8_t>(0x40 | unit >> 8), static_cast<std::uint8_t>(unit)};
}

// The production state of a main window, with one product selected.
struct ProductionBench {
    explicit ProductionBench(std::uint8_t debugLevel = 1) : memo(debugLevel) { options.AppDir = dir.path(); }

    // product.ini: the Settings section with `moreSettings` lines, then `productSections`.
    void catalogue(const std::string& productSections, const std::string& moreSettings = "") {
        put(dir.path(), "product.ini", kCatalogueSettings + moreSettings + productSections);
    }
    std::string app(const std::string& relative) const { return (dir.path() / relative).make_preferred().string(); }
    void giveUnitSerialNumber(std::uint16_t unit) {
        const SerialNumberRecord record = serialRecord(unit);
        std::copy(record.begin(), record.end(), configReadImage.begin() + kSerialNumberAddress);
    }

    TempDir dir;
    TranscriptLines memo;
    FakeClock clock{march14()};
    SessionOptions options;
    std::string CfgWrFileBox;
    std::string HexFileBox;
    std::vector<std::string> ProductNumbers{"12345-R3"};
    int productIndex = 0;
    std::string preprogramming = "None";
    std::string ProductFileNumber = "FN7";
    int NumberOfLabels = 2;
    FaultyFileLayer files;  // under the production log
    ProductionLog log{files};
    std::vector<std::uint8_t> configReadImage = std::vector<std::uint8_t>(256, 0xFF);
    RecordingPrinter printer;
    ProductionRun run{ProductionContext{memo.transcript, clock, options, CfgWrFileBox, HexFileBox, ProductNumbers,
                                        [this] { return productIndex; }, [this] { return preprogramming; },
                                        ProductFileNumber, NumberOfLabels, log, configReadImage, printer}};
};

}  // namespace tarrock::test
