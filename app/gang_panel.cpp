/*
 * Runs the gang view: one Row per port mirrors its lane's state, and the panel is the LaneListener
 * through which lanes report from their own threads. setPorts fixes the ports while no gang
 * exists. start builds the objects all lanes share (an optional line log, optional shared
 * production, and LaneShared) from the window's current choices, creates one lane per port and
 * disables the window's own Start. poll() or finish() later release the gang and restore the
 * window. mutex_ guards rows_ and the transcripts, because the listener callbacks write them while
 * rows() and transcript() read them.
 */
#include "app/gang_panel.h"

#include <algorithm>

#include "app/main_form.h"
#include "app/port_names.h"
#include "gang/gang.h"
#include "gang/line_log.h"
#include "gang/shared_production.h"

namespace tarrock {

namespace {

// laneLine drops the oldest line once a lane holds this many, so a long run keeps a bounded
// transcript.
constexpr std::size_t kMaxTranscriptLines = 5000;  // per lane; older lines go

std::string stateText(LanePhase phase) {
    // Only the waiting phase gets its own wording; every other phase shows phaseName's text.
    return phase == LanePhase::waiting ? "waiting for a unit" : std::string(phaseName(phase));
}

RowColour colourOf(LanePhase phase) {
    switch (phase) {
    case LanePhase::passed: return RowColour::passed;
    case LanePhase::failed: return RowColour::failed;
    case LanePhase::connecting:
    case LanePhase::writing:
    case LanePhase::verifying: return RowColour::busy;
    // Any phase not listed, waiting included, draws as idle.
    default: return RowColour::idle;
    }
}

GangRow freshRow(const std::string& port) {
    GangRow row;
    row.port = port;
    row.state = "idle";
    return row;
}

// "COMn" as a number 1-8, else nothing.
std::optional<int> comNumber(const std::string& port) {
    // Exactly four characters, "COM" and one digit 1 to 8, case-sensitive. "COM3" gives 3, while
    // "COM9", "COM10" and "com3" give nothing.
    if (port.size() != 4 || !port.starts_with("COM") || port[3] < '1' || port[3] > '8') return std::nullopt;
    return port[3] - '0';
}

}  // namespace

GangPanel::GangPanel(TForm1& form) : form_(form) {}

GangPanel::~GangPanel() {
    // Lanes are told to stop before the gang is released, since releasing it waits for them.
    if (gang_) gang_->stopAll();
    gang_.reset();  // joins the lanes
}

void GangPanel::setPorts(const std::vector<std::string>& ports) {
    // Ignored while a gang exists, so rows never change under running lanes. Empty names are
    // skipped, and a name samePortName matches to one already kept is skipped too, so the first
    // spelling stays. For example, {"COM1", "", "COM2", "COM1"} leaves COM1 and COM2. The rows are
    // rebuilt, which drops counters and transcripts.
    if (running()) return;
    ports_.clear();
    for (const std::string& port : ports)
        if (!port.empty() && std::ranges::none_of(ports_, [&](const std::string& kept) { return samePortName(kept, port); }))
            ports_.push_back(port);
    const std::lock_guard lock(mutex_);
    rows_.clear();
    for (const std::string& port : ports_) rows_.push_back(Row{freshRow(port), false, {}});
}

std::string GangPanel::deviceOf(const std::string& port) const {
    const std::optional<int> n = comNumber(port);
    // Numbered COM ports go through the window's ComPortDevice on each call; other names pass
    // through unchanged.
    return n ? form_.ComPortDevice(*n) : port;
}

bool GangPanel::canSetup() const { return !running() && !form_.RunActive(); }

bool GangPanel::canStart() const { return canSetup() && !ports_.empty() && form_.SSButton.Enabled; }

bool GangPanel::start() {
    // prepareStart is reached only after the cheaper checks pass; when it fails, nothing has been
    // built yet.
    if (!canStart() || !form_.runControl.prepareStart()) return false;
    TForm1& f = form_;
    log_ = f.transcript.loggingToFile() ? std::make_unique<LineLog>(Transcript::logFileName(f.AppDir())) : nullptr;
    production_ = f.Options.ProductionMode
                      ? std::make_unique<SharedProduction>(
                            ProductionChoice{f.ProductNumbers, f.ProductBox.ItemIndex, f.PreprogrammingBox.text(),
                                             f.ProductFileNumber, f.NumberOfLabels},
                            f.ProductionLogFile, [](Transcript& t) { return makeSystemLabelPrinter(t); })
                      : nullptr;
    shared_ = std::make_unique<LaneShared>(
        LaneShared{f.Options, f.Files, f.FromFile, f.SerialNumbers, log_.get(), production_.get()});
    // A copy is passed because setPorts clears ports_ before reading its argument, so passing
    // ports_ itself would empty the list. This must also happen before gang_ is set, since
    // setPorts does nothing while running.
    setPorts(std::vector<std::string>(ports_));  // fresh rows
    gang_ = std::make_unique<Gang>(*shared_, static_cast<LaneListener&>(*this));
    for (const std::string& port : ports_) {
        // Resolved as the lane opens its port, so a mapping edited meanwhile counts.
        PortResolver resolver = [this, port](const std::string&) { return deviceOf(port); };
        // Without the lineOf hook the lane gets an empty LaneLine, meaning the serial port and
        // clock_.
        const LaneLine line = lineOf ? lineOf(port) : LaneLine{};
        gang_->addLane(LaneSetup{.port = port, .resolver = resolver, .backend = line.backend, .units = {}},
                       line.clock ? *line.clock : clock_);
    }
    // No run of the window's own beside the gang: it would share the gang's state.
    startEnabled_ = f.SSButton.Enabled;
    f.SSButton.Enabled = false;
    f.SetControlsIdle(false);
    gang_->start();
    return true;
}

void GangPanel::stopAll() {
    if (!gang_) return;
    gang_->stopAll();
    const std::lock_guard lock(mutex_);
    // Marked stopping so unitBeingWritten no longer counts these lanes.
    for (Row& row : rows_) row.stopping = true;
}

void GangPanel::stop(std::size_t lane) {
    if (!gang_) return;
    gang_->stop(lane);
    const std::lock_guard lock(mutex_);
    if (lane < rows_.size()) rows_[lane].stopping = true;
}

bool GangPanel::poll() {
    // Acts only once every lane has finished. Resetting gang_ makes running() false, which allows
    // setup again before the window's controls are restored.
    if (!gang_ || !gang_->finished()) return false;
    gang_.reset();
    form_.SSButton.Enabled = startEnabled_;
    form_.SetControlsIdle(true);
    return true;
}

void GangPanel::finish() {
    if (!gang_) return;
    gang_->stopAll();
    // join blocks until every lane has returned, so the poll() after it always releases the gang.
    gang_->join();
    poll();
}

bool GangPanel::unitBeingWritten() const {
    if (!running()) return false;
    const std::lock_guard lock(mutex_);
    // A lane told to stop is ending its unit already: the operator has decided.
    for (std::size_t i = 0; i < gang_->size() && i < rows_.size(); ++i)
        if (!rows_[i].stopping && gang_->lane(i).unitBeingWritten()) return true;
    return false;
}

std::vector<GangRow> GangPanel::rows() const {
    const std::lock_guard lock(mutex_);
    std::vector<GangRow> rows;
    for (const Row& row : rows_) rows.push_back(row.shown);
    return rows;
}

std::vector<std::string> GangPanel::transcript(std::size_t lane) const {
    const std::lock_guard lock(mutex_);
    return lane < rows_.size() ? rows_[lane].transcript : std::vector<std::string>{};
}

GangPanel::Row& GangPanel::rowOf(const Lane& lane) {
    for (Row& row : rows_)
        if (row.shown.port == lane.port()) return row;
    return rows_.emplace_back(Row{freshRow(lane.port()), false, {}});
}

void GangPanel::laneLine(const Lane& lane, int, std::string_view, const std::string& line) {
    const std::lock_guard lock(mutex_);
    std::vector<std::string>& lines = rowOf(lane).transcript;
    if (lines.size() >= kMaxTranscriptLines) lines.erase(lines.begin());
    // The level and plain text are ignored; a line consisting of one space is stored as an empty
    // line.
    lines.push_back(line == " " ? std::string() : line);
}

void GangPanel::laneMessage(const Lane& lane, const std::string& text) {
    const std::lock_guard lock(mutex_);
    rowOf(lane).transcript.push_back(text);
}

bool GangPanel::laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) {
    // No lane may hold a dialog open over the others: the user's values are kept
    // ("Merge control"), anything else is answered No.
    const bool yes = caption == "Merge control";
    // For example, caption "Merge control" returns true and logs "Merge control: <text> Yes"; any
    // other caption is logged with " No".
    laneMessage(lane, caption + ": " + text + (yes ? " Yes" : " No"));
    return yes;
}

void GangPanel::lanePhase(const Lane& lane, LanePhase phase) {
    const std::lock_guard lock(mutex_);
    GangRow& row = rowOf(lane).shown;
    row.state = stateText(phase);
    row.colour = colourOf(phase);
    // Connecting starts a new unit: its progress, result and serial number clear, while the good
    // and failed counters keep accumulating.
    if (phase == LanePhase::connecting) {
        row.progress = 0;
        row.result.clear();
        row.serial.clear();
    }
}

void GangPanel::laneProgress(const Lane& lane, std::string_view, int percent) {
    const std::lock_guard lock(mutex_);
    // Whichever progress bar reported last sets the percentage; the bar's name is ignored.
    rowOf(lane).shown.progress = percent;
}

void GangPanel::laneResult(const Lane& lane, const UnitResult& result) {
    const std::lock_guard lock(mutex_);
    GangRow& row = rowOf(lane).shown;
    row.serial = result.serial;
    // For example, a passed unit that took 12 seconds shows "passed (12 s)" and increments good; a
    // failure shows its reason and increments failed.
    row.result = result.ok ? "passed (" + std::to_string(result.seconds) + " s)" : "failed: " + result.reason;
    ++(result.ok ? row.good : row.failed);
}

}  // namespace tarrock
