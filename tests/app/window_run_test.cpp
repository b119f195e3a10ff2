// The window's Start, Stop, close and Exit around a run, with a simulated unit on
// the other end of an in-process line and a fake clock: a stopped run unwinds
// before anything else can start, and a window closed during a run closes only
// once the run has returned, with the port closed.

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_serial_backend.h"
#include "tests/app/app_fixture.h"

namespace tarrock::testing {
namespace {

using namespace std::chrono_literals;

// The port's line to a simulated unit, which needs the window's event loop and so
// is connected once the window exists.
class LateLine final : public SerialBackend {
public:
    std::unique_ptr<sim::SimulatedUnit> unit;
    std::unique_ptr<SerialBackend> line;

    void connect(EventLoop& loop) {
        sim::UnitOptions o;
        o.password = "pw";
        unit = std::make_unique<sim::SimulatedUnit>(loop, o);
        line = std::make_unique<sim::SimSerialBackend>(loop, *unit, sim::SimLineOptions{true, true});
    }
    void open(const std::string& device) override { line->open(device); }
    void close() override { line->close(); }
    void apply(const LineSettings& settings) override { line->apply(settings); }
    std::size_t write(const std::uint8_t* data, std::size_t count) override { return line->write(data, count); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override { return line->read(buffer, count); }
    std::size_t inputCount() override { return line->inputCount(); }
    void startEvents(EventLoop& loop, std::function<void()> onLineEvent) override {
        line->startEvents(loop, std::move(onLineEvent));
    }
    void stopEvents() override {
        if (line) line->stopEvents();
    }
};

class WindowRunTest : public AppTest {
protected:
    // The window with the unit on its port, the logon password set; `states` gets
    // every state the runs go through.
    TForm1& startWithUnit() {
        auto owned = std::make_unique<LateLine>();
        LateLine& line = *owned;
        form = std::make_unique<TForm1>(toolkit, clock, dir, std::move(owned));
        line.connect(form->loop);
        form->Options.LogonPassword = "pw";
        form->runControl.onState = [this](const RunOperation&, OperationState s) { states.push_back(s); };
        return *form;
    }
    // Runs `act` on the loop once the run has reached `state`.
    void when(OperationState state, std::function<void()> act) {
        form->runControl.onState = [this, state, act = std::move(act)](const RunOperation&, OperationState s) {
            states.push_back(s);
            if (s == state) form->loop.after(0ms, act);
        };
    }
    long count(OperationState s) const { return std::count(states.begin(), states.end(), s); }

    std::vector<OperationState> states;
};

TEST_F(WindowRunTest, StartRunsTheSessionAndLeavesTheWindowIdle) {
    TForm1& f = startWithUnit();
    f.SSButtonClick();
    ASSERT_TRUE(f.LastRun);
    EXPECT_EQ(f.LastRun->end, RunEnd::finished);
    EXPECT_EQ(f.FromTarget.FBVer, "1.2.3");
    EXPECT_EQ(f.SSButton.Caption, "Start");
    EXPECT_TRUE(f.SSButton.Enabled && f.FileMenu.Enabled && f.ReadConfigBox.Enabled);
    EXPECT_FALSE(f.ComPort1.Connected());
    EXPECT_FALSE(f.ConnectDialog.Visible);
    EXPECT_TRUE(toolkit.messages.empty());
}

TEST_F(WindowRunTest, StartPressedRightAfterStopStartsNoRunInsideTheStoppedOne) {
    TForm1& f = startWithUnit();
    bool enabledWhileUnwinding = true;
    when(OperationState::ReadChecksumInfo, [&] {
        f.SSButtonClick();  // Stop
        enabledWhileUnwinding = f.SSButton.Enabled;
        f.SSButtonClick();  // Start at once: the stopped run is still on the stack
    });
    f.SSButtonClick();
    EXPECT_FALSE(enabledWhileUnwinding);
    EXPECT_EQ(count(OperationState::Init), 1);
    ASSERT_TRUE(f.LastRun);
    EXPECT_EQ(f.LastRun->end, RunEnd::stopped);
    EXPECT_TRUE(f.SSButton.Enabled);
    EXPECT_EQ(f.SSButton.Caption, "Start");
    EXPECT_FALSE(f.ComPort1.Connected());
    EXPECT_EQ(std::count_if(f.Memo1.begin(), f.Memo1.end(),
                            [](const std::string& l) { return l.ends_with("Operation cancelled by user"); }),
              1);
}

TEST_F(WindowRunTest, CloseAndExitDuringARunEndTheApplicationOnceTheRunHasReturned) {
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "Exit" : "close box");
        toolkit.terminated = false;
        TForm1& f = startWithUnit();
        bool closedAtOnce = true;
        bool portOpenAfterClose = true;
        when(OperationState::UpdateFirmware, [&] {
            if (exit)
                f.ExitClick();
            else
                closedAtOnce = f.FormClose();
            portOpenAfterClose = f.ComPort1.Connected();
            EXPECT_FALSE(toolkit.terminated);
        });
        f.SSButtonClick();
        EXPECT_EQ(closedAtOnce, exit);  // Exit asks nothing; the close box hears "not yet"
        EXPECT_FALSE(portOpenAfterClose);
        EXPECT_TRUE(toolkit.terminated);
        EXPECT_FALSE(f.RunFlag);
        EXPECT_FALSE(f.RunActive());
        EXPECT_TRUE(f.FormClose());  // nothing holds the window any more
    }
}

}  // namespace
}  // namespace tarrock::testing
