// The gang view reached from the window: the Tools menu opens it, the Gang ports
// dialog (Setup menu, or the view's Setup) chooses its ports, each shown with the
// device it opens and refused when listed already, and the default project keeps
// them for the next start. Neither is open to change while a gang runs.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/app_fixture.h"

namespace tarrock::testing {
namespace {

// The window's own port is COM2, and the [Ports] section maps COM3 to a device, so a test can see
// that mapping shown and that unrelated settings survive a save.
constexpr const char* kMappedProject = "[Settings]\nComport=COM2\n[Ports]\nCOM3=/dev/ttyUSB7\n";

class GangPortsTest : public AppTest {
protected:
    // Types each port and presses Add, then closes the dialog with `result`; the
    // list as it was shown last lands in `shown`.
    void scriptAdding(std::vector<std::string> ports, ModalResult result = ModalResult::OK) {
        // The scripted handler runs when the window shows its next modal dialog, and clicks Add
        // once per port, as a user would type each one and press it.
        toolkit.scriptDialog([this, ports = std::move(ports), result](DialogForm& dialog) {
            auto& f = static_cast<TGangPortsForm&>(dialog);
            for (const std::string& port : ports) {
                f.PortBox.Text = port;
                f.AddButton.OnClick();
            }
            // Copied before the dialog closes, so refusals and other edits made in the same dialog
            // are visible to the test.
            shown = f.PortList.Items;
            return result;
        });
    }

    std::vector<std::string> shown;
};

TEST_F(GangPortsTest, ChosenPortsShowTheirDevicesAndAreKeptInTheDefaultProject) {
    spit(defaultProject(), kMappedProject);
    TForm1& f = start();
    EXPECT_TRUE(f.Gang.ports().empty()) << "a project from before the gang view has none";

    const std::string device = (dir / "dev-b").string();
    // The device path has blanks on both sides; the expectations below show it trimmed.
    scriptAdding({"COM3", "  " + device + " "});
    f.GangPortsMenu.OnClick();
    ASSERT_EQ(toolkit.dialogsShown, std::vector<std::string>{"GangPortsForm"});
    // A mapped name is shown with its device after four blanks, and an unmapped path is shown as
    // typed.
    EXPECT_EQ(shown, (std::vector<std::string>{"COM3    /dev/ttyUSB7", device}));
    EXPECT_EQ(f.Gang.ports(), (std::vector<std::string>{"COM3", device}));
    const std::string project = slurp(defaultProject());
    // Ports are stored comma-separated under [Gang], which is why a name containing ',' is
    // refused.
    EXPECT_NE(project.find("[Gang]\nPorts=COM3," + device + "\n"), std::string::npos) << project;
    EXPECT_NE(project.find("Comport=COM2"), std::string::npos) << "the rest stays";

    // A fresh window reads the ports back from the default project.
    form.reset();
    EXPECT_EQ(start().Gang.ports(), (std::vector<std::string>{"COM3", device})) << "the bench keeps its ports";
}

struct Refusal {
    const char* name;
    std::vector<std::string> typed;  // the last one is refused
    const char* message;
};

class GangPortRefusals : public GangPortsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GangPortRefusals, LeaveTheListAsItWasWithAClearMessage) {
    spit(defaultProject(), kMappedProject);
    TForm1& f = start();
    const Refusal& r = GetParam();
    scriptAdding(r.typed);
    f.GangPortsClick();
    // Every typed name but the last is accepted, so the list holds all of them except the refused
    // one.
    EXPECT_EQ(f.Gang.ports(), std::vector<std::string>(r.typed.begin(), r.typed.end() - 1));
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, r.message);
    EXPECT_EQ(toolkit.messages[0].Caption, "Gang ports");
}

// The device-namespace prefix still names COM3, so it counts as a duplicate; typing the device
// that COM3 maps to would put two lanes on one line; ',' is the separator of the stored list.
INSTANTIATE_TEST_SUITE_P(
    Cases, GangPortRefusals,
    ::testing::Values(
        Refusal{"SamePortTwice", {"COM3", "COM3"}, "Port COM3 is already in the list."},
        Refusal{"SamePortInAnotherCase", {"COM3", "com3"}, "Port com3 is already in the list."},
        Refusal{"SamePortAsWindowsDevice", {"COM3", "\\\\.\\COM3"}, "Port \\\\.\\COM3 is already in the list."},
        Refusal{"SameDeviceUnderAnotherName",
                {"COM3", "/dev/ttyUSB7"},
                "/dev/ttyUSB7 and COM3 in the list are the same device (/dev/ttyUSB7): one lane per device."},
        Refusal{"ListSeparatorInTheName", {"COM1", "/dev/a,b"}, "A port name cannot contain ',': /dev/a,b"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(GangPortsTest, RemoveTakesTheSelectedPortAndCancelKeepsTheListAsItWas) {
    // Blanks around each listed name are trimmed on load.
    spit(defaultProject(), "[Gang]\nPorts=/dev/a, /dev/b ,/dev/c\n");
    TForm1& f = start();
    ASSERT_EQ(f.Gang.ports(), (std::vector<std::string>{"/dev/a", "/dev/b", "/dev/c"}));
    const auto removing = [this](int index, ModalResult result) {
        toolkit.scriptDialog([this, index, result](DialogForm& dialog) {
            auto& f = static_cast<TGangPortsForm&>(dialog);
            f.PortList.ItemIndex = index;
            f.RemoveButton.OnClick();
            shown = f.PortList.Items;
            // After Remove, the selection stays at the same index, or moves to the new last item:
            // removing index 2 of three leaves two items and selects index 1.
            EXPECT_EQ(f.PortList.ItemIndex, std::min<int>(index, static_cast<int>(shown.size()) - 1));
            return result;
        });
    };
    const std::string before = slurp(defaultProject());
    // Cancel discards the removal, so the ports and the project file stay byte for byte as they
    // were.
    removing(1, ModalResult::Cancel);
    f.GangPortsClick();
    EXPECT_EQ(shown, (std::vector<std::string>{"/dev/a", "/dev/c"}));
    EXPECT_EQ(f.Gang.ports().size(), 3u);
    EXPECT_EQ(slurp(defaultProject()), before);

    // Index 2 is /dev/c again, because the cancelled removal was never applied.
    removing(2, ModalResult::OK);
    f.GangPortsClick();
    EXPECT_EQ(f.Gang.ports(), (std::vector<std::string>{"/dev/a", "/dev/b"}));
}

TEST_F(GangPortsTest, ToolsMenuOpensTheViewAndNothingChangesThePortsWhileTheGangRuns) {
    TForm1& f = start();
    f.GangViewMenu.OnClick();
    EXPECT_EQ(toolkit.gangViewShown, 1);

    f.Options.LogonPassword = "pw";
    f.Gang.setPorts({(dir / "no-device").string()});
    ASSERT_TRUE(f.Gang.start());
    EXPECT_FALSE(f.SetupMenu.Enabled || f.ToolsMenu.Enabled);
    EXPECT_FALSE(f.Gang.canSetup() || f.Gang.canStart());
    // Ignored while the gang runs, so no dialog is shown.
    f.GangPortsClick();
    EXPECT_TRUE(toolkit.dialogsShown.empty()) << "no Gang ports dialog while lanes run";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The only lane fails to open its port, so the gang ends and poll returns true. The deadline
    // keeps a hang from stalling the suite.
    while (!f.Gang.poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(f.SetupMenu.Enabled && f.ToolsMenu.Enabled && f.Gang.canStart());
    f.GangPortsClick();
    EXPECT_EQ(toolkit.dialogsShown, std::vector<std::string>{"GangPortsForm"});
}

TEST_F(GangPortsTest, InProductionModeTheGangStartsOnlyOnceAProductIsChosen) {
    // A one-product catalogue, so production mode can be entered and a product chosen.
    spit(dir / "product.ini",
         "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=12345-R3\nDesc=Unit\n");
    std::filesystem::create_directories(dir / "prodlog");
    TForm1& f = start();
    f.Gang.setPorts({"/dev/laneA"});
    ASSERT_TRUE(f.Gang.canStart());
    f.SetProductionMode(true);
    EXPECT_FALSE(f.Gang.canStart()) << "as the window's Start";
    // Choosing product index 0 is what enables the gang's Start again.
    f.ProductBoxChange(0);
    EXPECT_TRUE(f.Gang.canStart());
}

}  // namespace
}  // namespace tarrock::testing
