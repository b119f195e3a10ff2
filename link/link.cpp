/*
 * Runs each command as one exchange. Transact fills TxFrame, and SendAndWait transmits it, then
 * dispatches the event loop until one of four things happens: a reply of an accepted type arrives,
 * the final time-out passes, the final wrong type arrives, or RunFlag is cleared. TransmitFrame
 * scrambles TxFrame in place, so resends reuse those bytes, and examineReply unscrambles the reply
 * in RxFrame. Bytes reach the receiver through ComPortRxChar only while RxFrameReady is clear. The
 * timers drive the ticks that time-outs compare against, the delay countdown, the frame seed and
 * the seconds counter.
 */
#include "link/link.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "base/session_options.h"
#include "base/transcript.h"
#include "link/scrambler.h"
#include "serial/serial_port.h"

namespace tarrock {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kReadChunk = 1024;
// SecondsCounter stops at this value instead of wrapping.
constexpr std::uint32_t kSecondsLimit = 65535;

// The accept slot (1-3) that `type` matches; a slot given as 0 is unused.
std::uint8_t acceptSlot(std::uint8_t type, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3) {
    // Type 0 is rejected first, so an unused slot of 0 never matches. With slots (Data,
    // NotLoggedOn, 0) a NotLoggedOn frame gives 2; equal slots resolve to the first.
    if (type == 0) return kNoReply;
    if (type == a1) return 1;
    if (type == a2) return 2;
    if (type == a3) return 3;
    return kNoReply;
}

}  // namespace

Link::Link(EventLoop& loop, TCustomSerialPort& ComPort1, Transcript& transcript, const SessionOptions& options,
           const bool& RunFlag)
    : receiver(&transcript, &lineErrors),
      RunFlag(RunFlag),
      loop_(loop),
      port_(ComPort1),
      transcript_(transcript),
      options_(options) {
    // The ids are kept so the destructor can cancel all three.
    timers_ = {loop_.every(55ms, [this] { timerTick(); }), loop_.every(10ms, [this] { timer2Tick(); }),
               loop_.every(1000ms, [this] { Timer3Timer(); })};
    port_.OnRxChar = [this](TCustomSerialPort& sender, std::size_t count) { ComPortRxChar(sender, count); };
}

Link::~Link() {
    // The handler is removed first so that no line event reaches a destroyed link.
    port_.OnRxChar = nullptr;
    for (EventLoop::Id id : timers_) loop_.cancel(id);
}

std::uint8_t Link::cipherMode() const {
    if (!options_.EncryptionEnabled) return 0;
    return QuickEncryption ? 5 : 1;
}

std::span<const std::uint8_t> Link::replyPayload() const {
    // A frame of header only, or shorter, yields an empty payload.
    if (receiver.RxLength <= kFrameHeaderSize) return {};
    return std::span<const std::uint8_t>(receiver.RxFrame.data() + kFrameHeaderSize,
                                         receiver.RxLength - kFrameHeaderSize);
}

std::uint8_t Link::Transact(std::uint8_t command, std::span<const std::uint8_t> payload, std::uint8_t accept1,
                            std::uint8_t accept2, std::uint8_t accept3, std::uint32_t timeout, int resends) {
    // Checked before TxFrame is touched: nothing is sent, the previous frame stays intact and no
    // line error is counted.
    if (payload.size() > kMaxPayloadLength) {
        transcript_.write(0, "Payload too long: " + std::to_string(payload.size()) + " bytes, " +
                                 std::to_string(kMaxPayloadLength) + " allowed");
        return kNoReply;
    }
    PrepareFrame(command, payload);
    return SendAndWait(accept1, accept2, accept3, timeout, resends);
}

void Link::PrepareFrame(std::uint8_t command, std::span<const std::uint8_t> payload) {
    // Clamped here too, as PrepareFrame can be called without Transact's check. The cipher byte is
    // written with bit 7 clear, so the first transmission scrambles the frame.
    const std::size_t length = std::min(payload.size(), kMaxPayloadLength);
    TxFrame[header::protocol] = ProtocolVersion & 0x1F;
    TxFrame[header::sequence] = SequenceBits & 3;
    TxFrame[header::cipher] = cipherMode();
    TxFrame[header::seed] = SeedCounter;
    TxFrame[header::reserved] = 0;
    TxFrame[header::type] = command;
    std::copy_n(payload.begin(), length, TxFrame.begin() + kFrameHeaderSize);
    TxLength = static_cast<std::uint32_t>(length + kFrameHeaderSize);
}

void Link::TransmitFrame() {
    transcript_.write(4, "Transmitting frame type " + std::to_string(TxFrame[header::type]) + " to target");
    // A resent frame is already scrambled and goes out byte for byte as before.
    if ((TxFrame[header::cipher] & 0x80) == 0)
        ScrambleMessage(transcript_, TxFrame.data(), TxFrame[header::cipher] & 7,
                        static_cast<std::uint32_t>(TxLength - kFrameHeaderSize));
    // The checksum covers the scrambled bytes, and its form follows Csum16, not the frame's
    // protocol byte.
    buildFrame(std::span<const std::uint8_t>(TxFrame.data(), TxLength), Csum16, TxOutput, &transcript_);
    if (!port_.Connected()) {
        transcript_.write(0, "Comport not opened");
        return;
    }
    try {
        port_.Write(TxOutput.bytes.data(), TxOutput.count);
    } catch (const ESerialPort& e) {
        // The frame is lost like a frame the line garbled; the time-out resends it.
        transcript_.write(0, e.what());
    }
}

Link::Verdict Link::examineReply(std::uint8_t accept1, std::uint8_t accept2, std::uint8_t accept3) {
    auto& frame = receiver.RxFrame;
    const std::uint32_t length = receiver.RxLength;
    if ((frame[header::cipher] & 0x80) != 0 && length >= kFrameHeaderSize)
        ScrambleMessage(transcript_, frame.data(), frame[header::cipher] & 7,
                        static_cast<std::uint32_t>(length - kFrameHeaderSize));
    // The reply's sequence bits are kept for the next PrepareFrame, even from a frame too short to
    // use.
    if (length > header::sequence) SequenceBits = frame[header::sequence] & 3;
    transcript_.write(4, "Received frame type " + std::to_string(frame[header::type]) +
                             " from target Length is:" + std::to_string(length));
    if (length < kFrameHeaderSize) {
        transcript_.write(2, "Too short frame received");
        lineErrors.add();
        // Clearing RxFrameReady lets the receiver take the next frame; the time-out keeps running
        // meanwhile.
        receiver.RxFrameReady = false;
        return Verdict::keepWaiting;
    }
    if (acceptSlot(frame[header::type], accept1, accept2, accept3) != kNoReply) return Verdict::accepted;
    return Verdict::wrongType;
}

std::uint8_t Link::SendAndWait(std::uint8_t accept1, std::uint8_t accept2, std::uint8_t accept3,
                               std::uint32_t timeout, int resends) {
    const std::string command = std::to_string(TxFrame[header::type]);
    // Taken and cleared at once, so the alternate rate applies to this transaction's resends only.
    const std::optional<TBaudRate> alternate = ResendRateAlternate;
    ResendRateAlternate.reset();
    const TBaudRate firstRate = port_.BaudRate();
    int resent = 0;
    std::uint32_t start = TimerTicks();
    // Cleared before sending so that a frame left over from earlier is not taken as the reply.
    // After acceptance it stays set until the next call clears it, and ComPortRxChar parses
    // nothing meanwhile.
    receiver.RxFrameReady = false;
    TransmitFrame();
    loop_.dispatchPending();
    while (RunFlag) {
        if (receiver.RxFrameReady) {
            const Verdict verdict = examineReply(accept1, accept2, accept3);
            if (verdict == Verdict::accepted)
                return acceptSlot(receiver.RxFrame[header::type], accept1, accept2, accept3);
            if (verdict == Verdict::wrongType) {
                const std::string type = std::to_string(receiver.RxFrame[header::type]);
                receiver.RxFrameReady = false;
                lineErrors.add();
                // Each wrong type or time-out spends one resend and restarts the time-out; with 3
                // resends a command goes out at most four times.
                if (resends <= 0) {
                    transcript_.write(2, "Wrong frame type " + type + " received.");
                    return kNoReply;
                }
                --resends;
                transcript_.write(2, "Wrong frame type received: " + type + ". Resending frame: " + command);
                resend(alternate, firstRate, ++resent);
                start = TimerTicks();
            }
        }
        // Unsigned subtraction keeps this right across a TickCount wrap; a timeout of 10 fires on
        // the 11th tick, about 0.6 s.
        if (TimerTicks() - start > timeout) {
            lineErrors.add();
            if (resends <= 0) {
                transcript_.write(0, "Target is not responding.");
                return kNoReply;
            }
            --resends;
            transcript_.write(2, "Timeout. Resending frame: " + command);
            resend(alternate, firstRate, ++resent);
            start = TimerTicks();
        }
        loop_.waitAndDispatch();
    }
    // Stopped: whatever sits in RxFrame is not a reply to this command.
    return kNoReply;
}

void Link::resend(const std::optional<TBaudRate>& alternate, TBaudRate first, int resent) {
    if (alternate) {
        try {
            // Odd resends use the alternate rate and even ones the first (1 alternate, 2 first, 3
            // alternate); a failed rate change still sends the frame.
            port_.SetBaudRate(resent % 2 == 1 ? *alternate : first);
        } catch (const ESerialPort& e) {
            transcript_.write(0, e.what());
        }
    }
    TransmitFrame();
}

void Link::ComPortRxChar(TCustomSerialPort& sender, std::size_t count) {
    std::array<std::uint8_t, kReadChunk> chunk;
    while (count > 0) {
        std::size_t got = 0;
        try {
            got = sender.Read(chunk.data(), std::min(count, chunk.size()));
        } catch (const ESerialPort& e) {
            transcript_.write(0, e.what());
            return;
        }
        if (got == 0) return;  // the next line event brings the rest
        // count drops by at most itself, so a Read that returns more than asked cannot wrap it.
        count -= std::min(got, count);
        for (std::size_t i = 0; i < got; ++i)
            if (!receiver.RxFrameReady) receiver.ParseFrameByte(chunk[i]);
        if (EchoRxToTranscript) transcript_.echo(startupEcho.take(std::span<const std::uint8_t>(chunk.data(), got)));
    }
}

void Link::PumpDelay(std::uint8_t n) {
    // timer2Tick counts this down every 10 ms; n = 0 returns at once.
    DelayCountdown = n;
    while (DelayCountdown != 0) loop_.waitAndDispatch();
}

void Link::timerTick() {
    ++TickCount;
    if (ResetCountdown != 0) --ResetCountdown;
}

void Link::timer2Tick() {
    if (DelayCountdown != 0) --DelayCountdown;
    // The seed skips 0 on wrap, so 255 goes to 1.
    if (++SeedCounter == 0) ++SeedCounter;
}

void Link::Timer3Timer() {
    if (SecondsCounter < kSecondsLimit) ++SecondsCounter;
}

}  // namespace tarrock
