#include "cli/lane_run.h"

#include <chrono>
#include <iostream>
#include <optional>

#include "app/main_form.h"
#include "cli/cli_session.h"
#include "cli/lane_output.h"
#include "cli/stop_signals.h"
#include "gang/gang.h"
#include "gang/line_log.h"
#include "gang/shared_production.h"

namespace tarrock::cli {

namespace {

// How often the main thread looks whether every lane has returned.
constexpr std::chrono::milliseconds kFinishedPoll{100};

std::vector<LaneSetup> laneSetups(TForm1& form, const RunArguments& args) {
    std::vector<LaneSetup> setups;
    if (args.ports.empty()) {
        // No --port: the project's "COMn", resolved as the window resolves it.
        const int number = form.Options.ComPortNumber;
        setups.push_back(LaneSetup{.port = "COM" + std::to_string(number),
                                   .resolver = [&form, number](const std::string&) { return form.ComPortDevice(number); },
                                   .backend = nullptr,
                                   .units = args.units});
    }
    for (const std::string& port : args.ports)
        setups.push_back(LaneSetup{.port = port, .resolver = nullptr, .backend = nullptr, .units = args.units});
    return setups;
}

std::string_view endName(const LaneOutcome& outcome) {
    if (!outcome.run) return "not started";
    switch (outcome.run->end) {
    case RunEnd::finished: return "finished";
    case RunEnd::failed: return "failed";
    case RunEnd::cancelled: return "cancelled";
    case RunEnd::stopped: return "stopped";
    }
    return "failed";
}

}  // namespace

int runLanes(TForm1& form, const RunArguments& args) {
    if (!form.runControl.prepareStart()) return kUsageError;

    std::optional<LineLog> log;
    if (form.transcript.loggingToFile()) log.emplace(Transcript::logFileName(form.AppDir()));
    std::optional<SharedProduction> production;
    if (form.Options.ProductionMode)
        production.emplace(ProductionChoice{form.ProductNumbers, form.ProductBox.ItemIndex,
                                            form.PreprogrammingBox.text(), form.ProductFileNumber,
                                            form.NumberOfLabels},
                           form.ProductionLogFile, [](Transcript& t) { return makeSystemLabelPrinter(t); });
    const LaneShared shared{form.Options,        form.Files,
                            form.FromFile,       form.SerialNumbers,
                            log ? &*log : nullptr, production ? &*production : nullptr};

    const LaneAnswers answers{args.keepUserValues, args.answerYes};
    LaneTextOutput text(std::cout, std::cerr, answers,
                        form.ConnectDialog.Label1.Caption + " " + form.ConnectDialog.Label2.Caption);
    LaneJsonOutput json(std::cout, answers);
    LaneListener& listener = args.json ? static_cast<LaneListener&>(json) : text;

    Gang gang(shared, listener);
    for (LaneSetup& setup : laneSetups(form, args)) gang.addLane(std::move(setup), form.clock());
    // Blocked before the lanes' threads start, so they inherit the blocking and
    // the signals reach the loop here. As with one port, a Ctrl+C while any lane's
    // unit is being written only warns (once for all lanes); a second one stops
    // every lane.
    StopConfirmation confirmation;
    bool stoppedBySignal = false;  // a warned Ctrl+C followed by a good end is no cancellation
    StopSignals signals(form.loop, [&](StopSignal signal) {
        if (!confirmation.stopsNowOrWarns(signal, gang.unitBeingWritten(), form.clock().now(), std::cerr, "[all] "))
            return;
        stoppedBySignal = true;
        gang.stopAll();
    });
    gang.start();
    // Reports the lanes post to the window's thread (this one) come out here.
    while (!gang.finished()) {
        form.loop.waitAndDispatch(form.loop.now() + kFinishedPoll);
        form.toolkit().processPendingEvents();
    }
    gang.join();
    form.toolkit().processPendingEvents();

    bool started = false, failed = false, stopped = false;
    for (std::size_t i = 0; i < gang.size(); ++i) {
        const LaneOutcome& o = gang.outcome(i);
        started = started || o.run;
        failed = failed || !o.run || o.run->end == RunEnd::failed || o.failed > 0;
        stopped = stopped || (o.run && (o.run->end == RunEnd::stopped || o.run->end == RunEnd::cancelled));
        if (args.json)
            json.summary(gang.lane(i).port(), o.good, o.failed, endName(o));
        else
            text.summary(gang.lane(i).port(), o.good, o.failed);
    }
    if (stoppedBySignal) return kCancelled;
    if (!started) return kUsageError;
    if (failed) return kRefused;
    return stopped ? kCancelled : kAccepted;
}

}  // namespace tarrock::cli
