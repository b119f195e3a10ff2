#pragma once
// What a lane tells the world as its run goes on: transcript lines, the unit's own
// text, message boxes and questions, the phase of the unit in hand, its progress
// bars and identity, and one result per unit. Every call comes from the lane's own
// thread; a listener that serves several lanes guards what they share.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarrock {

class Lane;
struct IdentityColumn;

// Where a lane's unit is, as an operator at the bench needs to see it.
enum class LanePhase {
    idle,        // not started, or the run has ended without a unit
    waiting,     // waiting for a unit (the Connect dialog would show)
    connecting,  // the unit announced itself: logon, identity, link set-up
    writing,     // firmware or configuration going to (or coming from) the unit
    verifying,   // the written firmware is being checked
    passed,      // the last unit passed
    failed,      // the last unit failed, or the lane could not start
    stopped,     // stopped by the operator
};

std::string_view phaseName(LanePhase phase);

// The end of one unit in a lane.
struct UnitResult {
    bool ok = false;
    unsigned unit = 0;           // the unit's number in its lane, from 1
    std::uint32_t seconds = 0;   // elapsed since the unit announced itself
    std::string serial;          // production mode: the unit's serial number text
    std::string reason;          // a failure: the last level-0 line before it
};

class LaneListener {
public:
    virtual ~LaneListener() = default;
    // A transcript line: its level, its text, and the line as the memo shows it.
    virtual void laneLine(const Lane& lane, int level, std::string_view text, const std::string& line) = 0;
    // Characters the unit sent while the lane waited for it.
    virtual void laneEcho(const Lane& lane, std::string_view text) = 0;
    // A message box's text.
    virtual void laneMessage(const Lane& lane, const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool laneQuestion(const Lane& lane, const std::string& text, const std::string& caption) = 0;
    virtual void lanePhase(const Lane& lane, LanePhase phase) = 0;
    // `bar`: "readConfig", "writeConfig" or "firmware"; percent 0-100.
    virtual void laneProgress(const Lane& lane, std::string_view bar, int percent) = 0;
    // The "From target" column after it changed.
    virtual void laneIdentity(const Lane& lane, const IdentityColumn& fromTarget) = 0;
    virtual void laneResult(const Lane& lane, const UnitResult& result) = 0;
};

}  // namespace tarrock
