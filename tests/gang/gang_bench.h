/*
 * Builds a whole gang for one test from a temp application folder, options, loaded session files,
 * serial number counters and a `Recorder`, which `shared` and `gang` then reference. The order of
 * use is `loadFiles`, then `addLane` for each lane, then `run`, which blocks until every lane
 * thread is done. Each lane's clock is made by `addLane`, but its unit and loop pointers stay null
 * until the gang calls the lane's backend factory. After `run`, `record` and `unitsByLane` let a
 * test check what each lane reported and what each unit's flash holds.
 */
#pragma once
// A gang against in-process simulated units: each lane gets its own fake clock and
// its own unit on the lane's loop, behind a serial backend that owns the unit (so
// the unit goes with the lane's port, before the lane's loop). A listener records
// what the lanes report, from their threads.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/session_options.h"
#include "files/session_files.h"
#include "gang/gang.h"
#include "session/serial_numbers.h"
#include "sim/sim_serial_backend.h"
#include "sim/simulated_unit.h"
#include "tests/files/fixtures.h"
#include "tests/files/transcript_lines.h"

namespace tarrock::test {

// The unit and its line, owned together.
class OwnedUnitBackend final : public SerialBackend {
public:
    // `unit` is declared before `line_`, so it is built first and can be handed to the line. It is
    // also destroyed after the line, so the line never refers to a dead unit.
    OwnedUnitBackend(EventLoop& loop, const sim::UnitOptions& options)
        : unit(loop, options), line_(loop, unit, sim::SimLineOptions{true, true}) {}
    // Every backend call from here down is passed unchanged to the simulated line.
    void open(const std::string& device) override { line_.open(device); }
    void close() override { line_.close(); }
    void apply(const LineSettings& settings) override { line_.apply(settings); }
    std::size_t write(const std::uint8_t* data, std::size_t count) override { return line_.write(data, count); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override { return line_.read(buffer, count); }
    std::size_t inputCount() override { return line_.inputCount(); }
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        line_.startEvents(loop, std::move(onLineEvent));
    }
    void stopEvents() override { line_.stopEvents(); }

    // Public so that the bench can keep a pointer to it in `unitsByLane`.
    sim::SimulatedUnit unit;

private:
    sim::SimSerialBackend line_;
};

// What the lanes reported, guarded for their threads.
class Recorder final : public LaneListener {
public:
    struct LaneRecord {
        std::vector<std::string> lines;  // texts
        std::vector<UnitResult> results;
        std::vector<LanePhase> phases;
        std::vector<std::string> messages;
    };

    // `lanes[...]` makes a record the first time a port reports, and the lock is needed because
    // lanes call in from their own threads.
    void laneLine(const Lane& lane, int, std::string_view text, const std::string&) override {
        const std::lock_guard lock(mutex);
        lanes[lane.port()].lines.emplace_back(text);
    }
    void laneEcho(const Lane&, std::string_view) override {}
    void laneMessage(const Lane& lane, const std::string& text) override {
        const std::lock_guard lock(mutex);
        lanes[lane.port()].messages.push_back(text);
    }
    // Answers yes to every question, so no lane waits on an operator.
    bool laneQuestion(const Lane&, const std::string&, const std::string&) override { return true; }
    // The phase is stored under the lock, but `onPhase` runs after the lock is released. A
    // callback can then block or stop lanes while the other lanes keep recording.
    void lanePhase(const Lane& lane, LanePhase phase) override {
        {
            const std::lock_guard lock(mutex);
            lanes[lane.port()].phases.push_back(phase);
        }
        if (onPhase) onPhase(lane, phase);
    }
    void laneProgress(const Lane&, std::string_view, int) override {}
    void laneIdentity(const Lane&, const IdentityColumn&) override {}
    void laneResult(const Lane& lane, const UnitResult& result) override {
        {
            const std::lock_guard lock(mutex);
            lanes[lane.port()].results.push_back(result);
        }
        if (onResult) onResult(lane, result);
    }

    // Called on the lane's thread, without the lock.
    std::function<void(const Lane&, LanePhase)> onPhase;
    std::function<void(const Lane&, const UnitResult&)> onResult;
    std::mutex mutex;
    // Read without the lock by `GangBench::record`, so only after `run` has joined every lane.
    std::map<std::string, LaneRecord> lanes;  // by port
};

class GangBench {
public:
    // `calendar_` becomes the starting time of every lane's fake clock.
    explicit GangBench(WallTime calendar = WallTime{}) : calendar_(calendar) {
        options.AppDir = dir.path();
        options.DebugLevel = 1;
    }

    // Loads the operator's files once, as Start does (false: they did not load).
    bool loadFiles() {
        // Loads with a silent transcript, into a local copy of the config write file name, and
        // with boxes that answer no. A true result from `LoadSessionFiles` is turned into false
        // here.
        TranscriptLines memo;
        std::string cfgWrFileBox = options.ConfigWriteFile;
        NoBoxes boxes;
        return !LoadSessionFiles(SessionFilesContext{memo.transcript, options, fromFile, boxes, cfgWrFileBox}, files);
    }

    // A lane named `port` with a unit made from `unit`.
    Lane& addLane(const std::string& port, const sim::UnitOptions& unit, std::optional<unsigned> units = {}) {
        // Each clock is kept through `unique_ptr`, so the clock a lane holds stays at the same
        // address as the vector grows.
        clocks.push_back(std::make_unique<FakeClock>(calendar_));
        const std::size_t index = clocks.size() - 1;
        // These are null slots at `index`. The factory below fills them in when the gang builds
        // the lane's backend on that lane's loop.
        unitsByLane.push_back(nullptr);
        loops.push_back(nullptr);
        LaneSetup setup{.port = port,
                        .resolver = nullptr,
                        .backend =
                            [this, unit, index](EventLoop& loop) {
                                // The gang owns the backend and so the unit. The stored pointers
                                // do not own anything and are valid while the lane lives.
                                auto backend = std::make_unique<OwnedUnitBackend>(loop, unit);
                                unitsByLane[index] = &backend->unit;
                                loops[index] = &loop;
                                return backend;
                            },
                        .units = units};
        return gang.addLane(std::move(setup), *clocks.back());
    }

    // `join` returns only when all lanes have ended, so recorder callbacks run only inside this
    // call.
    void run() {
        gang.start();
        gang.join();
    }

    // Uses `operator[]`, so a port that never reported gives an empty record.
    const Recorder::LaneRecord& record(const std::string& port) { return recorder.lanes[port]; }

    struct NoBoxes final : MessageBoxes {
        void messageBox(const std::string&, const std::string&) override {}
        bool askYesNo(const std::string&, const std::string&) override { return false; }
    };

    TempDir dir;
    SessionOptions options;
    SessionFiles files;
    IdentityColumn fromFile;
    int numberStores = 0;
    // Counts each time the counters ask to store their numbers.
    SerialNumberCounters numbers{options, [this] { ++numberStores; }};
    Recorder recorder;
    std::vector<std::unique_ptr<FakeClock>> clocks;
    std::vector<sim::SimulatedUnit*> unitsByLane;
    std::vector<EventLoop*> loops;
    LaneShared shared{options, files, fromFile, numbers, nullptr, nullptr};
    // `shared` and `gang` come last because they take references to the members declared above
    // them.
    Gang gang{shared, recorder};

private:
    WallTime calendar_;
};

}  // namespace tarrock::test
