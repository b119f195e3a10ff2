#pragma once
// KelmCC command codes (host frames) and frame types (target frames), shared by the
// host's command set and the simulated target.

#include <cstdint>

namespace tarrock {

namespace command {
inline constexpr std::uint8_t AuthLogon = 9;  // level-7 logon to the application
inline constexpr std::uint8_t Logon = 10;
inline constexpr std::uint8_t Reset = 14;
inline constexpr std::uint8_t CarrierSpeed = 15;
inline constexpr std::uint8_t InfoRequest = 16;  // indexed
inline constexpr std::uint8_t SetParameters = 20;
inline constexpr std::uint8_t ChecksumRequest = 21;
inline constexpr std::uint8_t InfoRequestType2 = 22;
inline constexpr std::uint8_t FlashWrite = 30;
inline constexpr std::uint8_t FlashRead = 31;
inline constexpr std::uint8_t FlashWriteType4 = 32;
inline constexpr std::uint8_t FlashInfo = 41;
inline constexpr std::uint8_t BootSwap = 42;
inline constexpr std::uint8_t FlashInfoType4 = 45;
inline constexpr std::uint8_t BootSwapType4 = 46;
inline constexpr std::uint8_t ConfigWriteDevice = 51;
inline constexpr std::uint8_t ConfigReadDevice = 52;
inline constexpr std::uint8_t ConfigReadArea = 61;
inline constexpr std::uint8_t ConfigWriteArea = 62;
inline constexpr std::uint8_t CalcFFLimit = 68;
}  // namespace command

namespace reply {
inline constexpr std::uint8_t ResetStatus = 2;        // announcement: the flash loader runs
inline constexpr std::uint8_t ApplicationStart = 3;   // announcement: the application runs
inline constexpr std::uint8_t NotLoggedOn = 0xF1;
inline constexpr std::uint8_t LogonRefused = 0xF2;    // not implemented, or failed
inline constexpr std::uint8_t Data = 0xF3;            // status byte first, then data
inline constexpr std::uint8_t IncorrectPassword = 0xF5;
inline constexpr std::uint8_t ParameterError = 0xF6;
inline constexpr std::uint8_t Ack = 0xFE;
}  // namespace reply

// Operation flags of the flash write commands (30 and 32).
namespace flashFlag {
inline constexpr std::uint8_t ByteVerify = 0x01;  // word count is then always 64
inline constexpr std::uint8_t BlockVerify = 0x02;
inline constexpr std::uint8_t Write = 0x04;
inline constexpr std::uint8_t Erase = 0x08;
inline constexpr std::uint8_t Protect = 0x10;     // Type 4 mode, last sector
inline constexpr std::uint8_t Unprotect = 0x20;   // Type 4 mode, first sector
}  // namespace flashFlag

// Write mode (byte 6) and area control flags (byte 7) of the area-addressed config
// write (62).
namespace configMode {
inline constexpr std::uint8_t ByteVerify = 0x01;
inline constexpr std::uint8_t Manufacturing = 0x02;
inline constexpr std::uint8_t Write = 0x04;
}  // namespace configMode
namespace configControl {
inline constexpr std::uint8_t FirstErase = 0x01;  // added to Erase while the caller's first-erase condition holds
inline constexpr std::uint8_t Erase = 0x02;       // erase the sector that starts at the address
inline constexpr std::uint8_t Unprotect = 0x08;
inline constexpr std::uint8_t Protect = 0x10;
}  // namespace configControl

}  // namespace tarrock
