// Shared reply handling, logon and link set-up, and the identity commands.

#include "link/commands.h"

#include <algorithm>
#include <string>

#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/link.h"
#include "link/payload.h"
#include "link/scrambler.h"
#include "serial/serial_port.h"

namespace tarrock {

namespace {

// passwordBytes blank-pads a shorter LogonPassword to this length and cuts a longer one.
constexpr std::size_t kPasswordLength = 12;
constexpr std::uint8_t kLogonLevel = 7;
constexpr std::uint8_t kAuthLogonConstant = 60;
constexpr std::uint8_t kPasswordListingKey = 4;
constexpr std::uint8_t kSpeedCode115200 = 10;
constexpr std::uint8_t kSpeedCode9600 = 1;
constexpr std::uint8_t kSpeedDelay = 10;  // 10 ms steps after a speed change
// Header byte 4 of a protocol-1 logon reply that asks for quick encryption.
constexpr std::uint8_t kQuickWhenEncrypting = 2;
// Header byte 4 of a protocol-1 logon reply that asks for quick encryption when encryption is
// turned off in the options.
constexpr std::uint8_t kQuickWhenBypassed = 1;

const std::string kLogonDetails = "Logon to target failed! See transcript for details";
const std::string kLogonIncorrect = "Logon to target failed! Incorrect password!";

}  // namespace

// The transcript and options are the link's own, so the commands write where the link writes.
TargetCommands::TargetCommands(Link& link, MessageBoxes& boxes, ProgressBars& progress)
    : transcript_(link.transcript()), options_(link.options()), link_(link), boxes_(boxes), progress_(progress) {}

// Every command gets kCommandResends resends. The callers treat 1, 2 and 3 as the accept1, accept2
// and accept3 reply, and any other value as no usable reply.
std::uint8_t TargetCommands::transact(std::uint8_t code, std::span<const std::uint8_t> payload, std::uint8_t accept1,
                                      std::uint8_t accept2, std::uint8_t accept3, std::uint32_t timeout) {
    return link_.Transact(code, payload, accept1, accept2, accept3, timeout, kCommandResends);
}

bool TargetCommands::fail(std::string_view line) {
    transcript_.write(0, line);
    return false;
}

// RxLength counts the whole frame, header included. A 2-byte payload therefore needs
// kFrameHeaderSize + 2, and the logged lengths are frame lengths.
bool TargetCommands::replyHas(std::size_t payloadBytes, std::string_view failure) {
    const std::size_t needed = kFrameHeaderSize + payloadBytes;
    if (link_.receiver.RxLength >= needed) return true;
    transcript_.write(2, "Reply too short: " + std::to_string(link_.receiver.RxLength) + " bytes, " +
                             std::to_string(needed) + " expected");
    return fail(failure);
}

// Only slot 2 counts as a refusal here: a slot-3 reply, a time-out and a short reply all end with
// `details`.
bool TargetCommands::dataReply(std::uint8_t result, std::size_t payloadBytes, std::string_view refusal,
                               std::string_view details) {
    if (result == 2) return fail(refusal);
    if (result != 1) return fail(details);
    return replyHas(payloadBytes, details);
}

std::span<const std::uint8_t> TargetCommands::reply() const { return link_.replyPayload(); }

// Each bit is tested on its own. A status of 0x83 writes the missing-acknowledge, bus-error and
// parameter-error lines, then codeLine followed by 131.
void TargetCommands::statusLines(std::uint8_t status, std::string_view prefix, std::string_view codeLine) {
    const std::string head = std::string(prefix) + " ";
    if (status & 0x02) transcript_.write(0, head + "I2C error: Missing Acknowledge");
    if (status & 0x01) transcript_.write(0, head + "I2C error: Bus error");
    if (status & 0x80) transcript_.write(0, head + "Parameter error");
    transcript_.write(0, std::string(codeLine) + std::to_string(status));
}

// With at = 1 and addressBytes = 3, the address is reply bytes 1-3 (big-endian), the byte read is
// byte 4 and the byte written is byte 5. The reply must then hold 6 payload bytes; a shorter one
// writes only replyHas's lines.
void TargetCommands::firstErrorLine(std::size_t at, int addressBytes, std::string_view details) {
    const std::size_t read = at + static_cast<std::size_t>(addressBytes);
    if (!replyHas(read + 2, details)) return;
    transcript_.write(0, "First err at adress: 0x" + hexDigits(payload::getBE(reply(), at, addressBytes), 2 * addressBytes) +
                             " data read: " + hex(reply()[read], 2) + " data written: " + hex(reply()[read + 1], 2));
}

// Only the local port changes; the target has already agreed to the rate. A port error's text
// becomes the level-0 failure line.
bool TargetCommands::raiseSpeed() {
    transcript_.write(2, "Changing speed to 115200Bd");
    try {
        link_.port().SetBaudRate(TBaudRate::br115200);
    } catch (const ESerialPort& e) {
        return fail(e.what());
    }
    return true;
}

// --- Logon -------------------------------------------------------------------------

std::array<std::uint8_t, 12> TargetCommands::passwordBytes() const {
    // Filled with spaces first, so "abc" becomes 'a', 'b', 'c' followed by nine spaces.
    std::array<std::uint8_t, kPasswordLength> bytes;
    bytes.fill(' ');
    const std::string& password = options_.LogonPassword;
    std::copy_n(password.begin(), std::min(password.size(), kPasswordLength), bytes.begin());
    return bytes;
}

void TargetCommands::listPassword(std::span<const std::uint8_t> password) {
    // The listing is built only at expert level 2 and when level 4 is shown; otherwise it is
    // skipped at no cost.
    if (options_.ExpertLevel != 2 || !transcript_.shows(4)) return;
    // The seed PrepareFrame is about to put into the frame: nothing runs in between.
    const std::uint8_t seed = link_.SeedCounter;
    transcript_.write(4, "Seed = " + hex(seed, 2));
    // Each byte's key comes from the previous key, starting at the seed, and the listing shows the
    // byte XOR that key.
    std::uint8_t key = seed;
    for (std::uint8_t b : password) {
        key = NextKeyByte(kPasswordListingKey, key);
        transcript_.write(4, std::to_string(b) + " = " + hex(b, 2) + " Encoded = " + hex(b ^ key, 2));
    }
}

// LogonRefused comes back as slot 3, so it gets kLogonDetails rather than kLogonIncorrect.
bool TargetCommands::Logon() {
    const auto password = passwordBytes();
    listPassword(password);
    const std::uint8_t result =
        transact(command::Logon, password, reply::Ack, reply::IncorrectPassword, reply::LogonRefused, kShortTimeout);
    if (!dataReply(result, 0, kLogonIncorrect, kLogonDetails)) return false;
    transcript_.write(1, "Logon to target succeeded.");
    // Once QuickEncryption is set, later logons on the link skip this check.
    if (link_.ProtocolVersion == 1 && !link_.QuickEncryption) {
        // A protocol-1 loader says in the reply whether it runs quick encryption.
        const std::uint8_t asksQuick = options_.EncryptionEnabled ? kQuickWhenEncrypting : kQuickWhenBypassed;
        if (link_.receiver.RxFrame[header::reserved] == asksQuick) {
            transcript_.write(2, "Using quick encryption mode");
            link_.QuickEncryption = true;
        } else {
            transcript_.write(2, "Using regular encryption mode");
        }
    }
    return true;
}

bool TargetCommands::AuthLogon() {
    const auto password = passwordBytes();
    listPassword(password);
    // 14 bytes: the 12 password bytes, logon level 7 and the fixed constant.
    std::vector<std::uint8_t> payload(password.begin(), password.end());
    payload.push_back(kLogonLevel);
    payload.push_back(kAuthLogonConstant);
    const std::uint8_t result =
        transact(command::AuthLogon, payload, reply::Data, reply::LogonRefused, 0, kShortTimeout);
    if (!dataReply(result, 1, "Logon to target failed! Command not implemented in target!", kLogonDetails))
        return false;
    // The exchange worked, but a nonzero first data byte means the password was refused.
    if (reply()[0] != 0) return fail(kLogonIncorrect);
    transcript_.write(1, "Auth Logon level 7 to target succeeded.");
    return true;
}

// --- Link set-up -----------------------------------------------------------------

bool TargetCommands::ResetTarget() {
    // Cleared first, so a flag left over from an earlier reset is never taken.
    startupFrameWaiting_ = false;
    // If the count changes during the exchange, a resend took place.
    const std::uint32_t lineErrorsBefore = link_.lineErrors.seen();
    link_.ResendRateAlternate = TBaudRate::br9600;  // where a restarted unit listens
    // Slots: Ack 1, NotLoggedOn 2, ResetStatus 3. A slot-2 reply with no new line errors is a real
    // refusal and goes to dataReply below.
    const std::uint8_t result =
        transact(command::Reset, {}, reply::Ack, reply::NotLoggedOn, reply::ResetStatus, kShortTimeout);
    // The reply was lost, but the unit has restarted: its announcement came in its
    // place, or a resend found it no longer logged on. The frame stays waiting for
    // the reconnection.
    if (result == 3 || (result == 2 && link_.lineErrors.seen() != lineErrorsBefore)) {
        transcript_.write(2, "Reset reply lost, but the target has restarted.");
        startupFrameWaiting_ = true;
        return true;
    }
    if (!dataReply(result, 0, "Reset command failed! Not logged on to target",
                   "Reset command failed! See transcript for details"))
        return false;
    transcript_.write(1, "Reset command completed ok.");
    return true;
}

// The flag is cleared on every call, so this returns true at most once per reset, and only while
// the frame is still ready.
bool TargetCommands::takeStartupFrame() {
    const bool waiting = startupFrameWaiting_;
    startupFrameWaiting_ = false;
    return waiting && link_.receiver.RxFrameReady;
}

bool TargetCommands::ChangeCarrierSpeed() {
    // Nothing is sent and the port keeps its rate.
    if (options_.LowSpeedOnly) return true;
    const std::string details = "Target carrier speed change failed! See transcript for details";
    // Byte 0 is 1, then the speed code for 115200 Bd.
    const std::uint8_t payload[] = {1, kSpeedCode115200};
    link_.ResendRateAlternate = TBaudRate::br115200;
    const std::uint8_t result =
        transact(command::CarrierSpeed, payload, reply::Data, reply::NotLoggedOn, 0, kShortTimeout);
    if (!dataReply(result, 1, "Target carrier speed change failed! Not properly logged on to target", details))
        return false;
    // A nonzero data byte is the target's error code, written in decimal.
    if (reply()[0] != 0)
        return fail("Target carrier speed change failed! Target reports error code: " + std::to_string(reply()[0]));
    transcript_.write(1, "Successfully changed target carrier speed to 115200bd.");
    // The port is switched only after the target has confirmed, then the link pumps for
    // kSpeedDelay steps before the next command.
    if (!raiseSpeed()) return false;
    link_.PumpDelay(kSpeedDelay);
    return true;
}

bool TargetCommands::SetParameters() {
    // Payload: speed code 1 or 10, the link's cipher mode, then three fixed bytes.
    const std::uint8_t payload[] = {options_.LowSpeedOnly ? kSpeedCode9600 : kSpeedCode115200, link_.cipherMode(),
                                    0x43, 0x0B, 0x0D};
    if (!options_.LowSpeedOnly) link_.ResendRateAlternate = TBaudRate::br115200;
    const std::uint8_t result = transact(command::SetParameters, payload, reply::Ack, reply::ParameterError,
                                         reply::NotLoggedOn, kShortTimeout);
    // Unlike dataReply, slot 2 (parameter error) and slot 3 (not logged on) each have their own
    // line.
    if (result == 2) return fail("Parameter setting failed! Target responds: <parameter error>");
    if (result == 3) return fail("Parameter setting failed! Not logged on to target!");
    if (result != 1) return fail("Parameter setting failed! See transcript for details");
    transcript_.write(1, "Successfully sent parameters to target.");
    // In low-speed mode the port keeps its rate, but the delay still runs.
    if (!options_.LowSpeedOnly && !raiseSpeed()) return false;
    link_.PumpDelay(kSpeedDelay);
    return true;
}

// --- Identity --------------------------------------------------------------------

bool TargetCommands::ChecksumRequest(ChecksumInfo& info) {
    const std::string details = "Checksum request failed! See transcript for details";
    const std::uint8_t result =
        transact(command::ChecksumRequest, {}, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    // A Type 4 reply carries the checksum and the last data sector (4 bytes); otherwise only the
    // checksum (2 bytes).
    if (!dataReply(result, link_.Type4Mode ? 4 : 2, "Checksum request failed! Not logged on to target", details))
        return false;
    transcript_.write(1, "Successfully got CSUM info from target.");
    // Both fields are little-endian.
    info.checksum = static_cast<std::uint16_t>(payload::getLE(reply(), 0, 2));
    if (link_.Type4Mode) {
        // Outside Type 4 mode lastDataSector is left as the caller passed it in.
        info.lastDataSector = payload::getLE(reply(), 2, 2);
        transcript_.write(1, "Last data sector reported by target: " + std::to_string(info.lastDataSector));
    }
    return true;
}

bool TargetCommands::InfoRequestType2(TargetInfoBlocks& blocks) {
    const std::string details = "Info request failed! See transcript for details";
    const std::uint8_t result =
        transact(command::InfoRequestType2, {}, reply::Data, reply::NotLoggedOn, 0, kMediumTimeout);
    // 80 bytes: the flash BIOS block first, then the application block, back to back.
    if (!dataReply(result, 2 * kInfoBlockSize, "Info request failed! Not logged on to target", details)) return false;
    transcript_.write(1, "Target info read type 2 was successful");
    std::copy_n(reply().begin(), kInfoBlockSize, blocks.flashBios.begin());
    std::copy_n(reply().begin() + kInfoBlockSize, kInfoBlockSize, blocks.application.begin());
    return true;
}

}  // namespace tarrock
