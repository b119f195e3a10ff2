/*
 * Implements both lane listeners. The text listener keeps each port's echoed unit text pending
 * until a line end, a transcript line or the summary flushes it. The JSON listener turns every
 * event into one object through emit. Both take their mutex per event, so one event's output is
 * written whole, and both answer questions from the LaneAnswers they were given.
 */
#include "cli/lane_output.h"

#include <array>
#include <ostream>

#include "base/display.h"
#include "gang/lane.h"

namespace tarrock::cli {

namespace {

std::string prefix(const Lane& lane) { return "[" + lane.port() + "] "; }

}  // namespace

bool LaneAnswers::answer(const std::string& caption) const {
    // The caption alone picks the answer: "Merge control" gets keepUserValues and every other
    // caption gets answerYes.
    return caption == "Merge control" ? keepUserValues : answerYes;
}

// ---- Text ----

void LaneTextOutput::flushEcho(const std::string& port) {
    // The map's operator[] adds an empty entry for a port not seen before, so this also works
    // before any echo arrived.
    std::string& pending = echo_[port];
    if (pending.empty()) return;
    out_ << '[' << port << "] " << pending << '\n';
    pending.clear();
}

void LaneTextOutput::laneLine(const Lane& lane, int, std::string_view, const std::string& line) {
    const std::lock_guard lock(mutex_);
    // Flushing first puts the unit's unfinished echo line before the transcript line instead of
    // losing it or splicing it in.
    flushEcho(lane.port());
    // A line consisting of a single space prints as just the port prefix.
    out_ << prefix(lane) << (line == " " ? "" : line) << std::endl;
}

void LaneTextOutput::laneEcho(const Lane& lane, std::string_view text) {
    const std::lock_guard lock(mutex_);
    std::string& pending = echo_[lane.port()];
    for (const char c : text) {
        // CR and LF both end the pending text. For "ok\r\n", the CR prints "[PORT] ok" and the LF
        // finds nothing pending, so no empty line appears.
        if (c == '\n' || c == '\r') {
            if (!pending.empty()) flushEcho(lane.port());
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside printable ASCII are shown as '.'.
        pending += byte >= 0x20 && byte < 0x7F ? c : '.';
    }
    // Text still waiting for its line end stays in echo_ and is not written by this flush.
    out_.flush();
}

void LaneTextOutput::laneMessage(const Lane& lane, const std::string& text) {
    const std::lock_guard lock(mutex_);
    err_ << prefix(lane) << text << std::endl;
}

bool LaneTextOutput::laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) {
    // The answer is taken before locking, since LaneAnswers is only read.
    const bool yes = answers_.answer(caption);
    const std::lock_guard lock(mutex_);
    err_ << prefix(lane) << caption << ": " << text << (yes ? " Yes" : " No") << std::endl;
    return yes;
}

void LaneTextOutput::lanePhase(const Lane& lane, LanePhase phase) {
    // Only the waiting phase prints anything in text form: the Connect dialog's text.
    if (phase != LanePhase::waiting) return;
    const std::lock_guard lock(mutex_);
    err_ << prefix(lane) << connectText_ << " (Ctrl+C: Cancel)" << std::endl;
}

void LaneTextOutput::summary(const std::string& port, unsigned good, unsigned failed) {
    const std::lock_guard lock(mutex_);
    // Prints any echo the lane left without a line end before its summary line.
    flushEcho(port);
    out_ << '[' << port << "] units good: " << good << ", failed: " << failed << std::endl;
}

// ---- JSON ----

std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            json += c;
        } else {
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 15];
        }
    }
    return json + '"';
}

void LaneJsonOutput::emit(const std::string& port, std::string_view event, const std::string& fields) {
    const std::lock_guard lock(mutex_);
    // fields must begin with a comma, as every caller builds it. std::endl flushes each event.
    out_ << "{\"port\":" << jsonString(port) << ",\"event\":" << jsonString(event) << fields << '}' << std::endl;
}

void LaneJsonOutput::laneLine(const Lane& lane, int level, std::string_view text, const std::string&) {
    // JSON carries the raw text and level, while the text output prints the preformatted line.
    emit(lane.port(), "line", ",\"level\":" + std::to_string(level) + ",\"text\":" + jsonString(text));
}

void LaneJsonOutput::laneEcho(const Lane& lane, std::string_view text) {
    emit(lane.port(), "echo", ",\"text\":" + jsonString(text));
}

void LaneJsonOutput::laneMessage(const Lane& lane, const std::string& text) {
    emit(lane.port(), "message", ",\"text\":" + jsonString(text));
}

bool LaneJsonOutput::laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) {
    const bool yes = answers_.answer(caption);
    emit(lane.port(), "question",
         ",\"caption\":" + jsonString(caption) + ",\"text\":" + jsonString(text) + ",\"answer\":" + (yes ? "true" : "false"));
    return yes;
}

void LaneJsonOutput::lanePhase(const Lane& lane, LanePhase phase) {
    emit(lane.port(), "state", ",\"state\":" + jsonString(phaseName(phase)));
}

void LaneJsonOutput::laneProgress(const Lane& lane, std::string_view bar, int percent) {
    emit(lane.port(), "progress", ",\"bar\":" + jsonString(bar) + ",\"percent\":" + std::to_string(percent));
}

void LaneJsonOutput::laneIdentity(const Lane& lane, const IdentityColumn& t) {
    const std::array<std::pair<std::string_view, const std::string*>, 6> fields{{
        {"FBVer", &t.FBVer}, {"FBType", &t.FBType}, {"HWType", &t.HWType},
        {"StoredCsum", &t.StoredCsum}, {"CalcCsum", &t.CalcCsum}, {"ProtVer", &t.ProtVer},
    }};
    std::string json;
    // Every value goes out as a JSON string, in the fixed order of the array above.
    for (const auto& [name, value] : fields) json += "," + jsonString(name) + ":" + jsonString(*value);
    emit(lane.port(), "identity", json);
}

void LaneJsonOutput::laneResult(const Lane& lane, const UnitResult& r) {
    std::string json = std::string(",\"ok\":") + (r.ok ? "true" : "false") + ",\"unit\":" + std::to_string(r.unit) +
                       ",\"seconds\":" + std::to_string(r.seconds);
    // The serial appears only in production mode and the reason only for a failed unit.
    if (lane.options().ProductionMode) json += ",\"serial\":" + jsonString(r.serial);
    if (!r.ok) json += ",\"reason\":" + jsonString(r.reason);
    emit(lane.port(), "result", json);
}

void LaneJsonOutput::summary(const std::string& port, unsigned good, unsigned failed, std::string_view end) {
    emit(port, "summary",
         ",\"good\":" + std::to_string(good) + ",\"failed\":" + std::to_string(failed) + ",\"end\":" + jsonString(end));
}

}  // namespace tarrock::cli
