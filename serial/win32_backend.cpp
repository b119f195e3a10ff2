// The serial backend on Windows: the Win32 communications functions on a port opened
// for overlapped input and output, and an event thread that waits for received bytes.
// The thread wakes the main loop through a loopback socket (the loop waits on
// sockets) and then blocks until the main thread has delivered the event or the port
// closes; the two threads share nothing else, so no lock is needed.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <thread>

#include "serial/os_error.h"
#include "serial/serial_port.h"

namespace tarrock {

namespace {

int lastError() { return static_cast<int>(::GetLastError()); }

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

// Starts an overlapped read or write and waits for it (bounded by the port's
// time-outs); returns the number of bytes moved, or throws `errorCode`.
template <typename Start>
DWORD transfer(HANDLE port, int errorCode, Start start) {
    OverlappedIo io;
    if (io.ov.hEvent == nullptr) throw ESerialPort(errorCode, lastError());
    DWORD moved = 0;
    BOOL ok = start(&moved, &io.ov);
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(port, &io.ov, &moved, TRUE);
    if (!ok) throw ESerialPort(errorCode, lastError());
    return moved;
}

// A connected pair of loopback sockets: the event thread sends a byte on one, the
// main loop watches the other.
struct WakePair {
    SOCKET send = INVALID_SOCKET;
    SOCKET receive = INVALID_SOCKET;

    bool create() {
        const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        auto* any = reinterpret_cast<sockaddr*>(&address);
        bool ok = listener != INVALID_SOCKET && ::bind(listener, any, sizeof address) == 0 &&
                  ::listen(listener, 1) == 0 && ::getsockname(listener, any, &length) == 0;
        if (ok) {
            send = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            ok = send != INVALID_SOCKET && ::connect(send, any, sizeof address) == 0;
        }
        if (ok) {
            receive = ::accept(listener, nullptr, nullptr);
            u_long nonBlocking = 1;
            ok = receive != INVALID_SOCKET && ::ioctlsocket(receive, FIONBIO, &nonBlocking) == 0;
        }
        if (listener != INVALID_SOCKET) ::closesocket(listener);
        if (!ok) close();
        return ok;
    }

    void close() {
        if (send != INVALID_SOCKET) ::closesocket(send);
        if (receive != INVALID_SOCKET) ::closesocket(receive);
        send = receive = INVALID_SOCKET;
    }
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

class Win32SerialBackend final : public SerialBackend {
public:
    ~Win32SerialBackend() override {
        stopEvents();
        close();
    }

    void open(const std::string& device) override {
        close();
        port_ = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) throw ESerialPort(1, lastError());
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
                throw ESerialPort(9, lastError());
            buffersSet_ = true;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(port_, &dcb)) throw ESerialPort(7, lastError());
        setDcb(dcb, settings);
        if (!::SetCommState(port_, &dcb)) throw ESerialPort(7, lastError());

        const TSerialTimeouts& t = settings.Timeouts;
        COMMTIMEOUTS timeouts{timeoutValue(t.ReadInterval), timeoutValue(t.ReadTotalMultiplier),
                              timeoutValue(t.ReadTotalConstant), timeoutValue(t.WriteTotalMultiplier),
                              timeoutValue(t.WriteTotalConstant)};
        if (!::SetCommTimeouts(port_, &timeouts)) throw ESerialPort(8, lastError());
    }

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const DWORD written = transfer(port_, 2, [&](DWORD* moved, OVERLAPPED* ov) {
            return ::WriteFile(port_, data, static_cast<DWORD>(count), moved, ov);
        });
        if (written != count) throw ESerialPort(2, ERROR_TIMEOUT);
        return count;
    }

    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        return transfer(port_, 3, [&](DWORD* moved, OVERLAPPED* ov) {
            return ::ReadFile(port_, buffer, static_cast<DWORD>(count), moved, ov);
        });
    }

    std::size_t inputCount() override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port_, &errors, &status)) throw ESerialPort(10, lastError());
        return status.cbInQue;
    }

    // Failures here abort the Open that called it, so they carry its code.
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        stopEvents();
        WSADATA wsa;
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &wsa); error != 0) throw ESerialPort(1, error);
        stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        delivered_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const bool ready = stop_ != nullptr && delivered_ != nullptr && ::SetCommMask(port_, EV_RXCHAR) &&
                           wake_.create();
        const int error = ready ? 0 : lastError();
        running_ = true;  // stopEvents releases whatever was made
        if (!ready) {
            stopEvents();
            throw ESerialPort(1, error);
        }
        loop_ = &loop;
        onLineEvent_ = std::move(onLineEvent);
        watchId_ = loop.watch(static_cast<int>(wake_.receive), [this] { lineEvent(); });
        thread_ = std::thread([this] { waitForLineEvents(); });
    }

    // Ends the event thread (abandoning a delivery it waits for), then clears the
    // event mask and discards both driver queues.
    void stopEvents() override {
        if (!running_) return;
        running_ = false;
        if (loop_ != nullptr) loop_->cancel(watchId_);
        loop_ = nullptr;
        if (thread_.joinable()) {
            ::SetEvent(stop_);
            thread_.join();
        }
        ::SetCommMask(port_, 0);
        ::PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        wake_.close();
        for (HANDLE* event : {&stop_, &delivered_}) {
            if (*event != nullptr) ::CloseHandle(*event);
            *event = nullptr;
        }
        ::WSACleanup();
    }

private:
    // The event thread: touches only the port, the two events and the sending socket.
    void waitForLineEvents() {
        OverlappedIo io;
        if (io.ov.hEvent == nullptr) return;
        while (true) {
            DWORD mask = 0;
            ::ResetEvent(io.ov.hEvent);
            if (!::WaitCommEvent(port_, &mask, &io.ov)) {
                if (::GetLastError() != ERROR_IO_PENDING) return;
                if (!waitFor(io.ov.hEvent)) {
                    DWORD ignored = 0;
                    ::CancelIoEx(port_, &io.ov);
                    ::GetOverlappedResult(port_, &io.ov, &ignored, TRUE);
                    return;
                }
                DWORD ignored = 0;
                if (!::GetOverlappedResult(port_, &io.ov, &ignored, FALSE)) return;
            }
            if ((mask & EV_RXCHAR) == 0) continue;
            const char wake = 1;
            if (::send(wake_.send, &wake, 1, 0) != 1) return;
            if (!waitFor(delivered_)) return;
        }
    }

    // Waits for `event` or the stop signal; true for `event`.
    bool waitFor(HANDLE event) {
        const HANDLE events[2] = {stop_, event};
        return ::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }

    // On the main thread: runs the delivery, then lets the event thread wait again.
    void lineEvent() {
        char drain[16];
        while (::recv(wake_.receive, drain, sizeof drain, 0) > 0) {
        }
        const std::function<void()> deliver = onLineEvent_;  // it may stop the events
        deliver();
        if (running_) ::SetEvent(delivered_);
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    bool buffersSet_ = false;
    bool running_ = false;
    HANDLE stop_ = nullptr;
    HANDLE delivered_ = nullptr;
    WakePair wake_;
    std::thread thread_;
    EventLoop* loop_ = nullptr;
    EventLoop::Id watchId_ = 0;
    std::function<void()> onLineEvent_;
};

}  // namespace

std::string osErrorSuffix(int osError) { return " (win error code: " + std::to_string(osError) + ")"; }

std::string defaultPortDevice(const std::string& port) {
    return "\\\\.\\" + TCustomSerialPort::NormalizePortName(port);
}

std::unique_ptr<SerialBackend> makePlatformSerialBackend() { return std::make_unique<Win32SerialBackend>(); }

}  // namespace tarrock
