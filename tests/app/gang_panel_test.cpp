// The window's gang view without a toolkit: ports chosen, Start, rows, poll.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/gang_panel.h"
#include "tests/app/app_fixture.h"

namespace tarrock::testing {
namespace {

class GangPanelTest : public AppTest {};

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!panel.poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(panel.running());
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

}  // namespace
}  // namespace tarrock::testing
