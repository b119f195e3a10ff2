// Writes 512 sectors of 256 bytes through writeBlock to tarrock-sim over a
// pseudo-terminal at 115200 Bd, with the simulator pacing both directions at the
// line rate, and prints the payload rate against the line's 11,520 bytes/s and
// against the stop-and-wait limit of the frames actually exchanged, plus the host's
// CPU seconds per wall second.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/protocol.h"
#include "serial/serial_port.h"

using namespace tarrock;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// With the 256-byte sectors named above, 512 sectors make 131072 payload bytes, starting 16
// sectors into the image.
constexpr std::uint32_t kSectors = 512;
constexpr std::uint32_t kFirstSector = 16;
// At 10 bits a byte, 115200 bits/s carries 11520 bytes/s.
constexpr double kLineBytesPerSecond = 115200.0 / 10;  // start, 8 data bits, stop

// The platform backend, counting the bytes that cross the line each way and the
// host's turnaround: from the last bytes read to the next frame written.
class CountingBackend final : public SerialBackend {
public:
    // Totals read by run() after writeBlock, covering only what crossed since the last
    // resetCounts().
    std::size_t sent = 0, received = 0;
    std::chrono::steady_clock::duration turnaround{};

    // Clearing lastRead_ keeps the gap between the last setup reply and the first timed write out
    // of the turnaround.
    void resetCounts() {
        sent = received = 0;
        turnaround = {};
        lastRead_ = {};
    }

    void open(const std::string& device) override { inner_->open(device); }
    void close() override { inner_->close(); }
    void apply(const LineSettings& settings) override { inner_->apply(settings); }
    // The time since the latest non-empty read is added once, then lastRead_ is cleared, so a
    // second write with no read in between adds nothing. For example, a reply chunk read at 10.0
    // ms and the next frame written at 10.2 ms add 0.2 ms.
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const auto now = std::chrono::steady_clock::now();
        if (lastRead_ != std::chrono::steady_clock::time_point{}) turnaround += now - lastRead_;
        lastRead_ = {};
        const std::size_t n = inner_->write(data, count);
        sent += n;
        return n;
    }
    // lastRead_ moves forward on every non-empty read, so the turnaround runs from the last chunk
    // of a reply, not its first.
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = inner_->read(buffer, count);
        if (n > 0) lastRead_ = std::chrono::steady_clock::now();
        received += n;
        return n;
    }
    std::size_t inputCount() override { return inner_->inputCount(); }
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        inner_->startEvents(loop, std::move(onLineEvent));
    }
    void stopEvents() override { inner_->stopEvents(); }

private:
    // Every override forwards to this platform backend and only adds counting around write and
    // read.
    std::unique_ptr<SerialBackend> inner_ = makePlatformSerialBackend();
    std::chrono::steady_clock::time_point lastRead_{};
};

// tarrock-sim as a child process; its first output line is the slave's path.
class Simulator {
public:
    // The child's stdout is the pipe's write end. The parent closes its own copy of that end, so
    // the byte-by-byte read ends at the first newline or at end of file if the child exits.
    explicit Simulator(const std::string& program) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed != 0) throw std::runtime_error("cannot start " + program);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') slave_ += c;
        ::close(out[0]);
        // A child that exits before printing a line also ends up here.
        if (slave_.empty()) throw std::runtime_error(program + " printed no slave path");
    }
    // SIGTERM and then waitpid, so the simulator is reaped before run() returns.
    ~Simulator() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& slave() const { return slave_; }

private:
    pid_t pid_ = 0;
    std::string slave_;
};

// This process's user plus system CPU time in seconds, from whole seconds plus microseconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Message texts go to stderr, and every yes/no question is answered no.
struct NoBoxes : MessageBoxes {
    void messageBox(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// Transcript lines go to stderr, and echoed text is dropped.
struct StderrMemo : TranscriptView {
    void addTranscriptLine(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void appendTranscriptText(std::string_view) override {}
};

// Waits for the loader's announcement and takes the link modes from it.
bool awaitAnnouncement(EventLoop& loop, Link& link) {
    // Events are dispatched until a frame is flagged ready or five seconds pass.
    const TimePoint deadline = loop.now() + 5s;
    while (loop.now() < deadline) {
        loop.waitAndDispatch(deadline);
        auto& rx = link.receiver;
        if (!rx.RxFrameReady) continue;
        rx.RxFrameReady = false;
        // The flag is cleared first so the next frame is noticed. Short frames and frames of any
        // other type are skipped.
        if (rx.RxLength < kFrameHeaderSize || rx.RxFrame[header::type] != reply::ResetStatus) continue;
        // The version is the low five bits of the protocol byte, and each mode follows from a
        // threshold. Version 3, for example, enables quick encryption and the 16-bit checksum but
        // not type 4 mode.
        link.ProtocolVersion = rx.RxFrame[header::protocol] & 0x1F;
        link.QuickEncryption = link.ProtocolVersion >= 2;
        link.Csum16 = link.ProtocolVersion >= 3;
        link.Type4Mode = link.ProtocolVersion >= 4;
        return true;
    }
    return false;
}

// The order matters: simulator, port on its slave path, announcement, logon, parameters and info
// request, then the timed writeBlock.
int run(const std::string& simProgram) {
    Simulator sim(simProgram);
    SystemClock clock;
    EventLoop loop(clock);
    const std::uint8_t debugLevel = 0;
    Transcript transcript(clock, debugLevel);
    StderrMemo memo;
    transcript.setView(&memo);
    SessionOptions options;
    auto owned = std::make_unique<CountingBackend>();
    CountingBackend& line = *owned;
    // The resolver ignores the requested name and always opens the simulator's slave.
    TSerialPort port(loop, std::move(owned), [&](const std::string&) { return sim.slave(); });
    port.Open();
    bool RunFlag = true;
    Link link(loop, port, transcript, options, RunFlag);
    NoBoxes boxes;
    ProgressBars progress;
    TargetCommands commands(link, boxes, progress);

    TargetInfoBlocks info;
    // Short-circuit evaluation: each step runs only if the previous one succeeded.
    if (!awaitAnnouncement(loop, link) || !commands.Logon() || !commands.SetParameters() ||
        !commands.InfoRequestType2(info)) {
        std::fprintf(stderr, "bench_link_write: no session with %s\n", simProgram.c_str());
        return 1;
    }
    const auto& block = info.flashBios;
    // Fields taken from the flashBios block: byte 13, bytes 10 and 11 as a little-endian 16-bit
    // value (0x00, 0x02 gives 512), and byte 14.
    const FlashTarget target{block[13], static_cast<std::uint32_t>(block[10] | block[11] << 8), block[14]};

    // 524288 bytes, of which writeBlock uses only the requested sector range.
    std::vector<std::uint8_t> code(0x80000);
    std::mt19937 random(1);
    // random() % 255 yields 0 to 254, so no byte is 0xFF. Seed 1 gives the same image on every
    // run.
    for (auto& b : code) b = static_cast<std::uint8_t>(random() % 255);  // never 0xFF: no trimming
    FirmwareProgress counters{0, kSectors};
    // Reset after the session setup, so the counts and turnaround cover only the timed write.
    line.resetCounts();

    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    // The last sector is inclusive: 16 + 512 - 1 = 527. Both offsets are the first sector's byte
    // position.
    const bool ok = commands.writeBlock(code, target, kFirstSector, kFirstSector + kSectors - 1,
                                        kFirstSector * kSectorSize, kFirstSector * kSectorSize, false, counters);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = cpuSeconds() - cpuStart;
    if (!ok) {
        std::fprintf(stderr, "bench_link_write: writeBlock failed\n");
        return 1;
    }

    const double payload = double{kSectors} * kSectorSize;
    const double rate = payload / wall;
    // Stop and wait: every command and its reply cross the line one after the other.
    const double limit = payload / (static_cast<double>(line.sent + line.received) / kLineBytesPerSecond);
    std::printf("sectors written:             %u x %u bytes in %.2f s (protocol %u)\n", kSectors, kSectorSize, wall,
                link.ProtocolVersion);
    std::printf("line bytes:                  %zu to the target, %zu back\n", line.sent, line.received);
    std::printf("payload rate:                %.0f bytes/s\n", rate);
    std::printf("  of the line (11520 B/s):   %.3f\n", rate / kLineBytesPerSecond);
    std::printf("  of stop-and-wait (%.0f B/s): %.3f\n", limit, rate / limit);
    // Wall milliseconds per sector, split into line time, host turnaround and a remainder left to
    // the target and the pty.
    const double perSector = wall * 1000 / kSectors;
    const double lineMs = static_cast<double>(line.sent + line.received) / kLineBytesPerSecond * 1000 / kSectors;
    const double hostMs = std::chrono::duration<double, std::milli>(line.turnaround).count() / kSectors;
    std::printf("per sector:                  %.2f ms = line %.2f + host turnaround %.3f + target and pty %.2f\n",
                perSector, lineMs, hostMs, perSector - lineMs - hostMs);
    // Values near zero mean the host mostly sleeps while waiting on the line.
    std::printf("host CPU per wall second:    %.4f\n", cpu / wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument, the simulator is taken as tarrock-sim beside this binary.
    const std::string sim = argc > 1 ? argv[1] : (std::filesystem::path(argv[0]).parent_path() / "tarrock-sim").string();
    try {
        // Spawn and pipe failures thrown by Simulator are reported here and exit with 1.
        return run(sim);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_link_write: %s\n", e.what());
        return 1;
    }
}
