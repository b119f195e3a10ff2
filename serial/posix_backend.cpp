// The serial backend on POSIX systems: a termios terminal device opened non-blocking,
// watched by the main loop for received bytes.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "serial/arbitrary_baud.h"
#include "serial/os_error.h"
#include "serial/serial_port.h"

namespace tarrock {

namespace {

constexpr int kSettingsError = 7;

// The termios constant for `bitsPerSecond`, or B0 when termios has none.
speed_t standardSpeed(std::uint32_t bitsPerSecond) {
    switch (bitsPerSecond) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B0;
    }
}

tcflag_t dataBitsFlag(TDataBits bits) {
    switch (bits) {
        case TDataBits::db5: return CS5;
        case TDataBits::db6: return CS6;
        case TDataBits::db7: return CS7;
        case TDataBits::db8: return CS8;
    }
    throw ESerialPort(kSettingsError, EINVAL);
}

// One and a half stop bits exist only with 5 data bits, where a UART sends them
// when asked for two.
tcflag_t stopBitsFlag(TStopBits stop, TDataBits data) {
    switch (stop) {
        case TStopBits::sbOne: return 0;
        case TStopBits::sbTwo: return CSTOPB;
        case TStopBits::sbOneAndHalf:
            if (data == TDataBits::db5) return CSTOPB;
            break;
    }
    throw ESerialPort(kSettingsError, EINVAL);
}

tcflag_t parityFlags(TParityBits parity) {
    switch (parity) {
        case TParityBits::prNone: return 0;
        case TParityBits::prOdd: return PARENB | PARODD;
        case TParityBits::prEven: return PARENB;
#ifdef CMSPAR
        case TParityBits::prMark: return PARENB | CMSPAR | PARODD;
        case TParityBits::prSpace: return PARENB | CMSPAR;
#else
        default: break;
#endif
    }
    throw ESerialPort(kSettingsError, EINVAL);
}

// Raw 8-bit transfer: no line editing, no signals, no CR/LF translation, no
// parity checking, reads that never wait; then the requested frame and flow control.
void setLineFlags(termios& t, const LineSettings& s) {
    const TSerialFlowControl& flow = s.FlowControl;
    if (flow.OutDSRFlow || flow.DSRSensitivity || flow.ControlDTR == TDTRControl::dtrHandshake ||
        flow.ControlRTS == TRTSControl::rtsToggle)
        throw ESerialPort(kSettingsError, EINVAL);  // termios has no DSR or toggle handshakes

    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    t.c_cflag |= CLOCAL | CREAD | dataBitsFlag(s.DataBits) | stopBitsFlag(s.StopBits, s.DataBits) |
                 parityFlags(s.Parity.Bits);
    if (flow.OutCTSFlow || flow.ControlRTS == TRTSControl::rtsHandshake) t.c_cflag |= CRTSCTS;
    if (flow.XonXoffOut) t.c_iflag |= IXON;
    if (flow.XonXoffIn) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(flow.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(flow.XoffChar);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// Raises or lowers a modem line; pseudo-terminals have none, which is no error.
void setModemLine(int fd, int line, bool on) {
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
    if (errno == ENOTTY || errno == EINVAL) return;
    throw ESerialPort(kSettingsError, errno);
}

class PosixSerialBackend final : public SerialBackend {
public:
    ~PosixSerialBackend() override {
        stopEvents();
        close();
    }

    void open(const std::string& device) override {
        close();
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw ESerialPort(1, errno);
        // TIOCEXCL keeps out later opens except by the superuser; the lock keeps out
        // every program that locks the device too, the superuser included.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
            const int error = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            throw ESerialPort(1, error);
        }
        fd_ = fd;
    }

    void close() override {
        if (fd_ < 0) return;
        ::ioctl(fd_, TIOCNXCL);  // the flag outlives us while others hold the device
        ::close(fd_);            // bytes already written are still sent; the lock goes
        fd_ = -1;
    }

    // Takes effect at once (TCSANOW), without flushing: bytes queued either way
    // survive a speed change. Buffer sizes are the driver's own on POSIX.
    void apply(const LineSettings& settings) override {
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) throw ESerialPort(kSettingsError, errno);
        setLineFlags(t, settings);
        const std::uint32_t rate = baudRateValue(settings.BaudRate, settings.CustomBaudRate);
        const speed_t speed = standardSpeed(rate);
        if (speed != B0 && (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0))
            throw ESerialPort(kSettingsError, errno);
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) throw ESerialPort(kSettingsError, errno);
        if (speed == B0 && (rate == 0 || !setArbitraryBaudRate(fd_, rate)))
            throw ESerialPort(kSettingsError, rate == 0 ? EINVAL : errno);

        const TSerialFlowControl& flow = settings.FlowControl;
        setModemLine(fd_, TIOCM_DTR, flow.ControlDTR == TDTRControl::dtrEnable);
        if (flow.ControlRTS != TRTSControl::rtsHandshake)
            setModemLine(fd_, TIOCM_RTS, flow.ControlRTS == TRTSControl::rtsEnable);
        timeouts_ = settings.Timeouts;
    }

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        using namespace std::chrono;
        const auto perByte = milliseconds(std::max(0, timeouts_.WriteTotalMultiplier));
        const auto constant = milliseconds(std::max(0, timeouts_.WriteTotalConstant));
        const bool bounded = perByte.count() != 0 || constant.count() != 0;
        const auto deadline = steady_clock::now() + perByte * static_cast<long long>(count) + constant;

        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, data + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw ESerialPort(2, errno);
            // The driver's queue is full: sleep until it takes more or the time is up.
            int timeoutMs = -1;
            if (bounded) {
                const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
                if (left <= 0) throw ESerialPort(2, ETIMEDOUT);
                timeoutMs = static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
            }
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) < 0 && errno != EINTR) throw ESerialPort(2, errno);
            if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0)
                throw ESerialPort(2, EIO);
        }
        return count;
    }

    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        throw ESerialPort(3, errno);
    }

    std::size_t inputCount() override {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) throw ESerialPort(10, errno);
        return static_cast<std::size_t>(std::max(0, waiting));
    }

    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        stopEvents();
        loop_ = &loop;
        onLineEvent_ = std::move(onLineEvent);
        watchId_ = loop.watch(fd_, [this] { lineEvent(); });
    }

    void stopEvents() override {
        if (loop_ != nullptr) loop_->cancel(watchId_);
        loop_ = nullptr;
        watchId_ = 0;
    }

private:
    void lineEvent() {
        // A device that has hung up (unplugged, or the far end of a pseudo-terminal
        // closed) stays readable for ever; stop watching it rather than waking the
        // loop again and again. Read and Write then report the failure.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            int waiting = 0;
            if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting == 0) {
                stopEvents();
                return;
            }
        }
        const std::function<void()> deliver = onLineEvent_;  // it may stop the events
        deliver();
    }

    int fd_ = -1;
    TSerialTimeouts timeouts_;
    EventLoop* loop_ = nullptr;
    EventLoop::Id watchId_ = 0;
    std::function<void()> onLineEvent_;
};

}  // namespace

std::string osErrorSuffix(int osError) {
    return " (error " + std::to_string(osError) + ": " + std::system_category().message(osError) + ")";
}

std::string defaultPortDevice(const std::string& port) {
    const int number = std::stoi(TCustomSerialPort::NormalizePortName(port).substr(3));
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<SerialBackend> makePlatformSerialBackend() { return std::make_unique<PosixSerialBackend>(); }

}  // namespace tarrock
