// Lanes of a gang against in-process simulated units, each lane on its own thread
// and its own fake clock: parallel updates where one lane fails, Stop of one lane
// and of all, a port that does not open.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "tests/gang/gang_bench.h"
#include "tests/session/run_bench.h"

namespace tarrock::test {
namespace {

// The reason a stopped lane gives for its unit, checked in both Stop tests.
const std::string kCancelled = "Operation cancelled by user";

// One lane thread waits until another has opened the gate. A mutex and a condition
// variable: std::latch of the MinGW standard library (its atomic wait without an
// address wait of the system) can miss the wake-up and wait for ever.
class Gate {
public:
    // The flag is set under the lock and then all waiters are woken.
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes a `wait` that starts after `open` return at once. It also covers
        // spurious wake-ups.
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

bool flashHoldsImage(const sim::SimulatedUnit& unit, const FirmwareImage& image) {
    // `flash()` is called through a cast on the const unit. The first `maxCodeSize` bytes of the
    // image are compared with the start of flash, and a size of 0 counts as not written.
    const auto flash = const_cast<sim::SimulatedUnit&>(unit).flash().bytes();
    const std::uint32_t size = image.maxCodeSize();
    return size > 0 && std::equal(image.code.begin(), image.code.begin() + size, flash.begin());
}

class GangUpdate : public testing::Test {
protected:
    // Each test starts with a type 4 image written as an Intel HEX file, firmware writing on, and
    // the session files already loaded.
    GangUpdate() {
        const std::string name = bench.dir.file("firmware.hex");
        writeFile(name, intelHexText(type4Image()));
        bench.options.FirmwareFile = name;
        bench.options.WriteFirmwareBox = true;
        bench.options.LogonPassword = kPassword;
        EXPECT_TRUE(bench.loadFiles());
    }
    // A password other than `kPassword` makes that unit's logon fail.
    static sim::UnitOptions unit(const std::string& password = kPassword) {
        sim::UnitOptions u = unitOptions(4, 1025);
        u.flash = unitFlash(ImageSpec{.biosVersion = 0x010000});
        u.password = password;
        return u;
    }
    static std::string port(int i) { return "/dev/lane" + std::to_string(i); }

    GangBench bench;
};

TEST_F(GangUpdate, FourLanesUpdateTheirUnitsWhileOneFailsAlone) {
    // Only lane 2 gets a wrong password. The test checks that its failure stays in that lane while
    // the other three write their flash.
    for (int i = 0; i < 4; ++i) bench.addLane(port(i), unit(i == 2 ? "other" : kPassword));
    bench.run();

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Outcome `i` belongs to the `i`-th lane added.
        const LaneOutcome& outcome = bench.gang.outcome(i);
        const Recorder::LaneRecord& lane = bench.record(port(i));
        ASSERT_TRUE(outcome.run);
        ASSERT_EQ(lane.results.size(), 1u);
        EXPECT_EQ(lane.results[0].unit, 1u);
        if (i == 2) {
            EXPECT_EQ(outcome.run->end, RunEnd::failed);
            EXPECT_FALSE(lane.results[0].ok);
            EXPECT_EQ(lane.results[0].reason, "Logon to target failed! Incorrect password!");
            EXPECT_EQ(lane.phases.back(), LanePhase::failed);
            EXPECT_EQ(lane.messages, std::vector<std::string>{"Requested operation failed! See transcript for details."});
            EXPECT_FALSE(flashHoldsImage(*bench.unitsByLane[i], bench.files.firmware));
        } else {
            EXPECT_EQ(outcome.run->end, RunEnd::finished);
            EXPECT_TRUE(lane.results[0].ok) << lane.results[0].reason;
            EXPECT_EQ(lane.phases.back(), LanePhase::passed);
            EXPECT_TRUE(lane.messages.empty());
            EXPECT_TRUE(flashHoldsImage(*bench.unitsByLane[i], bench.files.firmware));
        }
    }
    // Checks that the good lane 0 reported the writing phase on its way to passing.
    EXPECT_TRUE(std::ranges::find(bench.record(port(0)).phases, LanePhase::writing) !=
                bench.record(port(0)).phases.end());
}

TEST_F(GangUpdate, RepeatEndsEachLaneAfterItsUnits) {
    // With repeat on and two units per lane, each lane must go on to a second unit and then end by
    // itself.
    bench.options.repeatBox = true;
    for (int i = 0; i < 2; ++i) bench.addLane(port(i), unit(), 2);
    // Each good unit is taken off and the next one put on the cable.
    bench.recorder.onResult = [this](const Lane& lane, const UnitResult&) {
        // There are only two lanes, so any port but `port(0)` is lane 1.
        const std::size_t i = lane.port() == port(0) ? 0 : 1;
        sim::SimulatedUnit* u = bench.unitsByLane[i];
        // The power cycle is put on that lane's own loop one second later instead of being run
        // inside the callback.
        bench.loops[i]->after(std::chrono::seconds(1), [u] {
            u->powerOff();
            u->powerOn();
        });
    };
    bench.run();
    for (int i = 0; i < 2; ++i) {
        const LaneOutcome& outcome = bench.gang.outcome(i);
        ASSERT_TRUE(outcome.run);
        EXPECT_EQ(outcome.run->end, RunEnd::finished);
        EXPECT_EQ(outcome.good, 2u);
        const std::vector<UnitResult>& results = bench.record(port(i)).results;
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[1].unit, 2u);
    }
}

TEST_F(GangUpdate, StopOfOneLaneLeavesTheOthersRunning) {
    for (int i = 0; i < 3; ++i) bench.addLane(port(i), unit());
    // This runs on lane 1's thread without the recorder lock, so stopping lane 1 from there is
    // possible while it writes.
    bench.recorder.onPhase = [this](const Lane& lane, LanePhase phase) {
        if (lane.port() == port(1) && phase == LanePhase::writing) bench.gang.stop(1);
    };
    bench.run();
    EXPECT_EQ(bench.gang.outcome(1).run->end, RunEnd::stopped);
    const Recorder::LaneRecord& stopped = bench.record(port(1));
    ASSERT_EQ(stopped.results.size(), 1u);
    EXPECT_FALSE(stopped.results[0].ok);
    EXPECT_EQ(stopped.results[0].reason, kCancelled);
    EXPECT_EQ(stopped.phases.back(), LanePhase::stopped);
    EXPECT_TRUE(stopped.messages.empty()) << "Stop shows no message box";
    for (int i : {0, 2}) {
        EXPECT_EQ(bench.gang.outcome(i).run->end, RunEnd::finished);
        EXPECT_TRUE(flashHoldsImage(*bench.unitsByLane[i], bench.files.firmware));
    }
}

TEST_F(GangUpdate, StopAllEndsEveryLaneWhetherWritingOrWaiting) {
    bench.addLane(port(0), unit());
    sim::UnitOptions late = unit();
    // A boot time of a year keeps lane 1 waiting for its unit for the whole test.
    late.bootTime = std::chrono::hours(24 * 365);  // never announces itself
    bench.addLane(port(1), late);
    // The first lane connects only once the second waits for its unit; Stop comes
    // as the first one writes.
    Gate secondWaits;
    // Lane 0 blocks at connecting until lane 1 is waiting, so `stopAll` at lane 0's writing phase
    // finds one lane writing and one waiting. Capturing the gate by reference works because `run`
    // joins before the gate goes away.
    bench.recorder.onPhase = [&](const Lane& lane, LanePhase phase) {
        if (lane.port() == port(1) && phase == LanePhase::waiting) secondWaits.open();
        if (lane.port() == port(0) && phase == LanePhase::connecting) secondWaits.wait();
        if (lane.port() == port(0) && phase == LanePhase::writing) bench.gang.stopAll();
    };
    bench.run();
    EXPECT_EQ(bench.gang.outcome(0).run->end, RunEnd::stopped);
    // The waiting lane's run ends as cancelled, not stopped, but its last phase is still stopped.
    EXPECT_EQ(bench.gang.outcome(1).run->end, RunEnd::cancelled) << "the waiting lane's Connect dialog is cancelled";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(bench.record(port(i)).phases.back(), LanePhase::stopped);
    ASSERT_EQ(bench.record(port(0)).results.size(), 1u);
    EXPECT_EQ(bench.record(port(0)).results[0].reason, kCancelled);
    EXPECT_TRUE(bench.record(port(1)).results.empty()) << "no unit came, so no unit failed";
}

}  // namespace
}  // namespace tarrock::test
