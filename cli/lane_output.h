#pragma once
// How tarrock-cli shows the lanes of a run: as text, every line beginning with the
// lane's port in brackets, or as JSON events, one object a line (the schema is in
// the README). Lanes call from their own threads; each line is written whole under
// one lock, so lines of different lanes never mix.

#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

#include "gang/lane_events.h"

namespace tarrock::cli {

// Answers to questions without a terminal (lanes never read the terminal).
struct LaneAnswers {
    bool keepUserValues = true;  // the VX "Merge control" question
    bool answerYes = false;      // any other question
    bool answer(const std::string& caption) const;
};

// Text: transcript lines (and the unit's own text, a line at a time) to `out`;
// message boxes, questions and the Connect dialog's text to `err`.
class LaneTextOutput final : public LaneListener {
public:
    LaneTextOutput(std::ostream& out, std::ostream& err, LaneAnswers answers, std::string connectText)
        : out_(out), err_(err), answers_(answers), connectText_(std::move(connectText)) {}

    void laneLine(const Lane& lane, int level, std::string_view text, const std::string& line) override;
    void laneEcho(const Lane& lane, std::string_view text) override;
    void laneMessage(const Lane& lane, const std::string& text) override;
    bool laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) override;
    void lanePhase(const Lane& lane, LanePhase phase) override;
    void laneProgress(const Lane&, std::string_view, int) override {}
    void laneIdentity(const Lane&, const IdentityColumn&) override {}
    void laneResult(const Lane&, const UnitResult&) override {}
    // The lane's last words: "[PORT] units good: G, failed: F".
    void summary(const std::string& port, unsigned good, unsigned failed);

private:
    void flushEcho(const std::string& port);  // with the lock held

    std::mutex mutex_;
    std::ostream& out_;
    std::ostream& err_;
    LaneAnswers answers_;
    std::string connectText_;
    std::map<std::string, std::string> echo_;  // per port: echoed text without its line end
};

// JSON events to `out`, each with "port" and "event".
class LaneJsonOutput final : public LaneListener {
public:
    LaneJsonOutput(std::ostream& out, LaneAnswers answers) : out_(out), answers_(answers) {}

    void laneLine(const Lane& lane, int level, std::string_view text, const std::string& line) override;
    void laneEcho(const Lane& lane, std::string_view text) override;
    void laneMessage(const Lane& lane, const std::string& text) override;
    bool laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) override;
    void lanePhase(const Lane& lane, LanePhase phase) override;
    void laneProgress(const Lane& lane, std::string_view bar, int percent) override;
    void laneIdentity(const Lane& lane, const IdentityColumn& fromTarget) override;
    void laneResult(const Lane& lane, const UnitResult& result) override;
    // "summary": the lane's good and failed units and how its run ended.
    void summary(const std::string& port, unsigned good, unsigned failed, std::string_view end);

private:
    // Writes {"port":...,"event":...<fields>} and a line end.
    void emit(const std::string& port, std::string_view event, const std::string& fields);

    std::mutex mutex_;
    std::ostream& out_;
    LaneAnswers answers_;
};

// `text` as a JSON string with its quotes. Bytes that are not printable ASCII are
// escaped as \u00XX (read as Latin-1), so any bytes give valid JSON.
std::string jsonString(std::string_view text);

}  // namespace tarrock::cli
