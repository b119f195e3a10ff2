// The serial backend on Windows: the Win32 communications functions on a port opened
// for overlapped input and output, and an event thread that wakes the main loop
// through a WakeSignal when bytes have arrived.
//
// The thread waits for the driver's line events (WaitCommEvent) and then blocks
// until the main thread has delivered the event. Some drivers never report line
// events, or fail the wait (USB and virtual COM drivers, wine on a pseudo-terminal):
// when the wait fails, or bytes sit in the input queue without an event, the thread
// falls back to reading the port itself, with reads that return as soon as bytes
// arrive or after a short time-out, and hands the bytes over in a locked inbox.
// Shutdown clears the event mask before cancelling the thread's pending wait, which
// some drivers need to let it complete.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/wake_signal.h"
#include "serial/os_error.h"
#include "serial/serial_port.h"

namespace tarrock {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
// How long bytes may wait in the input queue without a line event before the
// driver counts as one that does not report them.
constexpr DWORD kSilentDriverCheckMs = 200;
// The fallback's read time-out: how long a read waits for its first byte.
constexpr DWORD kFallbackReadMs = 50;
// The fallback stops reading while this much waits undelivered in the inbox.
constexpr std::size_t kInboxLimit = 64 * 1024;

int lastError() { return static_cast<int>(::GetLastError()); }

bool isComName(std::string_view name) {
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "COM12" and "com12" open as "\\.\COM12" (the only form that reaches ports above
// COM9); device paths are opened as they are.
std::string devicePath(const std::string& device) {
    if (!isComName(device)) return device;
    std::string upper = device;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string(kDevicePrefix) + upper;
}

// The port's name in messages: "COM12" for "\\.\COM12".
std::string portName(const std::string& device) {
    const std::string path = devicePath(device);
    return path.starts_with(kDevicePrefix) ? path.substr(kDevicePrefix.size()) : path;
}

// A manual-reset event for one overlapped operation, closed with it.
struct OverlappedIo {
    OverlappedIo() { ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~OverlappedIo() {
        if (ov.hEvent != nullptr) ::CloseHandle(ov.hEvent);
    }
    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;
    OVERLAPPED ov{};
};

DWORD dtrControl(TDTRControl control) {
    switch (control) {
        case TDTRControl::dtrEnable: return DTR_CONTROL_ENABLE;
        case TDTRControl::dtrHandshake: return DTR_CONTROL_HANDSHAKE;
        default: return DTR_CONTROL_DISABLE;
    }
}

DWORD rtsControl(TRTSControl control) {
    switch (control) {
        case TRTSControl::rtsEnable: return RTS_CONTROL_ENABLE;
        case TRTSControl::rtsHandshake: return RTS_CONTROL_HANDSHAKE;
        case TRTSControl::rtsToggle: return RTS_CONTROL_TOGGLE;
        default: return RTS_CONTROL_DISABLE;
    }
}

// Binary mode, no parity checking, no error-character replacement, no null
// stripping; XON and XOFF limits a quarter of the input buffer each.
void setDcb(DCB& dcb, const LineSettings& s) {
    const TSerialFlowControl& flow = s.FlowControl;
    dcb.BaudRate = baudRateValue(s.BaudRate, s.CustomBaudRate);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = flow.OutCTSFlow;
    dcb.fOutxDsrFlow = flow.OutDSRFlow;
    dcb.fDtrControl = dtrControl(flow.ControlDTR);
    dcb.fDsrSensitivity = flow.DSRSensitivity;
    dcb.fTXContinueOnXoff = flow.TxContinueOnXoff;
    dcb.fOutX = flow.XonXoffOut;
    dcb.fInX = flow.XonXoffIn;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = rtsControl(flow.ControlRTS);
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = static_cast<WORD>(s.Buffer.InputSize / 4);
    dcb.XoffLim = static_cast<WORD>(s.Buffer.InputSize / 4);
    dcb.ByteSize = static_cast<BYTE>(s.DataBits);
    dcb.Parity = static_cast<BYTE>(s.Parity.Bits);  // NOPARITY..SPACEPARITY, same order
    dcb.StopBits = static_cast<BYTE>(s.StopBits);   // ONESTOPBIT..TWOSTOPBITS, same order
    dcb.XonChar = flow.XonChar;
    dcb.XoffChar = flow.XoffChar;
}

DWORD timeoutValue(int ms) { return ms < 0 ? MAXDWORD : static_cast<DWORD>(ms); }

// The port's time-outs; when the event thread reads, a read ends when it has all
// the bytes it asked for or after kFallbackReadMs.
COMMTIMEOUTS commTimeouts(const TSerialTimeouts& t, bool threadReads) {
    if (threadReads)
        return {0, 0, kFallbackReadMs, timeoutValue(t.WriteTotalMultiplier), timeoutValue(t.WriteTotalConstant)};
    return {timeoutValue(t.ReadInterval), timeoutValue(t.ReadTotalMultiplier), timeoutValue(t.ReadTotalConstant),
            timeoutValue(t.WriteTotalMultiplier), timeoutValue(t.WriteTotalConstant)};
}

class Win32SerialBackend final : public SerialBackend {
public:
    ~Win32SerialBackend() override {
        stopEvents();
        close();
    }

    void open(const std::string& device) override {
        close();
        name_ = portName(device);
        port_ = ::CreateFileA(devicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) throw failure(1);
        buffersSet_ = false;
    }

    void close() override {
        if (port_ == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
    }

    // The driver's queues are sized once per open: resizing could drop queued bytes
    // when the speed changes in the middle of a run.
    void apply(const LineSettings& settings) override {
        if (!buffersSet_) {
            if (!::SetupComm(port_, static_cast<DWORD>(settings.Buffer.InputSize),
                             static_cast<DWORD>(settings.Buffer.OutputSize)))
                throw failure(9);
            buffersSet_ = true;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(port_, &dcb)) throw failure(7);
        setDcb(dcb, settings);
        if (!::SetCommState(port_, &dcb)) throw failure(7);

        const std::lock_guard<std::mutex> guard(lock_);
        COMMTIMEOUTS timeouts = commTimeouts(settings.Timeouts, threadReads_);
        if (!::SetCommTimeouts(port_, &timeouts)) throw failure(8);
        timeouts_ = settings.Timeouts;
    }

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const DWORD written = transfer(2, [&](DWORD* moved, OVERLAPPED* ov) {
            return ::WriteFile(port_, data, static_cast<DWORD>(count), moved, ov);
        });
        if (written != count) throw ESerialPort(2, ERROR_TIMEOUT, name_);
        return count;
    }

    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (threadReads_) return takeFromInbox(buffer, count, 3);
        }
        return transfer(3, [&](DWORD* moved, OVERLAPPED* ov) {
            return ::ReadFile(port_, buffer, static_cast<DWORD>(count), moved, ov);
        });
    }

    std::size_t inputCount() override {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (threadReads_) {
                if (readError_ != 0) throw ESerialPort(10, readError_, name_);
                return inbox_.size();
            }
        }
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port_, &errors, &status)) throw failure(10);
        return status.cbInQue;
    }

    // Failures here abort the Open that called it, so they carry its code.
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        stopEvents();
        wake_ = std::make_unique<WakeSignal>();
        stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        delivered_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const bool ready = stop_ != nullptr && delivered_ != nullptr && wake_->valid();
        const int error = ready ? 0 : lastError();
        running_ = true;  // stopEvents releases whatever was made
        if (!ready) {
            stopEvents();
            throw ESerialPort(1, error, name_);
        }
        loop_ = &loop;
        onLineEvent_ = std::move(onLineEvent);
        watchId_ = loop.watch(wake_->fd(), [this] { lineEvent(); });
        thread_ = std::thread([this] { eventThread(); });
    }

    // Ends the event thread (abandoning a delivery it waits for), then discards both
    // driver queues. The event mask is cleared first: that completes the thread's
    // pending wait on drivers that would not let it be cancelled otherwise.
    void stopEvents() override {
        if (!running_) return;
        running_ = false;
        if (loop_ != nullptr) loop_->cancel(watchId_);
        loop_ = nullptr;
        if (thread_.joinable()) {
            ::SetEvent(stop_);
            ::SetCommMask(port_, 0);
            thread_.join();
        }
        ::SetCommMask(port_, 0);
        ::PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        for (HANDLE* event : {&stop_, &delivered_}) {
            if (*event != nullptr) ::CloseHandle(*event);
            *event = nullptr;
        }
        wake_.reset();
        const std::lock_guard<std::mutex> guard(lock_);
        if (threadReads_) {
            threadReads_ = false;
            COMMTIMEOUTS timeouts = commTimeouts(timeouts_, false);
            ::SetCommTimeouts(port_, &timeouts);
        }
        inbox_.clear();
        readError_ = 0;
    }

private:
    ESerialPort failure(int code) const { return ESerialPort(code, lastError(), name_); }

    // Starts an overlapped read or write and waits for it (bounded by the port's
    // time-outs); returns the number of bytes moved, or throws `errorCode`.
    template <typename Start>
    DWORD transfer(int errorCode, Start start) {
        OverlappedIo io;
        if (io.ov.hEvent == nullptr) throw failure(errorCode);
        DWORD moved = 0;
        BOOL ok = start(&moved, &io.ov);
        if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(port_, &io.ov, &moved, TRUE);
        if (!ok) throw failure(errorCode);
        return moved;
    }

    // Under the lock: the fallback's bytes for read().
    std::size_t takeFromInbox(std::uint8_t* buffer, std::size_t count, int errorCode) {
        if (inbox_.empty() && readError_ != 0) throw ESerialPort(errorCode, readError_, name_);
        const std::size_t n = std::min(count, inbox_.size());
        std::copy_n(inbox_.begin(), n, buffer);
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    // The event thread: line events while the driver reports them, else reads.
    void eventThread() {
        if (!waitForLineEvents()) readWithTimeouts();
    }

    enum class Woken { stop, completed, timedOut };

    Woken waitFor(HANDLE event, DWORD limitMs = INFINITE) {
        const HANDLE events[2] = {stop_, event};
        switch (::WaitForMultipleObjects(2, events, FALSE, limitMs)) {
            case WAIT_OBJECT_0 + 1: return Woken::completed;
            case WAIT_TIMEOUT: return Woken::timedOut;
            default: return Woken::stop;
        }
    }

    // Cancels the thread's pending operation and waits until the driver has let go
    // of it (the event mask is clear by now, so a pending line-event wait ends).
    void cancel(OverlappedIo& io) {
        DWORD ignored = 0;
        ::CancelIoEx(port_, &io.ov);
        ::GetOverlappedResult(port_, &io.ov, &ignored, TRUE);
    }

    // True when stopped; false when the driver does not report line events.
    bool waitForLineEvents() {
        if (!::SetCommMask(port_, EV_RXCHAR)) return false;
        OverlappedIo io;
        if (io.ov.hEvent == nullptr) return false;
        while (true) {
            DWORD mask = 0;
            ::ResetEvent(io.ov.hEvent);
            if (!::WaitCommEvent(port_, &mask, &io.ov)) {
                if (::GetLastError() != ERROR_IO_PENDING) return false;
                int silentChecks = 0;
                Woken woken;
                while ((woken = waitFor(io.ov.hEvent, kSilentDriverCheckMs)) == Woken::timedOut) {
                    silentChecks = waitingBytes() > 0 ? silentChecks + 1 : 0;
                    if (silentChecks == 2) break;
                }
                if (woken != Woken::completed) {
                    ::SetCommMask(port_, 0);
                    cancel(io);
                    return woken == Woken::stop;
                }
                DWORD ignored = 0;
                if (!::GetOverlappedResult(port_, &io.ov, &ignored, FALSE)) return false;
            }
            if ((mask & EV_RXCHAR) == 0) continue;
            wake_->notify();
            if (waitFor(delivered_) == Woken::stop) return true;
        }
    }

    std::size_t waitingBytes() {
        DWORD errors = 0;
        COMSTAT status{};
        return ::ClearCommError(port_, &errors, &status) ? status.cbInQue : 0;
    }

    // The fallback: the thread reads and hands the bytes over. It asks for the bytes
    // waiting in the input queue, which come at once, or else for one byte, which
    // comes as soon as it arrives or not before the time-out. A driver that ends
    // reads at once instead of waiting is given the time-out as a pause, so the
    // thread never spins.
    void readWithTimeouts() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            threadReads_ = true;
            COMMTIMEOUTS timeouts = commTimeouts(timeouts_, true);
            ::SetCommTimeouts(port_, &timeouts);
        }
        OverlappedIo io;
        std::uint8_t buffer[1024];
        while (io.ov.hEvent != nullptr) {
            ::ResetEvent(io.ov.hEvent);
            const auto started = std::chrono::steady_clock::now();
            DWORD got = 0;
            const auto wanted = static_cast<DWORD>(std::clamp<std::size_t>(waitingBytes(), 1, sizeof buffer));
            BOOL ok = ::ReadFile(port_, buffer, wanted, &got, &io.ov);
            if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
                if (waitFor(io.ov.hEvent) == Woken::stop) return cancel(io);
                ok = ::GetOverlappedResult(port_, &io.ov, &got, FALSE);
            }
            // Some drivers end a read that timed out with an error instead of 0 bytes.
            if (!ok && (::GetLastError() == ERROR_TIMEOUT || ::GetLastError() == ERROR_SEM_TIMEOUT)) ok = TRUE;
            if (!ok) return handOverError(lastError());
            if (got > 0) {
                if (!handOver(buffer, got)) return;
            } else if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kFallbackReadMs / 2)) {
                if (::WaitForSingleObject(stop_, kFallbackReadMs) != WAIT_TIMEOUT) return;
            }
        }
    }

    // Adds bytes to the inbox and wakes the loop when it was empty; waits for a
    // delivery while the inbox is full. False when stopped.
    bool handOver(const std::uint8_t* bytes, DWORD count) {
        bool wasEmpty = false;
        bool full = false;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            wasEmpty = inbox_.empty();
            inbox_.insert(inbox_.end(), bytes, bytes + count);
            full = inbox_.size() >= kInboxLimit;
        }
        if (wasEmpty) wake_->notify();
        return !full || waitFor(delivered_) != Woken::stop;
    }

    // A failed read ends the reading; the next read() or inputCount() reports it.
    void handOverError(int error) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            readError_ = error;
        }
        wake_->notify();
        ::WaitForSingleObject(stop_, INFINITE);
    }

    // On the main thread: runs the delivery, then lets the event thread go on. Bytes
    // the handler left in the inbox wake the loop again.
    void lineEvent() {
        wake_->drain();
        const std::function<void()> deliver = onLineEvent_;  // it may stop the events
        deliver();
        if (!running_) return;
        ::SetEvent(delivered_);
        const std::lock_guard<std::mutex> guard(lock_);
        if (threadReads_ && !inbox_.empty()) wake_->notify();
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::string name_;
    bool buffersSet_ = false;
    bool running_ = false;
    HANDLE stop_ = nullptr;
    HANDLE delivered_ = nullptr;
    std::unique_ptr<WakeSignal> wake_;
    std::thread thread_;
    EventLoop* loop_ = nullptr;
    EventLoop::Id watchId_ = 0;
    std::function<void()> onLineEvent_;

    // Shared with the event thread once it reads the port itself.
    std::mutex lock_;
    bool threadReads_ = false;
    TSerialTimeouts timeouts_;
    std::vector<std::uint8_t> inbox_;
    int readError_ = 0;
};

// The system's text for an error number, without its line end.
std::string systemErrorText(int error) {
    char text[512];
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    return message;
}

}  // namespace

std::string osErrorSuffix(int osError) {
    const std::string text = systemErrorText(osError);
    return " (win error code: " + std::to_string(osError) + (text.empty() ? "" : ": " + text) + ")";
}

std::string defaultPortDevice(const std::string& port) {
    return std::string(kDevicePrefix) + TCustomSerialPort::NormalizePortName(port);
}

std::unique_ptr<SerialBackend> makePlatformSerialBackend() { return std::make_unique<Win32SerialBackend>(); }

}  // namespace tarrock
