// Configuration memory: device- and area-addressed reads and writes, the indexed
// info request and the target's FF limit.

#include <algorithm>
#include <string>

#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/payload.h"

namespace tarrock {

namespace {

// Status bit that configWriteStatus treats as a failed verify.
constexpr std::uint8_t kEepromDevice = 0x50;
constexpr std::uint8_t kVerifyFailed = 0x40;
// The read length travels in one request byte, so a longer read is refused before any traffic.
constexpr std::size_t kMaxAreaRead = 255;
constexpr std::size_t kMaxAreaWrite = 128;

const std::string kReadFailed = "Config read failed.";
const std::string kWriteFailed = "Config write failed.";
const std::string kReadDetails = "Config read failed! See transcript for details";
const std::string kWriteDetails = "Config write failed! See transcript for details";
// Device commands pass kBiosCode to statusLines; area reads, area writes and the FF limit pass
// kTargetCode.
const std::string kBiosCode = "BIOS reports error code: ";
const std::string kTargetCode = "Target reports error code: ";

// Bytes 0-7 shared by the device-addressed read and write.
std::vector<std::uint8_t> deviceHeader(std::uint8_t first, std::uint16_t address, std::size_t length,
                                       bool blockSelect) {
    // With blockSelect, address bits 8-9 go into the device byte's low two bits: address 0x2A5
    // gives 0x50 | 2 = 0x52.
    const std::uint8_t device =
        blockSelect ? static_cast<std::uint8_t>(kEepromDevice | ((address >> 8) & 3)) : kEepromDevice;
    // Layout is first, 1, device, two big-endian length bytes, 0, two big-endian address bytes; 16
    // bytes at 0x0123 with blockSelect give {first, 1, 0x51, 0, 0x10, 0, 0x01, 0x23}.
    std::vector<std::uint8_t> request{first, 1, device};
    payload::putBE(request, static_cast<std::uint32_t>(length), 2);
    request.push_back(0);
    payload::putBE(request, address, 2);
    return request;
}

}  // namespace

// Yields one of four mode bytes: Write, plus ByteVerify and Manufacturing as the session options
// ask.
std::uint8_t TargetCommands::configWriteMode() const {
    std::uint8_t mode = configMode::Write;
    if (options_.ConfigWriteByteVerify) mode |= configMode::ByteVerify;
    if (options_.AllowManufacturingWrites) mode |= configMode::Manufacturing;
    return mode;
}

// Expects dataReply to have found the status byte. A nonzero status is reported with codeLine and
// fails; otherwise the reply must hold 1 + data.size() bytes (5 for a 4-byte read), and bytes 1
// onward are copied.
bool TargetCommands::configReadData(std::span<std::uint8_t> data, std::string_view codeLine) {
    if (reply()[0] != 0) {
        statusLines(reply()[0], kReadFailed, codeLine);
        return false;
    }
    if (!replyHas(1 + data.size(), kReadDetails)) return false;
    std::copy_n(reply().begin() + 1, data.size(), data.begin());
    return true;
}

// True only for status 0. A set verify bit adds a firstErrorLine report, with at and addressBytes
// from the caller: 2 and 2 from the device write with its 2-byte address, 1 and 4 from the area
// write with its 4-byte one.
bool TargetCommands::configWriteStatus(std::string_view codeLine, std::size_t at, int addressBytes) {
    const std::uint8_t status = reply()[0];
    if (status == 0) return true;
    statusLines(status, kWriteFailed, codeLine);
    if (status & kVerifyFailed) {
        transcript_.write(0, "Verify operation failed!");
        firstErrorLine(at, addressBytes, kWriteDetails);
    }
    return false;
}

void TargetCommands::traceConfigBytes(std::string_view verb, std::uint32_t address,
                                      std::span<const std::uint8_t> data, bool withCharacter) {
    // Returns before building any string unless level 3 shows; each byte then gets its own line at
    // address + i.
    if (!transcript_.shows(3)) return;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::string line = std::string(verb) + " config adr: " + std::to_string(address + i) +
                           " Dat :" + std::to_string(data[i]);
        if (withCharacter) line += " Char :" + std::string(1, static_cast<char>(data[i]));
        transcript_.write(3, line);
    }
}

bool TargetCommands::ConfigReadDevice(std::uint16_t address, std::span<std::uint8_t> data, bool blockSelect) {
    // An empty read sends nothing and succeeds.
    if (data.empty()) return true;
    const auto request = deviceHeader(0, address, data.size(), blockSelect);
    const std::uint8_t result =
        transact(command::ConfigReadDevice, request, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    // Minimum size 1 covers the status byte that configReadData reads before it checks the full
    // length; NotLoggedOn matches slot 2.
    if (!dataReply(result, 1, "Config read failed! Not logged on to target", kReadDetails)) return false;
    if (!configReadData(data, kBiosCode)) return false;
    traceConfigBytes("Reading", address, data, false);
    return true;
}

bool TargetCommands::ConfigWriteDevice(std::uint16_t address, std::span<const std::uint8_t> data, bool blockSelect) {
    if (data.empty()) return true;
    // The first header byte is 1 with byte verify on, else 0; the data follows the eight header
    // bytes.
    auto request = deviceHeader(options_.ConfigWriteByteVerify ? 1 : 0, address, data.size(), blockSelect);
    request.insert(request.end(), data.begin(), data.end());
    // Traced before sending, so the bytes are logged even when the write fails.
    traceConfigBytes("Writing", address, data, false);
    const std::uint8_t result =
        transact(command::ConfigWriteDevice, request, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    if (!dataReply(result, 1, "Config write failed! Not logged on to target", kWriteDetails)) return false;
    return configWriteStatus(kBiosCode, 2, 2);
}

bool TargetCommands::ConfigReadArea(std::uint8_t area, std::uint32_t address, std::span<std::uint8_t> data) {
    if (data.empty()) return true;
    if (data.size() > kMaxAreaRead)
        return fail("Config read of " + std::to_string(data.size()) + " bytes refused: at most 255 per command");
    // Area, four big-endian address bytes, count: 16 bytes from area 2 at 0x1000 give {2, 0, 0,
    // 0x10, 0, 16}.
    std::vector<std::uint8_t> request{area};
    payload::putBE(request, address, 4);
    request.push_back(static_cast<std::uint8_t>(data.size()));
    const std::uint8_t result =
        transact(command::ConfigReadArea, request, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    if (!dataReply(result, 1, "Config read failed! Not properly logged on to target", kReadDetails)) return false;
    if (!configReadData(data, kTargetCode)) return false;
    traceConfigBytes("Reading", address, data, true);
    return true;
}

void TargetCommands::configControlLines(std::uint32_t address, std::uint8_t control) {
    // Flags are tested separately, so several set bits log several lines, in the order unprotect,
    // protect, erase.
    if (control & configControl::Unprotect) transcript_.write(2, "Disabling config memory write protection");
    if (control & configControl::Protect) transcript_.write(2, "Enabling config memory write protection");
    if (control & configControl::Erase) transcript_.write(2, "Erasing at adress: " + std::to_string(address));
}

bool TargetCommands::ConfigWriteArea(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> data,
                                     std::uint8_t writeMode, std::uint8_t control, ControlLines lines) {
    // No empty check here: a request with no data bytes is still sent, with writeMode and control.
    if (data.size() > kMaxAreaWrite)
        return fail("Config write of " + std::to_string(data.size()) + " bytes refused: at most 128 per command");
    if (lines == ControlLines::write) configControlLines(address, control);
    // Area, address, count, writeMode, control, then the data: 8 + n bytes.
    std::vector<std::uint8_t> request{area};
    payload::putBE(request, address, 4);
    request.push_back(static_cast<std::uint8_t>(data.size()));
    request.push_back(writeMode);
    request.push_back(control);
    request.insert(request.end(), data.begin(), data.end());
    traceConfigBytes("Writing", address, data, false);
    const std::uint8_t result = transact(command::ConfigWriteArea, request, reply::Ack, reply::Data,
                                         reply::NotLoggedOn, kMediumTimeout);
    // Slot 1, a plain Ack, carries no status and means success; slot 2, a data reply, must bring a
    // status byte.
    if (result == 1) return true;
    if (result == 3) return fail("Config write failed! Not properly logged on to target");
    if (result != 2) return false;  // Transact has said why
    if (!replyHas(1, kWriteDetails)) return false;
    return configWriteStatus(kTargetCode, 1, 4);
}

bool TargetCommands::InfoRequest(std::uint8_t index, std::span<std::uint8_t> data) {
    const std::string details = "Config info read failed! See transcript for details";
    // The one-byte request is the index; the reply is a status byte followed by data.size() bytes.
    const std::uint8_t request[] = {index};
    const std::uint8_t result =
        transact(command::InfoRequest, request, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    if (!dataReply(result, 1, "Config info read failed! Not properly logged on to target", details)) return false;
    // A nonzero status fails before the length check, so a short error reply still reports its
    // code.
    if (reply()[0] != 0) return fail("Info request failed. Error code: " + std::to_string(reply()[0]));
    if (!replyHas(1 + data.size(), details)) return false;
    std::copy_n(reply().begin() + 1, data.size(), data.begin());
    for (std::size_t i = 0; i < data.size(); ++i)
        transcript_.write(3, "Info request data[" + std::to_string(i) + "]: " + std::to_string(data[i]));
    return true;
}

bool TargetCommands::calcFFLimitTarget(std::uint8_t selector, std::uint32_t start, std::uint32_t count,
                                       std::uint32_t& limit) {
    const std::string details = "calcFFLimitTarget! See transcript for details";
    // The end address start + count is sent, not start, computed in 32 bits: start 0x8000 with
    // count 0x100 sends 0x8100.
    const std::uint32_t end = start + count;
    transcript_.write(3, "Calculating FF limit for target at remote address: " + std::to_string(end) +
                             ", number of bytes to check: " + std::to_string(count));
    std::vector<std::uint8_t> request{selector};
    payload::putBE(request, end, 4);
    payload::putBE(request, count, 4);
    const std::uint8_t result =
        transact(command::CalcFFLimit, request, reply::Data, reply::NotLoggedOn, 0, kLongTimeout);
    if (!dataReply(result, 1, "calcFFLimitTarget failed! Not properly logged on to target", details)) return false;
    if (reply()[0] != 0) {
        statusLines(reply()[0], "calcFFLimitTarget failed.", kTargetCode);
        return false;
    }
    // The reply is a status byte plus four big-endian limit bytes; limit is left unchanged on
    // every failure.
    if (!replyHas(5, details)) return false;
    limit = payload::getBE(reply(), 1, 4);
    return true;
}

}  // namespace tarrock
