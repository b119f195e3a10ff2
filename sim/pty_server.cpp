/*
 * Serves a simulated unit behind a pseudo-terminal. The constructor opens and prepares the master,
 * links the slave path and hooks both pacing directions to the precise wakeup. A presence timer
 * polls the master for hang-up: when the hang-up clears, a host has opened the slave, so
 * hostArrived watches the master for reads, connects the unit's output to sendToHost and powers
 * the unit on after a delay; hostLeft undoes each of these. Host bytes travel through hostLine_ at
 * the rate read from termios at that moment. Unit bytes are garbled by receiveAtRate when that
 * rate differs from theirs.
 */
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarrock::sim {

namespace {

// How often the master is polled for a host opening or closing the slave, so an arrival is noticed
// up to this late, before powerOnDelay even starts.
constexpr auto kPresenceInterval = std::chrono::milliseconds(50);
// At most this many bytes are taken from the master per readFromHost call.
constexpr std::size_t kReadChunk = 4096;

// Appends the text of the current errno, so a caller must leave errno as the failing call set it;
// prepareSlave restores it after its close.
[[noreturn]] void fail(const std::string& step) {
    throw std::runtime_error(step + ": " + std::strerror(errno));
}

// Maps termios speed codes to bit rates for hostBaudRate; a code not listed reads as 0.
struct SpeedCode {
    speed_t code;
    std::uint32_t baud;
};
constexpr std::array<SpeedCode, 13> kSpeeds = {{
    {B300, 300}, {B600, 600}, {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
    {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    {B460800, 460800}, {B921600, 921600},
}};

// Raw 8N1 at 9600 Bd until the host sets its own. Opening and closing the slave
// also puts the master into the hang-up state that tells us when a host opens it.
void prepareSlave(const std::string& path) {
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) fail("open " + path);
    termios settings{};
    // cfmakeraw turns off echo, line editing and signal characters; CLOCAL and CREAD let the line
    // receive without modem control lines.
    bool ok = ::tcgetattr(slave, &settings) == 0;
    if (ok) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        ok = ::cfsetspeed(&settings, B9600) == 0 && ::tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    // close may overwrite errno, so the error of a failed termios call is saved and put back for
    // fail().
    const int error = errno;
    ::close(slave);
    errno = error;
    if (!ok) fail("set up " + path);
}

}  // namespace

// hostLine_ and wakeup_ are built before the body runs, so a wakeup_ that cannot make its timer
// throws before any pseudo-terminal is opened.
PtyServer::PtyServer(EventLoop& loop, SimulatedUnit& unit, PtyOptions options)
    : loop_(loop),
      unit_(unit),
      options_(std::move(options)),
      hostLine_(loop, kBaud9600, options_.linePacing),
      wakeup_(loop) {
    try {
        // O_NONBLOCK lets readFromHost and sendToHost return at once when nothing is waiting or
        // the host cannot take more.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0) fail("posix_openpt");
        // Both grantpt and unlockpt must succeed before the slave can be opened by path.
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt");
        std::array<char, 256> name{};
        // A slave name that does not fit the 256-byte buffer makes ptsname_r fail.
        if (::ptsname_r(master_, name.data(), name.size()) != 0) fail("ptsname");
        slavePath_ = name.data();
        prepareSlave(slavePath_);
        if (!options_.linkPath.empty()) {
            std::error_code ignored;
            // Only an existing symlink is replaced; any other file at linkPath stays and makes
            // create_symlink report its error.
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(options_.linkPath)))
                std::filesystem::remove(options_.linkPath, ignored);
            std::error_code error;
            std::filesystem::create_symlink(slavePath_, options_.linkPath, error);
            if (error) throw std::runtime_error("link " + options_.linkPath.string() + ": " + error.message());
            // Marks the link as made here, so only then does the destructor remove it.
            linkMade_ = true;
        }
    } catch (...) {
        // A constructor that throws runs no destructor, so the master is closed here before
        // rethrowing.
        if (master_ >= 0) ::close(master_);
        throw;
    }
    hostLine_.setSink([this](std::span<const std::uint8_t> bytes, std::uint32_t baud) { unit_.receive(bytes, baud); });
    // Both directions report each timer's due time, so the loop's wait ends on time instead of on
    // a whole millisecond.
    hostLine_.setWakeHint([this](TimePoint when) { wakeup_.wakeAt(when); });
    unit_.setWakeHint([this](TimePoint when) { wakeup_.wakeAt(when); });
    presenceTimer_ = loop_.every(kPresenceInterval, [this] { checkForHost(); });
}

// hostLeft runs while the master is still open, disconnecting the unit from sendToHost and
// powering it off.
PtyServer::~PtyServer() {
    if (hostPresent_) hostLeft();
    // The unit outlives the server, so its hint must stop pointing at wakeup_.
    unit_.setWakeHint(nullptr);
    loop_.cancel(presenceTimer_);
    if (linkMade_) {
        std::error_code ignored;
        std::filesystem::remove(options_.linkPath, ignored);
    }
    ::close(master_);
}

// A zero-timeout poll still reports POLLHUP, which the master shows while no one has the slave
// open; a failing poll leaves the host state as it was.
void PtyServer::checkForHost() {
    pollfd state{master_, 0, 0};
    if (::poll(&state, 1, 0) < 0) return;
    const bool present = (state.revents & POLLHUP) == 0;
    if (present && !hostPresent_) hostArrived();
    if (!present && hostPresent_) hostLeft();
}

void PtyServer::hostArrived() {
    hostPresent_ = true;
    readWatch_ = loop_.watch(master_, [this] { readFromHost(); });
    unit_.connect([this](std::span<const std::uint8_t> bytes, std::uint32_t baud) { sendToHost(bytes, baud); });
    // The timer id is zeroed when it fires, so a later hostLeft does not cancel a spent timer.
    powerOnTimer_ = loop_.after(options_.powerOnDelay, [this] {
        powerOnTimer_ = 0;
        unit_.powerOn();
    });
}

// Returns every piece of host state to what hostArrived expects. Host bytes still on their way to
// the unit are dropped.
void PtyServer::hostLeft() {
    hostPresent_ = false;
    loop_.cancel(readWatch_);
    loop_.cancel(powerOnTimer_);
    readWatch_ = powerOnTimer_ = 0;
    hostLine_.clear();
    unit_.connect(nullptr);
    unit_.powerOff();
}

// The rate is read again for each chunk, so a rate the host sets applies to the bytes not yet
// paced out.
void PtyServer::readFromHost() {
    std::array<std::uint8_t, kReadChunk> buffer;
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n > 0) {
        hostLine_.setRate(hostBaudRate());
        hostLine_.send(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        return;
    }
    // EAGAIN and EINTR mean no data for now; a read of 0 or any other error counts as the host
    // having gone.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    hostLeft();  // EIO: the host has closed the slave
}

// Copied because receiveAtRate changes bytes in place. Example: the unit sends at 115200 while the
// host is at 9600, so each byte is written inverted.
void PtyServer::sendToHost(std::span<const std::uint8_t> bytes, std::uint32_t baud) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    receiveAtRate(out, baud, hostBaudRate());
    // Non-blocking: what the host's full input buffer cannot take is lost, as on a line.
    const ssize_t written = ::write(master_, out.data(), out.size());
    (void)written;
}

// Reading the master gives the slave's settings. A failing tcgetattr or an unlisted speed gives 0,
// which turns off pacing in lineTime and garbles every byte the unit sends.
std::uint32_t PtyServer::hostBaudRate() const {
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) return 0;
    const speed_t code = ::cfgetospeed(&settings);
    for (const SpeedCode& speed : kSpeeds)
        if (speed.code == code) return speed.baud;
    return 0;
}

}  // namespace tarrock::sim
