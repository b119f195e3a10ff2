/*
 * TCustomSerialPort keeps the normalised port name and the LineSettings and hands all device work
 * to its SerialBackend. Open opens the resolver's device, applies the settings and starts line
 * events. Setters reach the device only while connected, and store a value only after the backend
 * accepts it. Backend line events pass through dispatchLineEvent, which raises OnRxChar only with
 * a nonzero count.
 */
#include "serial/serial_port.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "serial/os_error.h"

namespace tarrock {

namespace {

// Code n uses entry n - 1, so code 1 reads "Unable to open com port" and code 7 reads
// "SetCommState function failed".
constexpr std::array<const char*, 18> kErrorTexts = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set SyncMethod while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
};

constexpr std::string_view kPortPrefix = "COM";
constexpr int kFirstPort = 1;
constexpr int kLastPort = 96;

// For code 1, no port and error 2, the text is the code's text followed directly by
// osErrorSuffix(2); a port is joined with one space.
std::string errorMessage(int code, int osError, const std::string& port) {
    std::string text = ESerialPort::codeText(code);
    if (!port.empty()) text += " " + port;
    if (osError != 0) text += osErrorSuffix(osError);
    return text;
}

bool startsWithPrefixIgnoringCase(const std::string& name) {
    if (name.size() < kPortPrefix.size()) return false;
    for (std::size_t i = 0; i < kPortPrefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != kPortPrefix[i]) return false;
    return true;
}

}  // namespace

// The table is indexed by the enum's value: br9600 is 7 and gives 9600. Entry 0 is never returned,
// since brCustom and any out-of-range value yield customBaudRate.
std::uint32_t baudRateValue(TBaudRate rate, std::uint32_t customBaudRate) {
    constexpr std::array<std::uint32_t, 16> values = {
        0,     110,   300,   600,   1200,  2400,   4800,   9600,
        14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000,
    };
    const auto index = static_cast<std::size_t>(rate);
    if (rate == TBaudRate::brCustom || index >= values.size()) return customBaudRate;
    return values[index];
}

ESerialPort::ESerialPort(int code, int osError, const std::string& port)
    : std::runtime_error(errorMessage(code, osError, port)), code_(code), osError_(osError) {}

const char* ESerialPort::codeText(int code) {
    if (code < 1 || code > static_cast<int>(kErrorTexts.size())) return "";
    return kErrorTexts[static_cast<std::size_t>(code - 1)];
}

TCustomSerialPort::TCustomSerialPort(EventLoop& loop, std::unique_ptr<SerialBackend> backend,
                                     PortResolver resolver)
    : loop_(loop), backend_(std::move(backend)), resolver_(std::move(resolver)) {}

TCustomSerialPort::~TCustomSerialPort() { Close(); }

// The device must be open before settings apply, and events start last. A throw after opening
// stops the events and closes the device. connected_ is set only once every step has succeeded, so
// a failed Open leaves the port closed.
void TCustomSerialPort::Open() {
    if (connected_) return;
    backend_->open(resolver_(port_));
    try {
        backend_->apply(settings_);
        backend_->startEvents(loop_, [this] { dispatchLineEvent(); });
    } catch (...) {
        backend_->stopEvents();
        backend_->close();
        throw;
    }
    connected_ = true;
}

void TCustomSerialPort::Close() {
    if (!connected_) return;
    // connected_ is cleared before the backend stops, so dispatchLineEvent and the data operations
    // already see a closed port, also when Close runs inside OnRxChar.
    connected_ = false;
    backend_->stopEvents();
    backend_->close();
}

void TCustomSerialPort::SetPort(const std::string& name) {
    std::string normalized = NormalizePortName(name);
    // SetPort("com3") while on COM3 does nothing. When Open throws after the Close, the new name
    // stays stored and the port stays closed.
    if (normalized == port_) return;
    port_ = std::move(normalized);
    if (!connected_) return;
    Close();
    Open();
}

std::string TCustomSerialPort::NormalizePortName(const std::string& name) {
    // "com7" skips three characters and gives COM7, and "7" also gives COM7. COM0, COM97, COM3x,
    // an empty name, or a leading blank or plus sign fail from_chars or the range test and give
    // COM1.
    const std::size_t start = startsWithPrefixIgnoringCase(name) ? kPortPrefix.size() : 0;
    const char* first = name.data() + start;
    const char* last = name.data() + name.size();
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc{} || end != last || number < kFirstPort || number > kLastPort)
        number = kFirstPort;
    return std::string(kPortPrefix) + std::to_string(number);
}

void TCustomSerialPort::SetBaudRate(TBaudRate rate) {
    // Only the baud rate setter skips an unchanged value; the other setters apply even an
    // identical one while open.
    if (rate == settings_.BaudRate) return;
    LineSettings next = settings_;
    next.BaudRate = rate;
    changeSettings(next);
}

void TCustomSerialPort::SetDataBits(TDataBits bits) {
    LineSettings next = settings_;
    next.DataBits = bits;
    changeSettings(next);
}

void TCustomSerialPort::SetStopBits(TStopBits bits) {
    LineSettings next = settings_;
    next.StopBits = bits;
    changeSettings(next);
}

void TCustomSerialPort::SetParityBits(TParityBits bits) {
    LineSettings next = settings_;
    next.Parity.Bits = bits;
    changeSettings(next);
}

void TCustomSerialPort::SetFlowControl(const TSerialFlowControl& flow) {
    LineSettings next = settings_;
    next.FlowControl = flow;
    changeSettings(next);
}

void TCustomSerialPort::changeSettings(const LineSettings& next) {
    if (connected_) backend_->apply(next);  // throws before anything is stored
    settings_ = next;
}

void TCustomSerialPort::requireConnected(int errorCode) const {
    if (!connected_) throw ESerialPort(errorCode);
}

std::size_t TCustomSerialPort::Write(const std::uint8_t* data, std::size_t count) {
    requireConnected(2);
    // A zero count returns before the backend is touched.
    if (count == 0) return 0;
    return backend_->write(data, count);
}

std::size_t TCustomSerialPort::Read(std::uint8_t* buffer, std::size_t count) {
    requireConnected(3);
    if (count == 0) return 0;
    return backend_->read(buffer, count);
}

std::size_t TCustomSerialPort::InputCount() {
    requireConnected(10);
    return backend_->inputCount();
}

void TCustomSerialPort::dispatchLineEvent() {
    if (!connected_ || !OnRxChar) return;
    std::size_t count = 0;
    try {
        count = backend_->inputCount();
    } catch (const ESerialPort&) {
        // An error must not escape from the event loop into whatever is waiting on
        // it; the next Read or Write reports the failing device to its caller.
        return;
    }
    // The backend may signal when no byte is waiting any more, so a count of 0 raises nothing.
    if (count > 0) OnRxChar(*this, count);
}

}  // namespace tarrock
