/*
 * Runs each lane's run() on a thread of its own and keeps in the atomic running_ how many of those
 * runs have not yet returned, which finished() reads from any thread. Lanes are added before
 * start(). Stop requests only set a flag in each lane, so the destructor first asks every lane to
 * stop and then joins each thread before the slots and lanes are destroyed.
 */
#include "gang/gang.h"

#include <system_error>

namespace tarrock {

Gang::~Gang() {
    stopAll();
    join();
}

Lane& Gang::addLane(LaneSetup setup, Clock& clock) {
    auto slot = std::make_unique<Slot>();
    slot->lane = std::make_unique<Lane>(std::move(setup), shared_, listener_, clock);
    lanes_.push_back(std::move(slot));
    return *lanes_.back()->lane;
}

void Gang::start() {
    for (const std::unique_ptr<Slot>& slot : lanes_) {
        // The count goes up before the thread exists, so finished() cannot see zero between a
        // thread's start and its own decrement. A thread that cannot be made takes its count back
        // at once.
        ++running_;
        try {
            slot->thread = std::thread([this, s = slot.get()] {
                // The lane thread writes its slot's outcome; outcome(i) reads it, which is only
                // sound after join().
                s->outcome = s->lane->run();
                --running_;
            });
        } catch (const std::system_error& error) {
            --running_;
            listener_.laneMessage(*slot->lane, std::string("Cannot start this lane: ") + error.what());
            listener_.lanePhase(*slot->lane, LanePhase::failed);
        }
    }
}

void Gang::stopAll() {
    for (const std::unique_ptr<Slot>& slot : lanes_) slot->lane->requestStop();
}

void Gang::stop(std::size_t lane) {
    if (lane < lanes_.size()) lanes_[lane]->lane->requestStop();
}

bool Gang::unitBeingWritten() const {
    for (const std::unique_ptr<Slot>& slot : lanes_)
        if (slot->lane->unitBeingWritten()) return true;
    return false;
}

void Gang::join() {
    for (const std::unique_ptr<Slot>& slot : lanes_)
        if (slot->thread.joinable()) slot->thread.join();
}

}  // namespace tarrock
