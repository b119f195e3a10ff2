#pragma once
// KelmCC frames on the wire: BOF 0xC0, the stuffed message (six header bytes and
// the payload, already scrambled), a stuffed 8- or 16-bit checksum, EOF 0xC1. The
// host's link and the simulated target share this codec; it does no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarrock {

class LineErrors;
class Transcript;

inline constexpr std::uint8_t kBOF = 0xC0;
inline constexpr std::uint8_t kEOF = 0xC1;
inline constexpr std::uint8_t kESC = 0x7D;
inline constexpr std::size_t kFrameHeaderSize = 6;
inline constexpr std::size_t kMaxFrameLength = 288;   // header + payload + checksum, unstuffed
inline constexpr std::size_t kMaxPayloadLength = 282;
inline constexpr std::size_t kFrameOutputSize = 1024;  // room for the largest stuffed frame

// Header byte offsets.
namespace header {
inline constexpr std::size_t protocol = 0;  // bits 0-4: sender's protocol version
inline constexpr std::size_t sequence = 1;  // bits 0-1
inline constexpr std::size_t cipher = 2;    // bit 7 scrambled, bits 0-2 key number
inline constexpr std::size_t seed = 3;
inline constexpr std::size_t reserved = 4;
inline constexpr std::size_t type = 5;
}  // namespace header

// Frames whose sender runs protocol 3 or more carry the 16-bit checksum.
constexpr bool usesCsum16(std::uint8_t protocolByte) { return (protocolByte & 0x1F) >= 3; }

// S: the sum of (byte + 1) over the header and payload bytes, modulo 65536.
std::uint16_t frameSum(std::span<const std::uint8_t> message);

// The receive state machine (ParseFrameByte), fed one byte at a time. A complete
// frame with a good checksum sets RxFrameReady; the frame (checksum stripped) is in
// RxFrame[0..RxLength). The consumer clears RxFrameReady to let the next one in.
class FrameReceiver {
public:
    // `transcript` may be null (the simulated target keeps no transcript); so may
    // `errors`, which counts every frame dropped.
    explicit FrameReceiver(Transcript* transcript = nullptr, LineErrors* errors = nullptr)
        : transcript_(transcript), errors_(errors) {}

    void ParseFrameByte(std::uint8_t b);

    std::array<std::uint8_t, kMaxFrameLength> RxFrame{};
    std::uint32_t RxLength = 0;
    bool RxFrameReady = false;
    bool RxInFrame = false;
    bool RxEscapePending = false;

private:
    void endOfFrame();
    void log(int level, const char* text);
    void dropped();

    Transcript* transcript_;
    LineErrors* errors_;
};

// TxOutput: the stuffed frame as it will be written to the port.
struct FrameOutput {
    std::array<std::uint8_t, kFrameOutputSize> bytes{};
    std::size_t count = 0;

    // PutFrameByte for everything but the final write: a control BOF empties the
    // buffer; a data byte 0x7D, 0xC0 or 0xC1 goes out as 0x7D, byte ^ 0x20 (logged
    // "Sending CE" at level 4 when a transcript is given); bytes beyond the buffer
    // are not stored.
    void put(bool isData, std::uint8_t b, Transcript* transcript = nullptr);
};

// Fills `out` with the complete wire frame for `message` (header and payload,
// already scrambled): BOF, stuffed bytes, the checksum in the chosen form, EOF.
void buildFrame(std::span<const std::uint8_t> message, bool csum16, FrameOutput& out, Transcript* transcript = nullptr);

}  // namespace tarrock
