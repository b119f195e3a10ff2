/*
 * Simulates the unit's firmware behind a paced UART. powerOn boots it; after bootTime the loader
 * announces itself, and unless a logon comes first, the application starts after
 * applicationStartDelay. Received bytes are mapped by receiveAtRate, corrupted by the fault model,
 * parsed into frames, unscrambled and dispatched by state to the loader or the application command
 * set; these fall through to the flash loader and configuration objects. Each Reply is encoded and
 * scrambled, delayed or dropped by the faults, and its afterSent action queued behind it on the
 * UART, so rate changes and restarts happen only once the answer has left.
 */
#include "sim/simulated_unit.h"

#include <algorithm>
#include <array>

#include "link/protocol.h"
#include "link/scrambler.h"
#include "sim/default_flash.h"

namespace tarrock::sim {

namespace {

// Logon passwords are exactly this many bytes, space-padded.
constexpr std::size_t kPasswordLength = 12;
constexpr std::uint8_t kAuthLevel = 7;
constexpr std::uint8_t kAuthConstant = 60;
// The high bit of the cipher header byte marks a scrambled payload; its low three bits carry the
// key.
constexpr std::uint8_t kScrambled = 0x80;
constexpr std::uint8_t kQuickKey = 5;
constexpr std::array<std::uint8_t, 3> kParameterConstants = {0x43, 0x0B, 0x0D};

// Statuses of the application's F3 replies to the logon and speed commands.
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kWrongPassword = 1;
constexpr std::uint8_t kBadRequest = 2;

// The line rates of the speed codes of commands 15 and 20.
std::optional<std::uint32_t> rateOfSpeedCode(std::uint8_t code) {
    if (code == 1) return kBaud9600;
    if (code == 10) return kBaud115200;
    return std::nullopt;
}

constexpr std::uint32_t kDataFlashSize = 2 * 1024 * 1024;

// The flash content given, or the generated one.
FlashContent initialFlash(const UnitOptions& options) {
    if (!options.flash.empty()) return options.flash;
    return makeDefaultFlash(options);
}

// The serial EEPROM of the hardware types the loader serves by device address, else
// room for the configuration part of newer units.
std::uint32_t eepromSize(const UnitOptions& options) {
    if (options.eepromSize != 0) return options.eepromSize;
    if (options.hardwareType == 1) return 256;
    if (options.hardwareType == 2) return 1024;
    return 8192;
}

}  // namespace

SimulatedUnit::SimulatedUnit(EventLoop& loop, UnitOptions options)
    : loop_(loop),
      options_(std::move(options)),
      flash_(initialFlash(options_), options_.hardwareType, options_.bootFlag, options_.protocolVersion >= 4),
      loader_(flash_, options_.protocolVersion),
      eeprom_(eepromSize(options_), options_.eepromChipType, options_.eeprom),
      dataFlash_(options_.dataFlashSize != 0 ? options_.dataFlashSize : kDataFlashSize, options_.dataFlashChipType,
                 options_.dataFlash),
      config_(eeprom_, dataFlash_, options_.manufacturingWrites),
      uart_(loop, kBaud9600, options_.linePacing),
      faults_(options_.faults) {}

// Pending timers capture this, so they are cancelled before the unit goes away.
SimulatedUnit::~SimulatedUnit() { cancelTimers(); }

void SimulatedUnit::powerOn() {
    // A powerOn while booting or running is ignored; only after powerOff does it start over.
    if (state_ != State::off) return;
    restart();
    // Queued at 9600 Bd right after the restart, so the text leaves during the boot, ahead of the
    // loader's announcement.
    if (!options_.startupText.empty())
        sendOnLine(std::vector<std::uint8_t>(options_.startupText.begin(), options_.startupText.end()));
}

void SimulatedUnit::powerOff() { halt(State::off); }

void SimulatedUnit::cancelTimers() {
    // Zeroed ids let later code tell a pending timer from none.
    for (EventLoop::Id* timer : {&bootTimer_, &applicationTimer_}) {
        if (*timer != 0) loop_.cancel(*timer);
        *timer = 0;
    }
}

// Power-off and every restart pass through here, leaving no pending timers, an empty UART at 9600
// Bd, a fresh frame parser and no logon, agreed cipher or sequence bits.
void SimulatedUnit::halt(State next) {
    cancelTimers();
    uart_.clear();
    uart_.setRate(kBaud9600);
    receiver_ = FrameReceiver{};
    state_ = next;
    loggedOn_ = false;
    agreedCipher_.reset();
    sequenceBits_ = 0;
}

void SimulatedUnit::restart() {
    halt(State::booting);
    // The timer id is zeroed when it fires, so cancelTimers skips a spent timer.
    bootTimer_ = loop_.after(options_.bootTime, [this] {
        bootTimer_ = 0;
        startLoader();
    });
}

void SimulatedUnit::startLoader() {
    state_ = State::loader;
    announce(reply::ResetStatus);
    // A delay of zero or less keeps the unit in the loader for good.
    if (options_.applicationStartDelay <= Duration::zero()) return;
    // The delay counts from when the announcement has left the line, not from when it was queued;
    // at 9600 Bd each byte adds about 1.04 ms.
    uart_.whenSent([this] {
        applicationTimer_ = loop_.after(options_.applicationStartDelay, [this] {
            applicationTimer_ = 0;
            startApplication();
        });
    });
}

void SimulatedUnit::startApplication() {
    state_ = State::application;
    // A logon made in the loader does not carry into the application.
    loggedOn_ = false;
    agreedCipher_.reset();
    announce(reply::ApplicationStart);
}

void SimulatedUnit::announce(std::uint8_t type) {
    log("->", type, 0);
    sendOnLine(encodeFrame(Reply::of(type), 0));
}

void SimulatedUnit::receive(std::span<const std::uint8_t> bytes, std::uint32_t baud) {
    // While off or booting, received bytes are lost.
    if (state_ == State::off || state_ == State::booting) return;
    std::vector<std::uint8_t> arrived(bytes.begin(), bytes.end());
    // Bytes sent at a rate other than the UART's current one are inverted before the parser sees
    // them.
    receiveAtRate(arrived, baud, uart_.rate());
    faults_.corrupt(arrived);
    for (std::uint8_t b : arrived) {
        receiver_.ParseFrameByte(b);
        // The ready flag is reset before the frame is handled, so each frame is handled once and
        // parsing continues with the rest of the chunk.
        if (!receiver_.RxFrameReady) continue;
        std::vector<std::uint8_t> frame(receiver_.RxFrame.begin(), receiver_.RxFrame.begin() + receiver_.RxLength);
        receiver_.RxFrameReady = false;
        handleFrame(frame);
    }
}

void SimulatedUnit::handleFrame(std::span<std::uint8_t> frame) {
    // Frames too short for a header get no answer.
    if (frame.size() < kFrameHeaderSize) return;
    const bool scrambled = (frame[header::cipher] & kScrambled) != 0;
    // Example: a cipher byte of 0x87 is scrambled with key 7, capped to 5. A frame in clear gets
    // key 0.
    const std::uint8_t key = scrambled ? std::min<std::uint8_t>(frame[header::cipher] & 7, kQuickKey) : 0;
    const std::span<std::uint8_t> payload = frame.subspan(kFrameHeaderSize);
    ScrambleBytes(key, frame[header::seed], payload);
    // These two bits are echoed in every frame sent until the next command arrives, announcements
    // included.
    sequenceBits_ = frame[header::sequence] & 3;
    const std::uint8_t command = frame[header::type];
    log("<-", command, payload.size());

    const Reply reply = state_ == State::loader ? loaderCommand(command, payload, key)
                                                : applicationCommand(command, payload);
    // A cipher agreed by SetParameters replaces the key the request came with.
    answer(reply, agreedCipher_.value_or(key), command);
}

Reply SimulatedUnit::loaderCommand(std::uint8_t command, std::span<const std::uint8_t> payload,
                                   std::uint8_t requestCipher) {
    // In the loader, Logon is the only way in and AuthLogon is refused; every other command needs
    // a successful logon first.
    if (command == command::Logon) return logon(payload, requestCipher);
    if (command == command::AuthLogon) return Reply::of(reply::LogonRefused);
    if (!loggedOn_) return Reply::of(reply::NotLoggedOn);
    switch (command) {
    case command::Reset: return reset();
    case command::SetParameters: return setParameters(payload);
    case command::CarrierSpeed: return carrierSpeed(payload);
    case command::FlashRead:
        // UnitOptions can make flash reads fail in three ways, each checked before the flash
        // loader sees the command.
        if (options_.flashReads == FlashReads::notLoggedOn) return Reply::of(reply::NotLoggedOn);
        if (options_.flashReads == FlashReads::notImplemented) return Reply::of(reply::LogonRefused);
        if (options_.flashReads == FlashReads::unanswered) return Reply::none();
        break;
    default: break;
    }
    // The flash loader is asked first, then the configuration; a command neither takes gets the
    // same refusal as an unknown one.
    if (std::optional<Reply> flashReply = loader_.handle(command, payload)) return std::move(*flashReply);
    if (std::optional<Reply> configReply = config_.loaderCommand(command, payload)) return std::move(*configReply);
    return Reply::of(reply::LogonRefused);  // not implemented
}

Reply SimulatedUnit::applicationCommand(std::uint8_t command, std::span<const std::uint8_t> payload) {
    // Mirrors the loader: here AuthLogon is the way in and Logon is refused.
    if (command == command::AuthLogon) return authLogon(payload);
    if (command == command::Logon) return Reply::of(reply::LogonRefused);
    if (!loggedOn_) return Reply::of(reply::NotLoggedOn);
    switch (command) {
    case command::Reset: return reset();
    case command::CarrierSpeed: return carrierSpeed(payload);
    default: break;
    }
    if (std::optional<Reply> configReply = config_.applicationCommand(command, payload)) return std::move(*configReply);
    return Reply::of(reply::LogonRefused);  // not implemented
}

bool SimulatedUnit::passwordMatches(std::span<const std::uint8_t> bytes) const {
    std::array<std::uint8_t, kPasswordLength> expected;
    // The configured password is padded with spaces or cut to 12 bytes, and only the first 12
    // received bytes are compared. Example: password "abc" matches "abc" followed by nine spaces.
    expected.fill(' ');
    std::copy_n(options_.password.begin(), std::min(options_.password.size(), kPasswordLength), expected.begin());
    return bytes.size() >= kPasswordLength && std::equal(expected.begin(), expected.end(), bytes.begin());
}

Reply SimulatedUnit::logon(std::span<const std::uint8_t> payload, std::uint8_t requestCipher) {
    // A logon attempt keeps the loader in charge: the application does not start.
    if (applicationTimer_ != 0) loop_.cancel(applicationTimer_);
    applicationTimer_ = 0;
    // Every attempt first clears the logon, so a failed attempt also logs the host out.
    loggedOn_ = false;
    if (payload.size() != kPasswordLength) return Reply::of(reply::LogonRefused);
    loggedOn_ = passwordMatches(payload);
    if (!loggedOn_) return Reply::of(reply::IncorrectPassword);
    Reply ack = Reply::of(reply::Ack);
    // A protocol 1 loader tells the host here whether to switch to quick mode: 2
    // when the logon came scrambled, 1 when it came in clear.
    if (options_.protocolVersion == 1 && options_.quickEncryption) ack.reserved = requestCipher != 0 ? 2 : 1;
    return ack;
}

Reply SimulatedUnit::authLogon(std::span<const std::uint8_t> payload) {
    loggedOn_ = false;
    // The password is followed by two bytes that must equal kAuthLevel and kAuthConstant. A wrong
    // length is refused; other errors come back as F3 statuses.
    if (payload.size() != kPasswordLength + 2) return Reply::of(reply::LogonRefused);
    if (!passwordMatches(payload)) return Reply::data({kWrongPassword});
    if (payload[kPasswordLength] != kAuthLevel || payload[kPasswordLength + 1] != kAuthConstant)
        return Reply::data({kBadRequest});
    loggedOn_ = true;
    return Reply::data({kOk});
}

Reply SimulatedUnit::reset() {
    Reply ack = Reply::of(reply::Ack);
    // The restart waits until the Ack has left the line, so the host receives it before the unit
    // goes silent for bootTime.
    ack.afterSent = [this] { restart(); };
    return ack;
}

std::function<void()> SimulatedUnit::switchRateAfterReply(std::uint32_t baud) {
    // Runs from the UART queue, which halt clears, so a pending switch is dropped by a restart or
    // power-off.
    return [this, baud] { uart_.setRate(baud); };
}

Reply SimulatedUnit::setParameters(std::span<const std::uint8_t> payload) {
    // The payload is a speed code, a cipher key and the three fixed bytes; anything else is a
    // ParameterError.
    if (payload.size() != 2 + kParameterConstants.size() ||
        !std::equal(kParameterConstants.begin(), kParameterConstants.end(), payload.begin() + 2))
        return Reply::of(reply::ParameterError);
    const std::optional<std::uint32_t> rate = rateOfSpeedCode(payload[0]);
    const std::uint8_t cipher = payload[1];
    if (!rate || cipher > kQuickKey) return Reply::of(reply::ParameterError);
    // The cipher applies at once, so the Ack itself is already scrambled with it, while the rate
    // changes only after the Ack has left.
    agreedCipher_ = cipher;
    Reply ack = Reply::of(reply::Ack);
    ack.afterSent = switchRateAfterReply(*rate);
    return ack;
}

Reply SimulatedUnit::carrierSpeed(std::span<const std::uint8_t> payload) {
    // Only the second payload byte is read as the speed code; the first is not checked.
    const std::optional<std::uint32_t> rate = payload.size() == 2 ? rateOfSpeedCode(payload[1]) : std::nullopt;
    if (!rate) return Reply::data({kBadRequest});
    Reply reply = Reply::data({kOk});
    reply.afterSent = switchRateAfterReply(*rate);
    return reply;
}

void SimulatedUnit::answer(const Reply& reply, std::uint8_t cipher, std::uint8_t command) {
    if (reply.isNone()) return;
    log("->", reply.type, reply.payload.size());
    std::vector<std::uint8_t> frame = encodeFrame(reply, cipher);
    // The fault delay goes ahead of the frame as line silence. afterSent is queued even when the
    // frame is dropped, so a lost reply still switches the rate or restarts.
    uart_.idleFor(faults_.replyDelay());
    if (!faults_.dropReply(command)) sendOnLine(std::move(frame));
    if (reply.afterSent) uart_.whenSent(reply.afterSent);
}

std::vector<std::uint8_t> SimulatedUnit::encodeFrame(const Reply& reply, std::uint8_t cipher) {
    const std::size_t payloadSize = std::min(reply.payload.size(), kMaxPayloadLength);
    std::array<std::uint8_t, kMaxFrameLength> message{};
    // Advances on every frame, announcements too. Example: 1 becomes 2, and 255 wraps to 1 because
    // 255 % 255 + 1 = 1.
    seed_ = static_cast<std::uint8_t>(seed_ % 255 + 1);  // 1-255, never 0
    // Only the low five bits of the protocol version fit in the header byte.
    message[header::protocol] = options_.protocolVersion & 0x1F;
    message[header::sequence] = sequenceBits_;
    message[header::cipher] = cipher;
    message[header::seed] = seed_;
    message[header::reserved] = reply.reserved;
    message[header::type] = reply.type;
    std::copy_n(reply.payload.begin(), payloadSize, message.begin() + kFrameHeaderSize);
    // Only the payload is scrambled, with the fresh seed that the header carries.
    if (cipher != 0) {
        ScrambleBytes(cipher, seed_, std::span<std::uint8_t>(message.data() + kFrameHeaderSize, payloadSize));
        message[header::cipher] |= kScrambled;
    }
    FrameOutput out;
    buildFrame(std::span<const std::uint8_t>(message.data(), kFrameHeaderSize + payloadSize),
               usesCsum16(options_.protocolVersion), out);
    return std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count));
}

void SimulatedUnit::sendOnLine(std::vector<std::uint8_t> bytes) {
    // Corruption is applied after the checksum is built and hits announcements, startup text and
    // replies alike.
    faults_.corrupt(bytes);
    uart_.send(bytes);
}

void SimulatedUnit::log(const char* direction, std::uint8_t type, std::size_t payloadSize) {
    // Without a trace callback, nothing is formatted.
    if (!trace) return;
    trace(std::string(direction) + " type " + std::to_string(type) + ", " + std::to_string(payloadSize) +
          " payload bytes");
}

}  // namespace tarrock::sim
