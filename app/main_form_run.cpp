// The Start/Stop button and the window as the run sees it.
#include <chrono>

#include "app/main_form.h"
#include "production/serial_number.h"

namespace tarrock {

namespace {

// How often the front end mirrors the progress bars and labels during a run; the
// run changes them as it goes, the memo reports its lines by itself.
constexpr std::chrono::milliseconds kRunDisplayRefresh{100};

}  // namespace

// Bundles the form's state into a ProductionContext for a run. The product index and the
// preprogramming text are passed as lambdas, so the run reads those boxes when it needs them, not
// when this is called.
ProductionContext TForm1::productionContext() {
    return ProductionContext{transcript,
                             clock_,
                             Options,
                             CfgWrFileBox.Text,
                             HexFileBox.Text,
                             ProductNumbers,
                             [this] { return ProductBox.ItemIndex; },
                             [this] { return PreprogrammingBox.text(); },
                             ProductFileNumber,
                             NumberOfLabels,
                             ProductionLogFile,
                             Files.config.readImage,
                             *Printer};
}

void TForm1::SSButtonClick() {
    // While RunFlag is set, a click only asks the run to stop and returns. The click that started
    // the run is still waiting in Start below.
    if (RunFlag) {
        runControl.Stop();
        return;
    }
    // Start does not return until the run ends. This repeating timer, registered before Start and
    // cancelled as soon as it returns, is what keeps the panel and window updated meanwhile.
    const EventLoop::Id refresh = loop.every(kRunDisplayRefresh, [this] {
        showRunOnResultPanel();
        changed();
    });
    const std::optional<RunResult> result = runControl.Start();
    loop.cancel(refresh);
    // Only a returned result replaces LastRun and gets the final progress, serial number and
    // elapsed seconds onto the panel. changed() runs either way so the button and panel redraw.
    if (result) {
        LastRun = result;
        showRunOnResultPanel();
        Result.runEnded(*result, link.SecondsCounter);
    }
    changed();
}

void TForm1::showRunOnResultPanel() {
    Result.showProgress(Progress, link.SecondsCounter);
    // The serial number is shown only in production mode, taken from the configuration image last
    // read.
    if (Options.ProductionMode) Result.setSerialNumber(unitSerialNumber(Files.config.readImage));
}

bool TForm1::UnitBeingWritten() const { return lane.unitBeingWritten() || Gang.unitBeingWritten(); }

bool TForm1::confirmAbandoningWrite() {
    // Returns true without asking when no lane or gang unit is partly written; otherwise the
    // operator's Yes or No decides.
    return !UnitBeingWritten() ||
           toolkit_.askYesNo(std::string(kPartlyWrittenWarning) + "\n\nClose anyway?", std::string(kMessageCaption));
}

void TForm1::ShowConnectDialog() {
    ConnectDialog.Visible = true;
    changed();
}

void TForm1::HideConnectDialog() {
    ConnectDialog.Visible = false;
    changed();
}

void TForm1::SetStartStopCaption(const std::string& caption) {
    SSButton.Caption = caption;
    changed();
}

void TForm1::SetStartStopEnabled(bool enabled) {
    SSButton.Enabled = enabled;
    changed();
}

void TForm1::FinishPendingClose() { toolkit_.terminateApplication(); }

}  // namespace tarrock
