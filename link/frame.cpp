/*
 * Encodes and decodes KelmCC frames without I/O. buildFrame writes BOF, the stuffed message, a
 * stuffed checksum and EOF into a FrameOutput. FrameReceiver unstuffs wire bytes one at a time
 * into RxFrame; at EOF it strips and checks the checksum, then either sets RxFrameReady or counts
 * a dropped frame. The sender picks the checksum form by csum16, the receiver by the frame's own
 * protocol byte.
 */
#include "link/frame.h"

#include "base/transcript.h"
#include "link/line_errors.h"

namespace tarrock {

// Adding one per byte makes zero bytes count: {0x00, 0xFF} sums to 1 + 256 = 0x0101.
std::uint16_t frameSum(std::span<const std::uint8_t> message) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : message) sum += b + 1u;
    return static_cast<std::uint16_t>(sum);
}

void FrameReceiver::log(int level, const char* text) {
    if (transcript_) transcript_->write(level, text);
}

void FrameReceiver::dropped() {
    if (errors_) errors_->add();
}

// Control bytes act whether or not a frame is open. Data bytes are stored only inside a frame, and
// a stuffed pair such as 0x7D 0xE0 is stored as 0xE0 ^ 0x20 = 0xC0.
void FrameReceiver::ParseFrameByte(std::uint8_t b) {
    switch (b) {
    case kESC:
        RxEscapePending = true;  // also outside a frame; the next BOF clears it
        return;
    case kBOF:
        RxEscapePending = false;
        RxInFrame = true;
        RxFrameReady = false;
        RxLength = 0;
        return;
    case kEOF:
        endOfFrame();
        return;
    default:
        break;
    }
    if (!RxInFrame) return;
    if (RxLength == kMaxFrameLength) {
        RxInFrame = false;  // overflow: the rest is ignored until the next BOF
        dropped();
        return;
    }
    if (RxEscapePending) {
        RxEscapePending = false;
        b ^= 0x20;
    }
    RxFrame[RxLength++] = b;
}

void FrameReceiver::endOfFrame() {
    log(4, "Received EOF");
    // An EOF right after ESC is broken stuffing; it is counted as dropped only when a frame was
    // open.
    if (RxEscapePending) {
        if (RxInFrame) dropped();
        RxInFrame = false;
        return;
    }
    if (!RxInFrame) {
        log(2, "EOF without preceeding BOF received");
        dropped();
        return;
    }
    // With one byte or none, no message would be left once the checksum is removed.
    if (RxLength <= 1) {
        RxInFrame = false;
        dropped();
        return;
    }
    // The frame's own header chooses the checksum form.
    const bool wide = usesCsum16(RxFrame[header::protocol]);
    std::uint16_t received = RxFrame[RxLength - 1];
    RxLength -= 1;
    if (wide) {
        received = static_cast<std::uint16_t>(received | (RxFrame[RxLength - 1] << 8));
        RxLength -= 1;
    }
    const std::uint16_t sum = frameSum(std::span<const std::uint8_t>(RxFrame.data(), RxLength));
    // The 8-bit form is the byte that brings the low sum byte to zero: sum 0x0101 expects 0xFF,
    // and a low byte of 0 expects 0.
    const std::uint16_t expected = wide ? sum : static_cast<std::uint8_t>(256 - (sum & 0xFF));
    RxInFrame = false;
    if (received == expected)
        RxFrameReady = true;
    else {
        log(2, "Bad checksum frame received");
        dropped();
    }
}

// The 1024-byte buffer holds the worst case: 288 bytes all stuffed plus BOF and EOF, 578 bytes. A
// control BOF starts the buffer over.
void FrameOutput::put(bool isData, std::uint8_t b, Transcript* transcript) {
    if (!isData && b == kBOF) count = 0;
    if (isData && (b == kESC || b == kBOF || b == kEOF)) {
        if (count < bytes.size()) bytes[count++] = kESC;
        if (transcript) transcript->write(4, "Sending CE");
        b ^= 0x20;
    }
    if (count < bytes.size()) bytes[count++] = b;
}

void buildFrame(std::span<const std::uint8_t> message, bool csum16, FrameOutput& out, Transcript* transcript) {
    out.put(false, kBOF);
    for (std::uint8_t b : message) out.put(true, b, transcript);
    const std::uint16_t sum = frameSum(message);
    if (csum16) {
        // The high byte goes first, which is where the receiver looks for it.
        out.put(true, static_cast<std::uint8_t>(sum >> 8), transcript);
        out.put(true, static_cast<std::uint8_t>(sum & 0xFF), transcript);
    } else {
        out.put(true, static_cast<std::uint8_t>(256 - (sum & 0xFF)), transcript);
    }
    out.put(false, kEOF);
}

}  // namespace tarrock
