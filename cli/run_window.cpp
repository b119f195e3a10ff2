#include "cli/run_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/main_form.h"
#include "cli/cli_session.h"
#include "cli/lane_run.h"
#include "cli/run_settings.h"
#include "cli/stop_signals.h"
#include "cli/terminal_password.h"
#include "cli/terminal_toolkit.h"

namespace tarrock::cli {

namespace {

void listChoices(std::ostream& err, const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) err << "  " << i << ": " << items[i] << '\n';
}

// The product and pre-programming lists, chosen as in the window. False after
// telling `err` what fits.
bool chooseProduct(TForm1& form, const RunArguments& args, std::ostream& err) {
    const int count = static_cast<int>(form.ProductNumbers.size());
    if (!args.product || *args.product >= count) {
        err << "tarrock-cli: production mode needs --product INDEX, one of:\n";
        listChoices(err, form.ProductBox.Items);
        return false;
    }
    form.ProductBoxChange(*args.product);
    const std::vector<std::string>& offered = form.PreprogrammingBox.Items;
    const std::string wanted = args.preprogramming.value_or(form.PreprogrammingBox.Enabled ? "" : offered.front());
    const auto at = std::ranges::find(offered, wanted);
    if (at == offered.end()) {
        err << "tarrock-cli: this product needs --preprogramming NAME, one of:\n";
        for (const std::string& name : offered) err << "  " << name << '\n';
        return false;
    }
    if (form.PreprogrammingBox.Enabled) form.PreprogrammingBoxChange(static_cast<int>(at - offered.begin()));
    return true;
}

// The operator's choices before Start, in the order an operator would make them.
// Empty when all were taken, else why one was refused.
std::string choose(TForm1& form, HeadlessToolkit& toolkit, const RunArguments& args, bool terminal,
                   std::ostream& err) {
    if (args.expertPassword) {
        toolkit.scriptText(*args.expertPassword);
        form.ExpertModeClick();
    }
    for (const std::string& box : args.boxes)
        if (std::string why = tickMainCheckBox(form, box); !why.empty()) return why;
    for (const auto& [field, value] : args.settings)
        if (std::string why = applySetting(form, toolkit, field, value); !why.empty()) return "--set " + field + ": " + why;
    if (args.debugLevel)
        if (std::string why = chooseDebugLevel(form, toolkit, *args.debugLevel); !why.empty()) return why;

    if (form.Options.ProductionMode) {
        if (!chooseProduct(form, args, err)) return "no product chosen";
    } else if (args.product || args.preprogramming) {
        return "--product and --preprogramming need production mode (project \"Production mode\", \"Enabled\"=1)";
    }

    std::optional<std::string> password = args.password;
    if (!password && terminal) password = askSecret("Enter target logon password: ");
    if (!password) return "no logon password: give --password, or run on a terminal to be asked";
    toolkit.scriptText(*password);
    form.SetLogonPWClick();
    if (form.Options.LogonPassword.empty()) return "the logon password is empty";

    if (args.ports.size() == 1) form.PortDeviceOverride = args.ports.front();
    if (!form.SSButton.Enabled) return "Start is disabled (see the transcript)";
    return {};
}

int exitCode(const std::optional<RunResult>& run) {
    if (!run) return kUsageError;
    switch (run->end) {
    case RunEnd::finished: return kAccepted;
    case RunEnd::failed: return kRefused;
    case RunEnd::cancelled:
    case RunEnd::stopped: return kCancelled;
    }
    return kRefused;
}

bool readable(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::ifstream(path).is_open();
}

}  // namespace

int prepareRun(TForm1& form, HeadlessToolkit& toolkit, const RunArguments& args, bool terminal, std::ostream& err) {
    if (!readable(args.project)) {
        err << "tarrock-cli: cannot read the project " << args.project.string() << "\n";
        return kUsageError;
    }
    form.LoadProject(args.project);
    if (const std::string why = choose(form, toolkit, args, terminal, err); !why.empty()) {
        err << "tarrock-cli: " << why << "\n";
        return kUsageError;
    }
    return kAccepted;
}

int startRun(TForm1& form, std::optional<unsigned> units) {
    unsigned finishing = 0;
    if (units) {
        // The last unit's Finish ends the run as it would without "Repeat operation".
        form.runControl.onState = [&form, &finishing, units](const RunOperation&, OperationState state) {
            if (state == OperationState::Finish && ++finishing >= *units) form.Options.repeatBox = false;
        };
    }
    form.SSButtonClick();
    form.runControl.onState = nullptr;
    return exitCode(form.LastRun);
}

int runProject(std::span<const std::string_view> words) {
    const std::optional<RunArguments> args = parseRunArguments(words, std::cerr);
    if (!args) return kUsageError;
    const bool terminal = inputIsTerminal();
    // Lanes: more than one port, or JSON events (stdout then carries nothing else).
    const bool lanes = args->ports.size() > 1 || args->json;
    TerminalToolkit toolkit(args->json ? std::cerr : std::cout, std::cerr, std::cin, terminal, args->keepUserValues,
                            args->answerYes);
    // The lines of no single lane (loading the files all lanes share).
    if (lanes) toolkit.setLinePrefix("[all] ");
    SystemClock clock;
    TForm1 form(toolkit, clock, std::filesystem::current_path());
    // The Connect dialog has no window here: its text goes where message boxes go.
    bool connectShown = false;
    toolkit.onStateChanged = [&] {
        if (form.ConnectDialog.Visible && !connectShown)
            std::cerr << form.ConnectDialog.Label1.Caption << " " << form.ConnectDialog.Label2.Caption
                      << " (Ctrl+C: Cancel)" << std::endl;
        connectShown = form.ConnectDialog.Visible;
    };
    if (const int code = prepareRun(form, toolkit, *args, terminal, std::cerr); code != kAccepted) return code;
    if (lanes) {
        const int code = runLanes(form, *args);
        toolkit.onStateChanged = nullptr;
        return code;
    }
    // From here on Ctrl+C is the Cancel or Stop button; in the middle of a write it
    // first asks for a second press.
    StopConfirmation confirmation;
    bool stoppedBySignal = false;  // a warned Ctrl+C followed by a good end is no cancellation
    StopSignals signals(form.loop, [&form, &confirmation, &stoppedBySignal](StopSignal signal) {
        if (!confirmation.stopsNowOrWarns(signal, form.UnitBeingWritten(), form.clock().now(), std::cerr)) return;
        stoppedBySignal = true;
        if (form.ConnectDialog.Visible)
            form.ConnectDialogCancelClick();
        else if (form.RunFlag)
            form.SSButtonClick();  // Stop
    });
    const int code = startRun(form, args->units);
    toolkit.onStateChanged = nullptr;
    return stoppedBySignal && code != kUsageError ? kCancelled : code;
}

}  // namespace tarrock::cli
