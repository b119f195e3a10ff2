#pragma once
// A gang: several lanes, each on a thread of its own, started together. A lane
// that stalls, fails or loses its unit never slows or stops the others; stopAll()
// stops every lane, stop(i) one of them. The gang owns the lanes and their
// threads; what they share (LaneShared) belongs to the caller.
//
//     Gang gang(shared, listener);
//     for (const std::string& port : ports) gang.addLane(LaneSetup{.port = port}, clock);
//     gang.start();
//     while (!gang.finished()) loop.waitAndDispatch(...);   // Stop may come meanwhile
//     gang.join();

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "gang/lane.h"

namespace tarrock {

class Gang {
public:
    Gang(const LaneShared& shared, LaneListener& listener) : shared_(shared), listener_(listener) {}
    ~Gang();  // stops and joins every lane still running
    Gang(const Gang&) = delete;
    Gang& operator=(const Gang&) = delete;

    // Before start(): a lane for `setup`, its time from `clock` (shared by lanes
    // only when it is safe for several threads, as the system clock is).
    Lane& addLane(LaneSetup setup, Clock& clock);

    // One thread per lane. A lane whose thread cannot be made fails at once
    // (a message says so); the others run.
    void start();
    void stopAll();
    void stop(std::size_t lane);

    // Every lane's run has returned (any thread may ask).
    bool finished() const { return running_ == 0; }
    // Some lane's unit is being written (any thread may ask).
    bool unitBeingWritten() const;
    void join();

    std::size_t size() const { return lanes_.size(); }
    Lane& lane(std::size_t i) { return *lanes_[i]->lane; }
    // After join(): how each lane ended.
    const LaneOutcome& outcome(std::size_t i) const { return lanes_[i]->outcome; }

private:
    struct Slot {
        std::unique_ptr<Lane> lane;
        std::thread thread;
        LaneOutcome outcome;
    };

    const LaneShared& shared_;
    LaneListener& listener_;
    std::vector<std::unique_ptr<Slot>> lanes_;
    std::atomic<std::size_t> running_{0};
};

}  // namespace tarrock
