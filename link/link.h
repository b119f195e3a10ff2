#pragma once
// The host's end of the KelmCC link: the link state the main window owns, the one
// send-and-wait operation every target command goes through (Transact), the
// receive handler installed on the serial port, and the three timers that give the
// link its time base (55 ms ticks for time-outs, 10 ms for short delays and the
// frame seed, 1 s for the elapsed-time counter).
//
// Everything runs on the thread that runs the EventLoop. Waiting never spins: a
// wait calls loop.waitAndDispatch(), which sleeps until a byte, a tick or user
// input arrives, and lets the port's OnRxChar, the timers and the Stop button run
// inside it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/event_loop.h"
#include "link/frame.h"
#include "link/line_errors.h"
#include "link/startup_echo.h"

namespace tarrock {

class TCustomSerialPort;
enum class TBaudRate : std::uint8_t;
class Transcript;
struct SessionOptions;

// Transact results: the accept slot that matched, or none.
inline constexpr std::uint8_t kNoReply = 0;

// Time-outs in 55 ms ticks, and the resend count every command uses.
inline constexpr std::uint32_t kShortTimeout = 10;   // about 0.6 s
inline constexpr std::uint32_t kMediumTimeout = 54;  // about 3 s
inline constexpr std::uint32_t kLongTimeout = 272;   // about 15 s
inline constexpr int kCommandResends = 3;

class Link {
public:
    // Installs ComPortRxChar as the port's OnRxChar and registers the three timers
    // on `loop`. `RunFlag` is the run flag of whoever owns the run: the link only
    // reads it, and stops waiting once it is cleared. All references must outlive
    // the link; the destructor undoes both.
    Link(EventLoop& loop, TCustomSerialPort& ComPort1, Transcript& transcript, const SessionOptions& options,
         const bool& RunFlag);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Sends `command` with `payload` (at most 282 bytes) and waits for a reply whose
    // frame type is one of the accept types; an unused slot is 0 and matches
    // nothing. Returns 1, 2 or 3 for the slot that matched, kNoReply (0) after the
    // time-out (in ticks) with no resends left, on an unexpected type with no
    // resends left, when RunFlag is cleared while waiting, or for a payload that
    // does not fit a frame. After 1-3 the unscrambled reply is in
    // receiver.RxFrame[0..RxLength) and replyPayload() is its payload.
    std::uint8_t Transact(std::uint8_t command, std::span<const std::uint8_t> payload, std::uint8_t accept1,
                          std::uint8_t accept2, std::uint8_t accept3, std::uint32_t timeout, int resends);

    // Fills TxFrame with the header (protocol, sequence, cipher mode, seed = the
    // current SeedCounter, reserved 0, command) and `payload` (at most 282 bytes).
    void PrepareFrame(std::uint8_t command, std::span<const std::uint8_t> payload);
    // Transmits TxFrame and waits as Transact describes.
    std::uint8_t SendAndWait(std::uint8_t accept1, std::uint8_t accept2, std::uint8_t accept3, std::uint32_t timeout,
                             int resends);
    // Scrambles TxFrame unless it already is, builds the wire frame into TxOutput
    // and writes it to the port in one call ("Comport not opened" when closed).
    void TransmitFrame();

    // The port's OnRxChar: reads the waiting bytes in chunks of at most 1024 and
    // feeds them to the receiver while no complete frame waits to be consumed.
    void ComPortRxChar(TCustomSerialPort& sender, std::size_t count);

    // Waits about n × 10 ms while the loop keeps running.
    void PumpDelay(std::uint8_t n);
    std::uint32_t TimerTicks() const { return TickCount; }

    // Timer handlers (Timer1 55 ms, Timer2 10 ms, Timer3 1 s).
    void timerTick();
    void timer2Tick();
    void Timer3Timer();

    // Cipher mode of the frames we send and of the parameter command: 0 while
    // encryption is bypassed, else 5 (quick) or 1 (regular).
    std::uint8_t cipherMode() const;

    // The payload of the last accepted reply (empty when it has none).
    std::span<const std::uint8_t> replyPayload() const;

    EventLoop& loop() { return loop_; }
    TCustomSerialPort& port() { return port_; }
    Transcript& transcript() { return transcript_; }
    const SessionOptions& options() const { return options_; }

    // Every line error seen since the last reset (the receiver's dropped frames, the
    // time-outs, wrong and too short replies and the resends).
    LineErrors lineErrors;
    // Receive side: RxFrame, RxLength, RxFrameReady, RxInFrame, RxEscapePending.
    FrameReceiver receiver;

    std::array<std::uint8_t, kMaxFrameLength> TxFrame{};
    std::uint32_t TxLength = 0;
    FrameOutput TxOutput;

    std::uint8_t ProtocolVersion = 0;
    bool QuickEncryption = false;
    bool Csum16 = false;
    bool Type4Mode = false;
    std::uint8_t SeedCounter = 1;  // 1..255, never 0
    std::uint32_t TickCount = 0;
    std::uint32_t ResetCountdown = 0;
    std::uint8_t DelayCountdown = 0;
    std::uint32_t SecondsCounter = 0;
    const bool& RunFlag;  // a run is in progress (its owner's flag; see the constructor)
    bool EchoRxToTranscript = false;
    StartupEchoFilter startupEcho;  // the text among the echoed bytes; renewed for every unit
    std::uint8_t SequenceBits = 0;
    // For a command after which the unit changes its line rate: the next
    // transaction sends its resends at this rate and the current one in turn (a
    // lost reply leaves the unit at the new rate, a lost command at the old one).
    // Each transaction clears it.
    std::optional<TBaudRate> ResendRateAlternate;

private:
    void resend(const std::optional<TBaudRate>& alternate, TBaudRate first, int resent);
    // Looks at a frame that has just become ready: unscrambles it and decides.
    enum class Verdict { keepWaiting, accepted, wrongType };
    Verdict examineReply(std::uint8_t accept1, std::uint8_t accept2, std::uint8_t accept3);

    EventLoop& loop_;
    TCustomSerialPort& port_;
    Transcript& transcript_;
    const SessionOptions& options_;
    std::array<EventLoop::Id, 3> timers_{};
};

}  // namespace tarrock
