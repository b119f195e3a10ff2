// The window runs the session: Start against tarrock-sim on a pseudo-terminal, in
// real time on Qt's clock. The window stays responsive during the run: its labels
// and progress bars change, and a close while the run is on the stack waits until
// the run has unwound.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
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
    QString verdict;  // the result panel's headline
    QString detail;   // and the line under it
    bool unitBeingWritten;
};

class RunWindowTest : public ::testing::Test {
protected:
    explicit RunWindowTest(const std::string& password = "pw") {
        std::filesystem::create_directories(dir);
        const std::string firmware = (dir / "fw.hex").string();
        ChildProcess generator({TARROCK_DEMO_FIRMWARE, firmware, "--bios-version", "1.3.0", "--fill-kb", "2"}, dir,
                               dir / "gen.out", dir / "gen.err");
        EXPECT_EQ(generator.wait(10s), 0);
        // Restarts long enough for the panel to show them.
        sim.emplace(TARROCK_SIM, dir / "unit",
                    std::vector<std::string>{"--password", "pw", "--power-on-ms", "20", "--boot-ms", "600"});
        spit(dir / "tarrock default.prj",
             "[Ports]\nCOM1=" + sim->link().string() + "\n[Files]\nFirmwareFile=" + firmware + "\n");
        window = std::make_unique<MainWindow>(clock, dir);
        window->show();
        find<QCheckBox>("WriteFirmwareBox")->click();
        window->form().Options.LogonPassword = password;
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
                               find<QPushButton>("SSButton")->text(), find<QLabel>("ResultHeadline")->text(),
                               find<QLabel>("ResultDetail")->toolTip(), window->form().UnitBeingWritten()});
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
    // A good update ends at 100, and the panel says so in green.
    EXPECT_EQ(find<QProgressBar>("WriteFirmwareProgress")->value(), 100);
    EXPECT_EQ(find<QLabel>("ResultHeadline")->text(), "PASSED");
    EXPECT_TRUE(find<QLabel>("ResultFacts")->text().startsWith("Elapsed time: 0:"));
    // While it ran, the panel named the phases, the restarts with their own
    // percentage among them.
    const auto shown = [&](const char* detail) {
        return std::ranges::any_of(samples, [&](const Sample& s) {
            return s.verdict == "RUNNING" && s.detail.startsWith(QString::fromLatin1(detail));
        });
    };
    for (const char* phase : {"Writing Flash BIOS", "Writing application", "Restarting the unit  "})
        EXPECT_TRUE(shown(phase)) << phase;
    EXPECT_TRUE(std::ranges::any_of(samples, [](const Sample& s) { return s.unitBeingWritten; }));
    EXPECT_EQ(find<QPushButton>("SSButton")->text(), "Start");
    EXPECT_TRUE(find<QPushButton>("SSButton")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("WriteFirmwareBox")->isEnabled());
    EXPECT_FALSE(form.ComPort1.Connected());
    EXPECT_TRUE(std::ranges::any_of(form.Memo1, [](const std::string& line) {
        return line.ends_with("Firmware update completed successfully!");
    }));
}

// Answers the question that a close during a write asks, once it is shown.
void answerTheCloseQuestion(bool close, QString& question) {
    onNextModal([close, &question](QWidget& box) {
        question = static_cast<QMessageBox&>(box).text();
        clickButton(box, close ? "Yes" : "No");
    });
}

TEST_F(RunWindowTest, ClosingDuringAWriteAsksAndNoLetsTheRunFinish) {
    bool asked = false;
    QString question;
    bool visibleAfterNo = false;
    const std::vector<Sample> samples = pressStart([&](const Sample& s) {
        if (asked || !s.unitBeingWritten) return;
        asked = true;
        answerTheCloseQuestion(false, question);
        window->close();
        visibleAfterNo = window->isVisible();
    });

    ASSERT_TRUE(asked);
    EXPECT_TRUE(question.contains("left partly written")) << question.toStdString();
    EXPECT_TRUE(visibleAfterNo);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->form().LastRun);
    EXPECT_EQ(window->form().LastRun->end, RunEnd::finished);
    EXPECT_EQ(find<QLabel>("ResultHeadline")->text(), "PASSED");
}

TEST_F(RunWindowTest, StopShowsStoppedNotFailed) {
    bool stopped = false;
    pressStart([&](const Sample& s) {
        if (stopped || !s.unitBeingWritten) return;
        stopped = true;
        find<QPushButton>("SSButton")->click();  // Stop asks nothing: the operator chose it
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(find<QLabel>("ResultHeadline")->text(), "STOPPED");
    EXPECT_EQ(find<QLabel>("ResultDetail")->toolTip(), "Stopped by the operator");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(RunWindowTest, ClosingDuringAWriteAsksAndYesClosesTheWindowOnceTheRunHasReturned) {
    bool closed = false;
    bool visibleAfterClose = false;
    QString question;
    const std::vector<Sample> samples = pressStart([&](const Sample& s) {
        if (closed || !s.unitBeingWritten) return;
        closed = true;
        answerTheCloseQuestion(true, question);
        window->close();
        visibleAfterClose = window->isVisible();
    });

    ASSERT_TRUE(closed);
    EXPECT_FALSE(question.isEmpty());
    EXPECT_TRUE(visibleAfterClose);  // the close was put off while the run was on the stack
    EXPECT_FALSE(window->isVisible());
    const TForm1& form = window->form();
    ASSERT_TRUE(form.LastRun);
    EXPECT_EQ(form.LastRun->end, RunEnd::stopped);
    EXPECT_FALSE(form.RunFlag);
    EXPECT_FALSE(form.RunActive());
    EXPECT_FALSE(form.ComPort1.Connected());
}

class FailingRunWindowTest : public RunWindowTest {
protected:
    FailingRunWindowTest() : RunWindowTest("wrong") {}
};

TEST_F(FailingRunWindowTest, AFailedRunShowsFailedWithItsReason) {
    QString box;
    pressStart([&](const Sample&) {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = modal->text();
            clickButton(*modal, "OK");
        }
    });
    EXPECT_EQ(box, "Requested operation failed! See transcript for details.");
    ASSERT_TRUE(window->form().LastRun);
    EXPECT_EQ(window->form().LastRun->end, RunEnd::failed);
    EXPECT_EQ(find<QLabel>("ResultHeadline")->text(), "FAILED");
    EXPECT_EQ(find<QLabel>("ResultDetail")->toolTip(), "Logon to target failed! Incorrect password!");
}

}  // namespace
}  // namespace tarrock::testing
