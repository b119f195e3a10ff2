#pragma once
// The target command set: one operation per command of the flash loader (and of
// the application, for the configuration commands), each a single exchange through
// Link::Transact with 3 resends, plus the sector loop writeBlock.
//
// Every operation returns true on success and false on failure, and writes its own
// transcript lines: the success line (level 1 or 2), the target's refusal or
// status lines, or, when no usable reply came, the line ending "See transcript for
// details" (level 0; Transact has already said why). A reply too short for the
// fields an operation reads fails it with "Reply too short: N bytes, M expected"
// (level 2, frame lengths) before that line. Data come back through out-parameters,
// which are written only on success. The session decides what a failure means for
// the run; none of these operations retries on its own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"

namespace tarrock {

class Link;
class MessageBoxes;
class Transcript;
struct ProgressBars;
struct SessionOptions;

inline constexpr std::uint32_t kSectorSize = 256;
inline constexpr std::size_t kInfoBlockSize = 40;
inline constexpr std::uint32_t kNoLastDataSector = 65535;

// Reply of the checksum request (21).
struct ChecksumInfo {
    std::uint16_t checksum = 0;                        // the firmware checksum the target holds
    std::uint32_t lastDataSector = kNoLastDataSector;  // reported in Type 4 mode only
};

// Reply of the info request type 2 (22): the two raw 40-byte information blocks.
struct TargetInfoBlocks {
    std::array<std::uint8_t, kInfoBlockSize> flashBios{};
    std::array<std::uint8_t, kInfoBlockSize> application{};
};

// What writeBlock needs to know about the target (TargetInfo).
struct FlashTarget {
    std::uint32_t flashType = 0;        // 1 or 2; others are refused with a message box
    std::uint32_t hardwareType = 0;     // selects the erase-block size outside Type 4 mode
    std::uint32_t sectorsPerBlock = 0;  // erase-block size reported by a Type 4 target
};

// Progress of a firmware update across its writeBlock calls (kept by the session).
// writeBlock adds 1 to `written` per sector and shows written × 100 / total.
struct FirmwareProgress {
    std::uint32_t written = 0;
    std::uint32_t total = 0;
};

// Outcome of a flash read for the read-back of written flash.
enum class FlashReadResult {
    data,     // the words arrived
    refused,  // the unit answered F1 or F2: it does not let its flash be read
    noReply,  // no usable reply once the resends were used up
};

// Who writes the transcript lines of a config write's control flags.
enum class ControlLines { write, written };

class TargetCommands {
public:
    // `link` supplies the port, transcript, options and link modes; `boxes` shows the
    // unsupported-target boxes of writeBlock; `progress` gets WriteFirmwareProgress.
    TargetCommands(Link& link, MessageBoxes& boxes, ProgressBars& progress);

    // --- Logon and link set-up ----------------------------------------------------

    // Plain logon (10) with SessionOptions::LogonPassword cut or blank-padded to 12
    // bytes; at expert level 2 the password listing is written first (level 4). For
    // a protocol-1 target without quick encryption, the reply's header byte 4 may
    // switch the link to quick encryption.
    bool Logon();
    // Authorised logon at level 7 (9), used to log on to the application.
    bool AuthLogon();
    // Reset (14). A lost reply counts as done when the unit shows that it has
    // restarted: its announcement (type 2) arrives in place of the reply, or a
    // resend is refused as not logged on. That frame is then left waiting in the
    // receiver for the reconnection (takeStartupFrame).
    bool ResetTarget();
    // True once after a reset that counted as done on the unit's own frame; the
    // frame is in the receiver, unconsumed.
    bool takeStartupFrame();
    // Carrier speed change (15); on success switches the port to 115200 Bd and waits
    // about 100 ms. With "Use low speed only" ticked nothing is sent and it succeeds.
    bool ChangeCarrierSpeed();
    // Set parameters (20): speed code and cipher mode; on success switches the port
    // to 115200 Bd unless "Use low speed only" is ticked, then waits about 100 ms.
    bool SetParameters();

    // --- Identity -------------------------------------------------------------------

    // Checksum request (21); the last data sector is read in Type 4 mode.
    bool ChecksumRequest(ChecksumInfo& info);
    // Info request type 2 (22): both information blocks in one reply.
    bool InfoRequestType2(TargetInfoBlocks& blocks);
    // Flash read (31) of `words` 32-bit words (cut to 64) at a 24-bit flash address;
    // `data` receives 4 × words bytes.
    bool FlashRead(std::uint32_t address, unsigned words, std::vector<std::uint8_t>& data);
    // The same command for the read-back of written flash: a refusal (F1, or F2 from
    // a loader that keeps its flash unreadable) is told apart from no usable reply,
    // and neither writes a line; the caller decides what they mean.
    FlashReadResult FlashReadBack(std::uint32_t address, unsigned words, std::vector<std::uint8_t>& data);
    // Flash information (41); `hardwareType` decides whether the firmware version is
    // shown. `bootFlag` receives the boot flag.
    bool FlashInfo(std::uint32_t hardwareType, std::uint8_t& bootFlag);
    // Flash information in Type 4 mode (45); `bootFlag` receives bit 0 of the flags.
    bool FlashInfoType4(std::uint8_t& bootFlag);

    // --- Firmware -------------------------------------------------------------------

    // Boot swap (42, or 46 in Type 4 mode), followed on success by the reset command;
    // succeeds only if both do.
    bool BootSwap();

    // Writes flash sectors startSector..endSector (inclusive) from `code` (the
    // 512 KB firmware image), one flash write (30, or 32 in Type 4 mode) per sector,
    // starting at target `address` and at `bufferOffset` in `code`. Erases each
    // erase block on its first sector; byte and block verify as the firmware options
    // say, or always with `force`; in Type 4 mode write protection is lifted on the
    // first sector and restored on the last. Trailing 0xFF bytes of a sector are not
    // sent; an all-0xFF sector that needs no flag is not sent at all. Refused before
    // any frame: a flash type other than 1 or 2 or an unknown hardware type (with a
    // message box), an erase-block size of 0, and sectors or a buffer range outside
    // `code`. A sector whose command got no reply once its resends were used up, or
    // whose resend found write protection restored (the unit may or may not have
    // done it), sends its erase block again from the
    // block's first sector, erase included, up to twice per block (level-2 line each
    // time). Stops with failure at the first sector that still fails, or when
    // RunFlag is cleared. `sent`, when given, receives the sectors that went to the
    // unit in the end, in order.
    bool writeBlock(std::span<const std::uint8_t> code, const FlashTarget& target, std::uint32_t startSector,
                    std::uint32_t endSector, std::uint32_t address, std::uint32_t bufferOffset, bool force,
                    FirmwareProgress& counters, std::vector<std::uint32_t>* sent = nullptr);
    // Sectors per erase block for writeBlock: reported by a Type 4 target, else from
    // the hardware table; 0 when unknown.
    std::uint32_t sectorsPerEraseBlock(const FlashTarget& target) const;

    // --- Configuration memory -------------------------------------------------------

    // Device-addressed config read (52) of data.size() bytes of the serial EEPROM at
    // `address`; `blockSelect` puts address bits 8-9 into the device address. An empty
    // read succeeds without a frame.
    bool ConfigReadDevice(std::uint16_t address, std::span<std::uint8_t> data, bool blockSelect);
    // Device-addressed config write (51), byte-verified as the Config write options
    // say. An empty write succeeds without a frame.
    bool ConfigWriteDevice(std::uint16_t address, std::span<const std::uint8_t> data, bool blockSelect);
    // Area-addressed config read (61) of 1-255 bytes from config area 1 (EEPROM) or 2
    // (Data Flash). An empty read succeeds without a frame.
    bool ConfigReadArea(std::uint8_t area, std::uint32_t address, std::span<std::uint8_t> data);
    // Area-addressed config write (62) of at most 128 bytes (none for a command that
    // only carries control flags). `writeMode` is byte 6 (configWriteMode() for the
    // Config write options); `control` is byte 7 (configControl flags), whose
    // transcript lines this operation writes. A time-out fails without a line of its
    // own.
    // `lines`: whether this operation writes the control flags' lines, or the caller
    // has written them already (configControlLines) in the order it decided them.
    bool ConfigWriteArea(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> data,
                         std::uint8_t writeMode, std::uint8_t control, ControlLines lines = ControlLines::write);
    // The level-2 lines of config write control flags at `address`: protection off,
    // protection on, the erase.
    void configControlLines(std::uint32_t address, std::uint8_t control);
    // The write mode of the Config write options: write, plus byte verify, plus
    // writes to the manufacturing area.
    std::uint8_t configWriteMode() const;
    // Indexed info request (16); data.size() data bytes (callers take 5) follow the
    // status byte.
    bool InfoRequest(std::uint8_t index, std::span<std::uint8_t> data);
    // The target's FF limit (68) of `count` bytes from `start` in memory `selector`.
    bool calcFFLimitTarget(std::uint8_t selector, std::uint32_t start, std::uint32_t count, std::uint32_t& limit);

private:
    std::uint8_t transact(std::uint8_t code, std::span<const std::uint8_t> payload, std::uint8_t accept1,
                          std::uint8_t accept2, std::uint8_t accept3, std::uint32_t timeout);
    // Writes `line` at level 0; returns false.
    bool fail(std::string_view line);
    // True when the reply carries at least `payloadBytes`; otherwise writes the
    // "Reply too short" line and `failure`.
    bool replyHas(std::size_t payloadBytes, std::string_view failure);
    // For commands that accept a data reply (slot 1) or a refusal (slot 2): true for
    // a data reply of at least `payloadBytes`; otherwise writes `refusal`, or
    // `details` when no reply came or it was too short.
    bool dataReply(std::uint8_t result, std::size_t payloadBytes, std::string_view refusal, std::string_view details);
    std::span<const std::uint8_t> reply() const;
    // The status-bit lines of the config commands and calcFFLimitTarget, then
    // `codeLine` + status.
    void statusLines(std::uint8_t status, std::string_view prefix, std::string_view codeLine);
    // "First err at adress: 0x..." from the reply: the address in `addressBytes`
    // bytes at `at`, then the byte read and the byte written.
    void firstErrorLine(std::size_t at, int addressBytes, std::string_view details);
    // Config reads: status byte 0, then data.size() bytes copied into `data`.
    bool configReadData(std::span<std::uint8_t> data, std::string_view codeLine);
    // Config writes: status byte 0 is success; otherwise the status lines and, on a
    // verify failure, the first failing address (`addressBytes` bytes from `at`).
    bool configWriteStatus(std::string_view codeLine, std::size_t at, int addressBytes);
    // The level-3 line per config byte ("Reading" or "Writing", optionally with the
    // byte as a character).
    void traceConfigBytes(std::string_view verb, std::uint32_t address, std::span<const std::uint8_t> data,
                          bool withCharacter);
    // Switches the port to 115200 Bd after a speed agreement.
    bool raiseSpeed();
    std::array<std::uint8_t, 12> passwordBytes() const;
    void listPassword(std::span<const std::uint8_t> password);
    // unconfirmed: the unit may or may not have done it (no reply, or a resend found
    // the protection that the first command had already restored).
    enum class SectorWrite { done, skipped, unconfirmed, failed };
    SectorWrite sendSector(std::span<const std::uint8_t> sector, std::uint8_t flags, std::uint32_t block,
                           std::uint32_t sectorNumber, std::uint32_t address, std::uint32_t bufferOffset);
    std::vector<std::uint8_t> flashReadRequest(std::uint32_t address, unsigned words) const;

    Transcript& transcript_;
    const SessionOptions& options_;
    Link& link_;
    MessageBoxes& boxes_;
    ProgressBars& progress_;
    bool startupFrameWaiting_ = false;
};

}  // namespace tarrock
