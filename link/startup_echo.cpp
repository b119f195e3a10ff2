/*
 * Pulls the operator's text out of startup bytes, dropping frames and control bytes, and keeps its
 * frame and CR state between calls.
 */
#include "link/startup_echo.h"

#include "link/frame.h"

namespace tarrock {

namespace {

bool printable(std::uint8_t b) { return b == '\t' || (b >= 0x20 && b <= 0x7E); }

}  // namespace

std::string StartupEchoFilter::take(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        // This is read before the flag is cleared, so an LF that follows a CR is dropped even
        // across calls, while CR CR gives two line breaks.
        const bool lineFeedOfCrLf = afterCarriageReturn_ && b == '\n';
        afterCarriageReturn_ = false;
        // The frame's start and end bytes are never copied into the text.
        if (b == kBOF) {
            inFrame_ = true;
        } else if (b == kEOF) {
            inFrame_ = false;
        } else if (inFrame_ || lineFeedOfCrLf) {
            continue;
        } else if (b == '\r' || b == '\n') {
            text += '\n';
            afterCarriageReturn_ = b == '\r';
        } else if (printable(b)) {
            text += static_cast<char>(b);
        }
    }
    return text;
}

}  // namespace tarrock
