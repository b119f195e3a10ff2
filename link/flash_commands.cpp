// Flash read, flash information and boot swap.

#include <algorithm>
#include <string>

#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/payload.h"

namespace tarrock {

namespace {

// FlashRead and FlashReadBack cap a request at 64 words of 4 bytes, 256 reply bytes; a larger
// request is cut down without notice.
constexpr unsigned kMaxReadWords = 64;

// A version digit as the loader reports it: the character '0' + byte.
std::string digit(std::uint8_t b) { return std::string(1, static_cast<char>('0' + b)); }

}  // namespace

// Three little-endian address bytes then the word count, unlike the big-endian config requests:
// address 0x012345 for 16 words gives {0x45, 0x23, 0x01, 16}.
std::vector<std::uint8_t> TargetCommands::flashReadRequest(std::uint32_t address, unsigned words) const {
    std::vector<std::uint8_t> request;
    payload::putLE(request, address, 3);
    request.push_back(static_cast<std::uint8_t>(words));
    return request;
}

bool TargetCommands::FlashRead(std::uint32_t address, unsigned words, std::vector<std::uint8_t>& data) {
    const std::string details = "Flash read failed! See transcript for details";
    words = std::min(words, kMaxReadWords);
    const std::uint8_t result =
        transact(command::FlashRead, flashReadRequest(address, words), reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    // The reply must hold 4 × words bytes; exactly that many are copied and any surplus is
    // ignored.
    if (!dataReply(result, 4 * words, "Flash read failed! Not logged on to target", details)) return false;
    data.assign(reply().begin(), reply().begin() + 4 * words);
    return true;
}

FlashReadResult TargetCommands::FlashReadBack(std::uint32_t address, unsigned words, std::vector<std::uint8_t>& data) {
    words = std::min(words, kMaxReadWords);
    const std::uint8_t result = transact(command::FlashRead, flashReadRequest(address, words), reply::Data,
                                         reply::NotLoggedOn, reply::LogonRefused, kShortTimeout);
    // NotLoggedOn (slot 2) and LogonRefused (slot 3) both mean refused; no reply, another result
    // or a short reply is noReply, with no message written here.
    if (result == 2 || result == 3) return FlashReadResult::refused;
    if (result != 1 || reply().size() < 4 * words) return FlashReadResult::noReply;
    data.assign(reply().begin(), reply().begin() + 4 * words);
    return FlashReadResult::data;
}

bool TargetCommands::FlashInfo(std::uint32_t hardwareType, std::uint8_t& bootFlag) {
    const std::string details = "Flash info request failed! See transcript for details";
    const std::uint8_t result = transact(command::FlashInfo, {}, reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    if (!dataReply(result, 2, "Flash info request failed! Not logged on to target", details)) return false;
    const auto r = reply();
    // r[0] is the status and r[1] an error code, which is why two bytes are required.
    if (r[0] != 0) {
        transcript_.write(1, "Flash info request failed. Error stat is: " + std::to_string(r[0]) +
                                 " error code is: " + std::to_string(r[1]));
        return false;
    }
    const bool showsFirmware = hardwareType == 1;
    // Byte 2 is the security flag, 3 the boot flag, 4-6 the device version and, for hardware type
    // 1 only, 7-9 the firmware version: 10 bytes then, otherwise 7.
    if (!replyHas(showsFirmware ? 10 : 7, details)) return false;
    transcript_.write(1, "Flash information read from target ok.");
    bootFlag = r[3];
    transcript_.write(1, "Security flag is: " + std::to_string(r[2]) + " Boot flag is: " + std::to_string(r[3]));
    // Each digit is '0' + byte, so bytes 1, 2, 3 give "1.23".
    std::string version = "Device version: " + digit(r[4]) + "." + digit(r[5]) + digit(r[6]);
    if (showsFirmware) version += " Firmware version: " + digit(r[7]) + "." + digit(r[8]) + digit(r[9]);
    transcript_.write(1, version);
    return true;
}

bool TargetCommands::FlashInfoType4(std::uint8_t& bootFlag) {
    const std::string details = "Flash info request failed! See transcript for details";
    const std::uint8_t result =
        transact(command::FlashInfoType4, {}, reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    if (!dataReply(result, 2, "Flash info request failed! Not logged on to target", details)) return false;
    const auto r = reply();
    if (r[0] != 0) {
        transcript_.write(1, "Flash info request failed. Error code is: " + std::to_string(r[0]) +
                                 " error info is: " + std::to_string(r[1]));
        return false;
    }
    if (!replyHas(7, details)) return false;
    transcript_.write(1, "Flash information read type 4 from target ok.");
    // Only bit 0 of the flags byte becomes bootFlag; the FSW bounds are two little-endian bytes at
    // offsets 3 and 5.
    bootFlag = r[2] & 1;
    transcript_.write(1, "Security/boot flags is: " + std::to_string(r[2]) +
                             " FSW begin: " + std::to_string(payload::getLE(r, 3, 2)) +
                             " FSW end: " + std::to_string(payload::getLE(r, 5, 2)));
    return true;
}

bool TargetCommands::BootSwap() {
    const std::string details = "Boot swap failed! See transcript for details";
    // The command code follows the link's Type4Mode.
    const std::uint8_t code = link_.Type4Mode ? command::BootSwapType4 : command::BootSwap;
    const std::uint8_t result = transact(code, {}, reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    if (!dataReply(result, 1, "Boot swap failed! Not logged on to target", details)) return false;
    if (reply()[0] != 0) {
        // The failure report reads two bytes, so a one-byte failure reply fails through replyHas
        // with the details text.
        if (!replyHas(2, details)) return false;
        transcript_.write(1, "Boot swap failed. Error code is: " + std::to_string(reply()[0]) +
                                 " error info is: " + std::to_string(reply()[1]));
        return false;
    }
    transcript_.write(1, "Boot swap command completed ok.");
    // A good swap is followed by a target reset, and the reset's result is the swap's result.
    return ResetTarget();
}

}  // namespace tarrock
