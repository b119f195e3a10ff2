/*
 * Turns the simulator's argument list into a SimSetup and derives each unit's settings from it.
 * parseCommandLine walks the arguments once and hands each value to a small parser for numbers,
 * rates, durations, versions or files. It stops at the first bad value by throwing
 * std::invalid_argument through bad(). Flash and memory files are read while parsing, so an
 * unreadable file fails the command line before any unit exists. Options act in order, so a later
 * one overrides an earlier one, and checks that involve several options run only after the loop;
 * unitOptions, ptyOptions and dumpName then turn the one setup into the settings of unit `index`.
 */
#include "sim/command_line.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bounded_read.h"
#include "base/transcript.h"
#include "files/hex_reader.h"
#include "sim/flash_memory.h"
#include "sim/vx_unit.h"

namespace tarrock::sim {

const std::string_view kHelpText = R"(Usage: tarrock-sim [options]

Plays a target unit (flash loader and application) on a pseudo-terminal. Prints
the slave's path on one line, powers the unit on shortly after a host opens it,
and runs until SIGINT or SIGTERM.

Unit:
  --protocol N          loader protocol version 1-4 (default 4)
  --hw-type N           hardware type of the generated flash, and the fallback
                        when the flash holds none (default 258)
  --password TEXT       logon password (default empty)
  --boot-flag           start with the boot flag set
  --no-quick            protocol 1: the logon reply does not ask for quick mode
  --flash FILE          initial flash: a binary image from address 0, or an
                        Intel HEX / S-record file (.hex, .s19, .s28, .bnk)
  --bios-version A.B.C  identity of the generated flash (default 1.2.3)
  --bios-type N         (default 1)
  --app-version A.B.C   (default 1.0.0)
  --app-type N          (default 1)
Config memories:
  --eeprom FILE         initial EEPROM contents (binary, from address 0)
  --eeprom-size N       bytes (default 256 for hardware type 1, 1024 for 2,
                        else 8192)
  --eeprom-chip N       chip type the EEPROM reports (default 2)
  --dataflash FILE      initial Data Flash contents (binary)
  --dataflash-size N    bytes (default 2097152)
  --dataflash-chip N    chip type the Data Flash reports (default 65)
  --vx-model 2|3        a VX-II or VX-III unit: memory sizes and chip types of
                        the model (128 KB EEPROM and 2 MB Data Flash, or 512 KB
                        and 6 MB), EEPROM writes keep the serial number record;
                        size and chip options after it override
  --flash-reads HOW     answer flash reads: data (default), f1 (refused as not
                        logged on), f2 (refused as not implemented), none
Timing:
  --boot-ms MS          power-on or reset to the loader's announcement (100)
  --app-start-ms MS     announcement to the application's start when no logon
                        follows; 0: never (500)
  --power-on-ms MS      host opens the port to power-on (200)
  --startup-text TEXT   printed by the unit at power-on, before it announces
  --no-pacing           no line-rate pacing in either direction
Faults (reproducible from the seed):
  --seed N              (default 1)
  --flip-rate R         chance per byte on the line that one bit flips (0-1)
  --drop-rate R         chance that a reply is lost (the command still acts)
  --delay-rate R        chance that a reply is held back by --delay-ms
  --delay-ms MS
At exit:
  --dump-flash FILE     write the flash (512 KB) to FILE
  --dump-eeprom FILE    write the EEPROM to FILE
  --dump-dataflash FILE write the Data Flash to FILE
Several units:
  --units N             N independent units (1-64), each on its own
                        pseudo-terminal, with its own memories and dumps; the
                        paths are printed one a line, in order. Unit n (from 1)
                        uses the seed + n - 1 and dumps to FILE with n before
                        its extension (flash.bin -> flash1.bin)
  --link-prefix PATH    make PATH1 ... PATHN symbolic links to the slaves
Other:
  --link PATH           make PATH a symbolic link to the slave (removed at exit)
  --verbose             trace every frame on stderr
  --help                this text
)";

namespace {

// Upper bound for the size options and for the length of an EEPROM or Data Flash file: 16 MiB,
// 16,777,216 bytes.
constexpr std::uint32_t kMaxMemorySize = 16 * 1024 * 1024;
// Largest --units value; the lower bound of 1 is checked after parsing.
constexpr unsigned kMaxUnits = 64;

// Every parse error ends here, as a message of the form "--option: reason". The function never
// returns, so the value parsers may end without a return after calling it.
[[noreturn]] void bad(std::string_view option, const std::string& why) {
    throw std::invalid_argument(std::string(option) + ": " + why);
}

// Maps the --flash-reads words to FlashReads; any other word, an empty one included, is rejected.
FlashReads flashReads(std::string_view option, std::string_view text) {
    if (text == "data") return FlashReads::answered;
    if (text == "f1") return FlashReads::notLoggedOn;
    if (text == "f2") return FlashReads::notImplemented;
    if (text == "none") return FlashReads::unanswered;
    bad(option, "expected data, f1, f2 or none");
}

// Parses a decimal number, or a hexadecimal one after a 0x or 0X prefix, and rejects it above
// `max`. The whole text must be digits, with no sign, space or trailing character.
std::uint64_t number(std::string_view option, std::string_view text, std::uint64_t max) {
    int base = 10;
    // The size test keeps a bare "0x" in base 10, where it fails on the 'x' instead of becoming an
    // empty hex number.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A value too large for 64 bits comes back as an error from from_chars and gets the same
    // message as one above `max`.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value > max)
        bad(option, "expected a number up to " + std::to_string(max));
    return value;
}

double rate(std::string_view option, std::string_view text) {
    // Starts outside the range so that a failed conversion can never pass as a valid rate.
    double value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The negated range test also rejects NaN, which fails every comparison.
    if (error != std::errc{} || end != text.data() + text.size() || !(value >= 0 && value <= 1))
        bad(option, "expected a rate from 0 to 1");
    return value;
}

Duration milliseconds(std::string_view option, std::string_view text) {
    // Durations are whole milliseconds, at most one day (86,400,000).
    return std::chrono::milliseconds(number(option, text, 24ull * 3600 * 1000));
}

// "A.B.C", each 0-255, as a 24-bit version (A most significant).
std::uint32_t version(std::string_view option, std::string_view text) {
    std::uint32_t value = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t dot = part < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) bad(option, "expected A.B.C");
        value = value << 8 | static_cast<std::uint32_t>(number(option, text.substr(0, dot), 255));
        // Skips the part and its dot; min keeps the last step from reaching past the end of the
        // text.
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return value;
}

std::vector<std::uint8_t> binaryFile(std::string_view option, const std::filesystem::path& path) {
    constexpr std::uintmax_t kMaxImageSize = 64 << 20;  // far more than any unit's memory
    // Reads at most 64 MiB; a larger file is reported as too large rather than as unreadable.
    const WholeFile file = readWholeFile(path, kMaxImageSize);
    if (file.result == WholeFile::Result::TooLarge) bad(option, fileTooLargeMessage(path.string(), kMaxImageSize));
    if (file.result != WholeFile::Result::Read) bad(option, "cannot read " + path.string());
    return std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end());
}

// Chooses the HEX reader by extension, only in the two spellings listed, or by ".bnk" anywhere in
// the file name; any other file counts as a raw binary image.
bool isHexName(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".hex" || ext == ".HEX" || ext == ".s19" || ext == ".S19" || ext == ".s28" || ext == ".S28" ||
           path.filename().string().find(".bnk") != std::string::npos;
}

// Collects what the HEX reader reports at level 0, for the error message.
class ErrorLines final : public TranscriptView {
public:
    // Each reported line goes on its own indented line under the error message.
    void addTranscriptLine(const std::string& line) override { text += "\n  " + line; }
    // Partial text is dropped; only whole lines reach the message.
    void appendTranscriptText(std::string_view) override {}
    std::string text;
};

std::vector<std::uint8_t> flashFile(std::string_view option, const std::filesystem::path& path, const Clock& clock) {
    if (!isHexName(path)) return binaryFile(option, path);
    // The transcript runs at level 0, the level whose lines ErrorLines collects for the message.
    const std::uint8_t resultsOnly = 0;
    Transcript transcript(clock, resultsOnly);
    ErrorLines errors;
    transcript.setView(&errors);
    // Flash addresses that the file leaves out stay 0xFF, the value of erased flash.
    std::vector<std::uint8_t> code(FlashMemory::kSize, 0xFF);
    std::uint32_t byteCount = 0;
    // On failure the collected reader lines are appended, so the user sees why the file was
    // refused.
    if (!HexReader(transcript).ReadFirmwareFile(code, byteCount, path.string()))
        bad(option, "cannot read " + path.string() + errors.text);
    return code;
}

std::vector<std::uint8_t> memoryFile(std::string_view option, const std::filesystem::path& path) {
    // Unlike --flash, these files are always raw binary, whatever their extension.
    std::vector<std::uint8_t> bytes = binaryFile(option, path);
    if (bytes.size() > kMaxMemorySize) bad(option, "file larger than " + std::to_string(kMaxMemorySize) + " bytes");
    return bytes;
}

void vxModel(std::string_view option, std::string_view text, UnitOptions& unit) {
    // The cast loses nothing because number caps the value at 255; applyVxModel decides which
    // models are accepted.
    if (!applyVxModel(unit, static_cast<std::uint8_t>(number(option, text, 255)))) bad(option, "expected 2 or 3");
}

}  // namespace

SimSetup parseCommandLine(std::span<const std::string_view> args, const Clock& clock) {
    SimSetup setup;
    UnitOptions& unit = setup.unit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::string_view value;
        bool hasValue = false;
        // The form --name=value splits at the first '=', so the value itself may contain '='.
        if (const std::size_t eq = option.find('='); eq != std::string_view::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            hasValue = true;
        }
        // Fetches the option's value: after '=' or the next argument.
        auto arg = [&]() -> std::string_view {
            if (hasValue) return value;
            // An option that needs a value but ends the list is an error; without this check the
            // next read would go past the end.
            if (i + 1 >= args.size()) bad(option, "missing value");
            // Consumes the next argument, so the loop's increment moves past it.
            return args[++i];
        };
        // Flags set a field directly and never call arg(), so an argument that follows a flag is
        // read as the next option.
        if (option == "--help") setup.help = true;
        else if (option == "--protocol") unit.protocolVersion = static_cast<std::uint8_t>(number(option, arg(), 4));
        else if (option == "--hw-type") unit.hardwareType = static_cast<std::uint16_t>(number(option, arg(), 0xFFFF));
        else if (option == "--password") unit.password = std::string(arg());
        else if (option == "--boot-flag") unit.bootFlag = true;
        else if (option == "--no-quick") unit.quickEncryption = false;
        else if (option == "--flash") unit.flash = flashFile(option, std::filesystem::path(arg()), clock);
        else if (option == "--bios-version") unit.biosVersion = version(option, arg());
        else if (option == "--bios-type") unit.biosType = static_cast<std::uint16_t>(number(option, arg(), 0xFFFF));
        else if (option == "--app-version") unit.applicationVersion = version(option, arg());
        else if (option == "--app-type") unit.applicationType = static_cast<std::uint16_t>(number(option, arg(), 0xFFFF));
        else if (option == "--eeprom") unit.eeprom = memoryFile(option, std::filesystem::path(arg()));
        else if (option == "--eeprom-size") unit.eepromSize = static_cast<std::uint32_t>(number(option, arg(), kMaxMemorySize));
        else if (option == "--eeprom-chip") unit.eepromChipType = static_cast<std::uint8_t>(number(option, arg(), 255));
        else if (option == "--dataflash") unit.dataFlash = memoryFile(option, std::filesystem::path(arg()));
        else if (option == "--dataflash-size") unit.dataFlashSize = static_cast<std::uint32_t>(number(option, arg(), kMaxMemorySize));
        else if (option == "--dataflash-chip") unit.dataFlashChipType = static_cast<std::uint8_t>(number(option, arg(), 255));
        else if (option == "--vx-model") vxModel(option, arg(), unit);
        else if (option == "--flash-reads") unit.flashReads = flashReads(option, arg());
        else if (option == "--boot-ms") unit.bootTime = milliseconds(option, arg());
        else if (option == "--app-start-ms") unit.applicationStartDelay = milliseconds(option, arg());
        else if (option == "--power-on-ms") setup.pty.powerOnDelay = milliseconds(option, arg());
        else if (option == "--startup-text") unit.startupText = std::string(arg());
        else if (option == "--no-pacing") unit.linePacing = setup.pty.linePacing = false;
        else if (option == "--seed") unit.faults.seed = static_cast<std::uint32_t>(number(option, arg(), 0xFFFFFFFF));
        else if (option == "--flip-rate") unit.faults.bitFlipRate = rate(option, arg());
        else if (option == "--drop-rate") unit.faults.dropRate = rate(option, arg());
        else if (option == "--delay-rate") unit.faults.delayRate = rate(option, arg());
        else if (option == "--delay-ms") unit.faults.delay = milliseconds(option, arg());
        else if (option == "--dump-flash") setup.dumpFlash = std::filesystem::path(arg());
        else if (option == "--dump-eeprom") setup.dumpEeprom = std::filesystem::path(arg());
        else if (option == "--dump-dataflash") setup.dumpDataFlash = std::filesystem::path(arg());
        else if (option == "--link") setup.pty.linkPath = std::filesystem::path(arg());
        else if (option == "--units") setup.units = static_cast<unsigned>(number(option, arg(), kMaxUnits));
        else if (option == "--link-prefix") setup.linkPrefix = std::filesystem::path(arg());
        else if (option == "--verbose") setup.verbose = true;
        else bad(option, "unknown option (see --help)");
        // Runs after the branch has acted, so a flag written as --flag=value still fails the whole
        // parse.
        if (hasValue && (option == "--help" || option == "--boot-flag" || option == "--no-quick" ||
                         option == "--no-pacing" || option == "--verbose"))
            bad(option, "takes no value");
    }
    // --protocol 0 passes number(), whose only bound is the upper one of 4, and is rejected here.
    if (unit.protocolVersion < 1) bad("--protocol", "expected 1 to 4");
    // --units 0 is likewise caught here rather than by number().
    if (setup.units < 1) bad("--units", "expected 1 to " + std::to_string(kMaxUnits));
    // One link path can name only one slave, so several units need the numbered --link-prefix
    // links.
    if (setup.units > 1 && !setup.pty.linkPath.empty()) bad("--link", "names one unit; use --link-prefix");
    return setup;
}

UnitOptions unitOptions(const SimSetup& setup, unsigned index) {
    UnitOptions unit = setup.unit;
    // The addition is unsigned and wraps: seed 0xFFFFFFFF with index 1 gives 0.
    unit.faults.seed += index;
    return unit;
}

PtyOptions ptyOptions(const SimSetup& setup, unsigned index) {
    PtyOptions pty = setup.pty;
    // A prefix replaces any --link path: the prefix /tmp/vx gives /tmp/vx1 for index 0.
    if (!setup.linkPrefix.empty()) pty.linkPath = setup.linkPrefix.string() + std::to_string(index + 1);
    return pty;
}

std::filesystem::path dumpName(const SimSetup& setup, const std::filesystem::path& name, unsigned index) {
    // A single unit, or a dump that was not asked for (an empty name), keeps the name unchanged.
    if (setup.units == 1 || name.empty()) return name;
    std::filesystem::path numbered = name;
    // The number goes between stem and extension in the same directory: out/flash.bin for index 1
    // becomes out/flash2.bin, and a name without an extension such as flash becomes flash2.
    numbered.replace_filename(name.stem().string() + std::to_string(index + 1) + name.extension().string());
    return numbered;
}

}  // namespace tarrock::sim
