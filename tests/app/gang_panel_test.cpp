// The window's gang view without a toolkit: ports chosen, Start, rows, poll, and
// what lanes report through the window's shared objects from their own threads.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/gang_panel.h"
#include "tests/app/app_fixture.h"
#include "tests/gang/gang_bench.h"

namespace tarrock::testing {
namespace {

class GangPanelTest : public AppTest {
protected:
    // Lets the gang's lanes run to their end; the window's thread (this one) handles
    // its pending events meanwhile, as the window does.
    void runToEnd(GangPanel& panel) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!panel.poll() && std::chrono::steady_clock::now() < deadline) {
            toolkit.processPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        toolkit.processPendingEvents();
        EXPECT_FALSE(panel.running());
    }
};

TEST_F(GangPanelTest, PortsThatDoNotOpenFailTheirRowsAndTheGangEnds) {
    TForm1& f = start();
    f.Options.LogonPassword = "pw";
    GangPanel panel(f);
    EXPECT_FALSE(panel.start()) << "no ports chosen";
    const std::string a = (dir / "no-device-a").string(), b = (dir / "no-device-b").string();
    panel.setPorts({a, b, a, ""});
    EXPECT_EQ(panel.ports(), (std::vector<std::string>{a, b})) << "each port once";

    ASSERT_TRUE(panel.start());
    EXPECT_TRUE(panel.running());
    EXPECT_FALSE(f.SSButton.Enabled || f.ReadConfigBox.Enabled) << "the window's Start and controls wait for the gang";
    runToEnd(panel);
    EXPECT_TRUE(f.SSButton.Enabled && f.ReadConfigBox.Enabled);

    const std::vector<GangRow> rows = panel.rows();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].state, "failed");
        EXPECT_EQ(rows[i].colour, RowColour::failed);
        const std::vector<std::string> lines = panel.transcript(i);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find("Unable to open com port"), std::string::npos) << lines.front();
    }
}

// Each lane's config read takes a file number from the window's counters, which
// cannot be stored (the default project is a folder): the report of that failure
// must reach the operator on the window's thread, never through the toolkit from a
// lane's thread.
TEST_F(GangPanelTest, ACounterThatCannotBeStoredIsReportedOnTheWindowsThread) {
    std::filesystem::create_directories(defaultProject());
    TForm1& f = start();
    f.Options.LogonPassword = "pw";
    f.Options.ReadConfigBox = true;
    f.Options.AddSerialNumberToFileName = true;
    f.Options.ConfigReadFile = (dir / "read.cfg").string();
    f.Options.ConfigReadSerialNumber = 100;
    std::vector<std::unique_ptr<FakeClock>> clocks;
    f.Gang.lineOf = [&clocks](const std::string&) {
        clocks.push_back(std::make_unique<FakeClock>());
        sim::UnitOptions unit;
        unit.password = "pw";
        return GangPanel::LaneLine{
            [unit](EventLoop& loop) { return std::make_unique<test::OwnedUnitBackend>(loop, unit); },
            clocks.back().get()};
    };
    f.Gang.setPorts({"/dev/laneA", "/dev/laneB"});
    ASSERT_TRUE(f.Gang.start());
    runToEnd(f.Gang);

    for (const GangRow& row : f.Gang.rows()) EXPECT_EQ(row.state, "passed") << row.port << ": " << row.result;
    EXPECT_EQ(f.Options.ConfigReadSerialNumber, 102u) << "each lane took its own number";
    ASSERT_FALSE(toolkit.messages.empty());
    for (const HeadlessToolkit::Message& m : toolkit.messages) {
        EXPECT_EQ(m.Thread, std::this_thread::get_id()) << m.Text;
        EXPECT_EQ(m.Text, "Error: Could not write project file: " + defaultProject().string());
    }
    EXPECT_TRUE(memoHas("Error: Could not write project file: " + defaultProject().string()));
}

}  // namespace
}  // namespace tarrock::testing
