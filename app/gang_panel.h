#pragma once
// The window's gang view, toolkit-free: one row per lane (port, state, progress,
// serial number, result, colour) for a production or service bench with several
// adapters. The window owns it (TForm1::Gang); the operator chooses the ports in
// the Gang ports dialog (TForm1::GangPortsClick), then Start runs one lane per port
// with the window's own choices and files (loaded once, as Start loads them); Stop
// stops every lane, stop(i) one. Lanes report from their threads; rows() is a
// snapshot for the front end, which redraws it on a timer and calls poll() to let
// a finished gang go.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "gang/lane_events.h"

namespace tarrock {

class EventLoop;
class Gang;
class LineLog;
class SerialBackend;
class SharedProduction;
struct LaneShared;
class TForm1;

// How a row is coloured, so the operator sees at arm's length which unit to take off.
enum class RowColour { idle, busy, passed, failed };

struct GangRow {
    std::string port;
    std::string state;       // "waiting for a unit", "connecting", "writing", ...
    int progress = 0;        // the bar that moved last, 0-100
    std::string serial;      // production mode: the last unit's serial number
    std::string result;      // "passed (12 s)", "failed: <reason>", or empty
    unsigned good = 0;
    unsigned failed = 0;
    RowColour colour = RowColour::idle;
};

class GangPanel final : private LaneListener {
public:
    explicit GangPanel(TForm1& form);
    ~GangPanel() override;
    GangPanel(const GangPanel&) = delete;
    GangPanel& operator=(const GangPanel&) = delete;

    // Setup: the ports, one lane each. Duplicates (samePortName) are dropped. Not
    // while running.
    void setPorts(const std::vector<std::string>& ports);
    const std::vector<std::string>& ports() const { return ports_; }
    // The device `port` opens: "COM1".."COM8" resolve as the window's port does
    // (read afresh each time), any other name is the device itself.
    std::string deviceOf(const std::string& port) const;

    // The ports may be changed: neither the gang nor the window's own run is going.
    bool canSetup() const;
    // A gang may start: ports are chosen, and the window's Start could start a run
    // (in production mode only once a product is chosen).
    bool canStart() const;

    // Start: false when nothing started (the reason is in the window's transcript).
    bool start();
    void stopAll();
    void stop(std::size_t lane);
    bool running() const { return gang_ != nullptr; }
    // Lets a gang whose lanes have all returned go; true when that happened.
    bool poll();
    // Stops every lane and lets the gang go once all have returned (the window
    // closes).
    void finish();

    // Some lane is writing its unit (ending it now leaves the unit partly written).
    bool unitBeingWritten() const;

    std::vector<GangRow> rows() const;

    // How the lane of a port reaches its unit and keeps time: by default the
    // platform's serial port and the system clock. Tests put simulated units on
    // fake clocks here.
    struct LaneLine {
        std::function<std::unique_ptr<SerialBackend>(EventLoop&)> backend;  // null: the serial port
        Clock* clock = nullptr;                                             // null: the system clock
    };
    std::function<LaneLine(const std::string& port)> lineOf;
    // The transcript of lane `lane` as the memo would show it.
    std::vector<std::string> transcript(std::size_t lane) const;

private:
    void laneLine(const Lane& lane, int level, std::string_view text, const std::string& line) override;
    void laneEcho(const Lane&, std::string_view) override {}
    void laneMessage(const Lane& lane, const std::string& text) override;
    bool laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) override;
    void lanePhase(const Lane& lane, LanePhase phase) override;
    void laneProgress(const Lane& lane, std::string_view bar, int percent) override;
    void laneIdentity(const Lane&, const IdentityColumn&) override {}
    void laneResult(const Lane& lane, const UnitResult& result) override;

    struct Row {
        GangRow shown;
        bool stopping = false;  // Stop was pressed for it
        std::vector<std::string> transcript;
    };
    Row& rowOf(const Lane& lane);  // with the lock held

    TForm1& form_;
    // The lanes' time: the window's clock belongs to the window's thread.
    SystemClock clock_;
    std::vector<std::string> ports_;
    bool startEnabled_ = true;  // the window's Start as the gang found it
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::unique_ptr<LineLog> log_;
    std::unique_ptr<SharedProduction> production_;
    std::unique_ptr<LaneShared> shared_;
    std::unique_ptr<Gang> gang_;
};

}  // namespace tarrock
