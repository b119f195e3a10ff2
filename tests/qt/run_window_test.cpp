// The window runs the session: Start against tarrock-sim on a pseudo-terminal, in
// real time on Qt's clock. The window stays responsive during the run: its labels
// and progress bars change, and a close while the run is on the stack waits until
// the run has unwound.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/qt/qt_clock.h"
#include "tests/cli/child_process.h"
#include "tests/qt/qt_fixture.h"

namespace tarrock::testing {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::SimProgram;

// What the widgets showed while the run went on, sampled on Qt's timer.
struct Sample {
    int progress;
    QString targetVersion;
    QString button;
};

class RunWindowTest : public ::testing::Test {
protected:
    RunWindowTest() {
        std::filesystem::create_directories(dir);
        const std::string firmware = (dir / "fw.hex").string();
        ChildProcess generator({TARROCK_DEMO_FIRMWARE, firmware, "--bios-version", "1.3.0", "--fill-kb", "2"}, dir,
                               dir / "gen.out", dir / "gen.err");
        EXPECT_EQ(generator.wait(10s), 0);
        sim.emplace(TARROCK_SIM, dir / "unit", std::vector<std::string>{"--password", "pw", "--power-on-ms", "20"});
        spit(dir / "tarrock default.prj",
             "[Ports]\nCOM1=" + sim->link().string() + "\n[Files]\nFirmwareFile=" + firmware + "\n");
        window = std::make_unique<MainWindow>(clock, dir);
        window->show();
        find<QCheckBox>("WriteFirmwareBox")->click();
        window->form().Options.LogonPassword = "pw";
    }
    ~RunWindowTest() override {
        window.reset();
        sim.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    template <class W>
    W* find(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Presses Start, which returns when the run has ended; `during` runs on every
    // sample while the run goes on.
    std::vector<Sample> pressStart(const std::function<void(const Sample&)>& during = {}) {
        std::vector<Sample> samples;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            samples.push_back({find<QProgressBar>("WriteFirmwareProgress")->value(), find<QLabel>("tFBVer")->text(),
                               find<QPushButton>("SSButton")->text()});
            if (during) during(samples.back());
        });
        sampler.start(20);
        find<QPushButton>("SSButton")->click();
        return samples;
    }

    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tarrock-qt-run-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    QtClock clock;
    std::optional<SimProgram> sim;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RunWindowTest, StartRunsTheUpdateWhileTheWindowShowsItsProgress) {
    const std::vector<Sample> samples = pressStart();

    const TForm1& form = window->form();
    ASSERT_TRUE(form.LastRun);
    EXPECT_EQ(form.LastRun->end, RunEnd::finished);
    EXPECT_TRUE(std::ranges::any_of(samples, [](const Sample& s) { return s.button == "Stop"; }));
    EXPECT_TRUE(std::ranges::any_of(samples, [](const Sample& s) { return s.progress > 0 && s.progress < 100; }));
    EXPECT_TRUE(std::ranges::any_of(samples, [](const Sample& s) { return s.targetVersion == "1.2.3"; }));
    EXPECT_EQ(find<QLabel>("tFBVer")->text(), "1.3.0");
    // Set before each sector, the bar stops short of 100; the widget shows where.
    EXPECT_EQ(find<QProgressBar>("WriteFirmwareProgress")->value(), form.Progress.WriteFirmwareProgress);
    EXPECT_GT(form.Progress.WriteFirmwareProgress, 90);
    EXPECT_EQ(find<QPushButton>("SSButton")->text(), "Start");
    EXPECT_TRUE(find<QPushButton>("SSButton")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("WriteFirmwareBox")->isEnabled());
    EXPECT_FALSE(form.ComPort1.Connected());
    EXPECT_TRUE(std::ranges::any_of(form.Memo1, [](const std::string& line) {
        return line.ends_with("Firmware update completed successfully!");
    }));
}

TEST_F(RunWindowTest, ClosingDuringARunClosesTheWindowOnceTheRunHasReturned) {
    bool closed = false;
    bool visibleAfterClose = false;
    const std::vector<Sample> samples = pressStart([&](const Sample& s) {
        if (closed || s.progress == 0) return;
        closed = true;
        window->close();
        visibleAfterClose = window->isVisible();
    });

    ASSERT_TRUE(closed);
    EXPECT_TRUE(visibleAfterClose);  // the close was put off while the run was on the stack
    EXPECT_FALSE(window->isVisible());
    const TForm1& form = window->form();
    ASSERT_TRUE(form.LastRun);
    EXPECT_EQ(form.LastRun->end, RunEnd::stopped);
    EXPECT_FALSE(form.RunFlag);
    EXPECT_FALSE(form.RunActive());
    EXPECT_FALSE(form.ComPort1.Connected());
}

}  // namespace
}  // namespace tarrock::testing
