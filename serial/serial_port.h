#pragma once
// The serial port component: a port opened by name ("COM1".."COM96"), line settings,
// writing a whole frame in one call, reading what has arrived, and the received-data
// event OnRxChar, delivered on the thread that runs the EventLoop and never with a
// count of 0. The operating system's device access lives in a SerialBackend, one
// file per platform (POSIX termios here, Win32 on Windows); the simulator offers an
// in-process backend for tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/event_loop.h"

namespace tarrock {

enum class TBaudRate : std::uint8_t {
    brCustom = 0, br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br115200, br128000, br256000,
};

// Bits per second of a TBaudRate (the custom rate for brCustom).
std::uint32_t baudRateValue(TBaudRate rate, std::uint32_t customBaudRate);

enum class TDataBits : std::uint8_t { db5 = 5, db6 = 6, db7 = 7, db8 = 8 };
enum class TStopBits : std::uint8_t { sbOne, sbOneAndHalf, sbTwo };
enum class TParityBits : std::uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum class TDTRControl : std::uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSControl : std::uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct TSerialParity {
    TParityBits Bits = TParityBits::prNone;
    bool Check = false;
    bool Replace = false;
    char ReplaceChar = 0;
};

struct TSerialFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRControl ControlDTR = TDTRControl::dtrDisable;
    TRTSControl ControlRTS = TRTSControl::rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    bool DSRSensitivity = false;
    bool TxContinueOnXoff = false;
    char XonChar = 0x11;
    char XoffChar = 0x13;
};

struct TSerialBuffer {
    std::size_t InputSize = 1024;
    std::size_t OutputSize = 1024;
};

// Milliseconds; ReadInterval -1 means "return at once with what has arrived".
struct TSerialTimeouts {
    int ReadInterval = -1;
    int ReadTotalMultiplier = 0;
    int ReadTotalConstant = 0;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;
};

// Everything a backend applies to the open device.
struct LineSettings {
    TBaudRate BaudRate = TBaudRate::br9600;
    std::uint32_t CustomBaudRate = 9600;
    TDataBits DataBits = TDataBits::db8;
    TStopBits StopBits = TStopBits::sbOne;
    TSerialParity Parity;
    TSerialFlowControl FlowControl;
    TSerialBuffer Buffer;
    TSerialTimeouts Timeouts;
};

// The component's error: a code 1-18 with its fixed text, plus the operating
// system's error number when one is known (0: none) and the port when the backend
// names it. what() is the code's text, the port, and when osError is not 0 the
// system's description of it:
// "Unable to open com port (error 2: No such file or directory)" on POSIX,
// "Unable to open com port COM3 (win error code: 2: The system cannot find the file
// specified.)" on Windows.
class ESerialPort : public std::runtime_error {
public:
    explicit ESerialPort(int code, int osError = 0, const std::string& port = {});
    int code() const { return code_; }
    int osError() const { return osError_; }
    static const char* codeText(int code);  // "" for a code outside 1-18

private:
    int code_;
    int osError_;
};

// The operating system's side of one port. Every call comes from the loop's thread.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Opens `device` for exclusive read and write; throws ESerialPort(1, errno).
    virtual void open(const std::string& device) = 0;
    virtual void close() = 0;
    // Applies buffer sizes, line settings and time-outs; throws ESerialPort (7, 8 or 9).
    virtual void apply(const LineSettings& settings) = 0;
    // Writes all `count` bytes in one call, bounded by the write time-outs
    // (WriteTotalMultiplier ms per byte + WriteTotalConstant; both 0: no limit);
    // returns `count`. A failure or a time-out throws ESerialPort(2).
    virtual std::size_t write(const std::uint8_t* data, std::size_t count) = 0;
    // Reads up to `count` bytes that have already arrived, without waiting (0 when
    // none has); throws ESerialPort(3).
    virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;
    // Bytes waiting in the input queue; throws ESerialPort(10).
    virtual std::size_t inputCount() = 0;
    // Starts calling `onLineEvent` on the loop's thread whenever bytes may have
    // arrived (possibly when none are waiting any more); stopEvents() ends it (and
    // must be safe to call when not started, and from inside `onLineEvent`).
    virtual void startEvents(EventLoop& loop, std::function<void()> onLineEvent) = 0;
    virtual void stopEvents() = 0;
};

// Maps a normalised port name ("COM3") to the device the backend opens.
using PortResolver = std::function<std::string(const std::string& port)>;

// "COMn" -> "/dev/ttyS<n-1>" (POSIX) or "\\.\COMn" (Windows); other names are
// normalised first (TCustomSerialPort::NormalizePortName).
std::string defaultPortDevice(const std::string& port);

class TCustomSerialPort {
public:
    TCustomSerialPort(EventLoop& loop, std::unique_ptr<SerialBackend> backend,
                      PortResolver resolver = defaultPortDevice);
    virtual ~TCustomSerialPort();  // closes the port
    TCustomSerialPort(const TCustomSerialPort&) = delete;
    TCustomSerialPort& operator=(const TCustomSerialPort&) = delete;

    // Opens the device that the resolver names for Port(), then applies Settings().
    // Does nothing when already open. Throws ESerialPort (1 when the device cannot
    // be opened, 7-9 when it refuses the settings); on failure the port stays closed.
    void Open();
    void Close();  // does nothing when closed
    bool Connected() const { return connected_; }

    const std::string& Port() const { return port_; }
    // Stores NormalizePortName(name); a changed name while open closes and reopens.
    void SetPort(const std::string& name);
    // "com3", "COM3", "3" -> "COM3"; anything that is not a number 1-96 -> "COM1".
    static std::string NormalizePortName(const std::string& name);

    // The setters store the value and, while open, apply the settings at once (no
    // purge, no reopen). When the device refuses them they throw ESerialPort, keep
    // the previous values and leave the port open.
    TBaudRate BaudRate() const { return settings_.BaudRate; }
    void SetBaudRate(TBaudRate rate);  // does nothing when `rate` is the current one
    void SetDataBits(TDataBits bits);
    void SetStopBits(TStopBits bits);
    void SetParityBits(TParityBits bits);
    void SetFlowControl(const TSerialFlowControl& flow);
    const LineSettings& Settings() const { return settings_; }

    // The data operations throw ESerialPort (Write 2, Read 3, InputCount 10), also
    // when the port is closed. Write sends all `count` bytes or throws; Read returns
    // at once with what has arrived (at most `count`, possibly 0).
    std::size_t Write(const std::uint8_t* data, std::size_t count);
    std::size_t Read(std::uint8_t* buffer, std::size_t count);
    std::size_t InputCount();

    // Raised on the loop's thread with the number of bytes waiting (> 0). The
    // handler is expected to Read them; bytes left unread raise it again on a later
    // dispatch. The handler may Close the port.
    std::function<void(TCustomSerialPort& sender, std::size_t count)> OnRxChar;

private:
    void changeSettings(const LineSettings& next);
    void requireConnected(int errorCode) const;
    void dispatchLineEvent();

    EventLoop& loop_;
    std::unique_ptr<SerialBackend> backend_;
    PortResolver resolver_;
    std::string port_ = "COM1";
    LineSettings settings_;
    bool connected_ = false;
};

// The component as the main window holds it (ComPort1).
class TSerialPort : public TCustomSerialPort {
public:
    using TCustomSerialPort::TCustomSerialPort;
};

// The backend of this platform (termios on POSIX, Win32 on Windows).
std::unique_ptr<SerialBackend> makePlatformSerialBackend();

}  // namespace tarrock
