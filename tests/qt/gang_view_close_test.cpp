// The gang view closed while its lane runs (on a pseudo-terminal where no unit
// answers, so the lane waits for one): it stops the lane and closes once the lane
// has returned.
#include <chrono>
#include <thread>

#include "tests/qt/qt_fixture.h"
#include "tests/serial/pseudo_terminal.h"

namespace tarrock::testing {
namespace {

using GangViewTest = QtWindowTest;

TEST_F(GangViewTest, ClosedWhileLanesRunItStopsThemAndClosesOnceTheyHaveReturned) {
    test::PseudoTerminal line;  // no unit on it: the lane waits for one
    start();
    form().Options.LogonPassword = "pw";
    form().Gang.setPorts({line.device()});
    form().GangViewClick();
    QWidget& view = *window->gangView();
    ASSERT_TRUE(form().Gang.start());

    EXPECT_FALSE(view.close()) << "not while its lanes run";
    EXPECT_TRUE(view.isVisible());
    // The lanes keep the system's time; the view looks at them on its timer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view.isVisible() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(form().Gang.running());
    EXPECT_EQ(form().Gang.rows().at(0).state, "stopped");
}

}  // namespace
}  // namespace tarrock::testing
