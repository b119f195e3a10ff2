#pragma once
// One lane's run: the objects a run works on and their wiring. The event loop it
// waits in, the serial port, the run flag, the link (timers, sequence bits, seed
// counter, cipher mode), the target commands, the session's files, what the unit
// reports, the identity columns, the progress bars, the VX updater and the
// Start/Stop rules around the run. The main window owns one for its single-unit
// run, each lane of a gang owns one, so both run through the same code.
//
// Everything here belongs to the thread that runs `loop` (the window's thread, or
// a gang lane's own). What stays the owner's comes in a LaneOwner: its transcript,
// the operator's choices, the message boxes, the window as the run sees it, the
// config write file box and the serial-number counters.

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/display.h"
#include "base/event_loop.h"
#include "files/session_files.h"
#include "link/commands.h"
#include "link/link.h"
#include "serial/serial_port.h"
#include "session/run_control.h"
#include "session/target_info.h"
#include "session/vx_update.h"

namespace tarrock {

// Makes the line to the unit, given the lane's own loop (an in-process simulated
// unit lives there). Null, or a null line: the platform's serial port.
using SerialBackendFactory = std::function<std::unique_ptr<SerialBackend>(EventLoop&)>;

// What the owner of a lane's run keeps for it. Everything must outlive the core.
struct LaneOwner {
    Clock& clock;
    Transcript& transcript;
    SessionOptions& options;
    MessageBoxes& boxes;
    RunWindow& window;
    std::string& cfgWrFileBox;      // text of the config write file box
    SerialNumberCounters& numbers;  // config read and VX serial numbers
};

class LaneCore {
public:
    // `resolver` names the device a port opens. The run starts from `startFiles` and
    // `startFromFile` (a gang lane's copy of what its gang loaded once; the window loads
    // its own at Start). Production mode's per-unit services are built on `files`
    // afterwards and handed over with control.setProduction().
    LaneCore(const LaneOwner& owner, const SerialBackendFactory& backend, PortResolver resolver,
             const SessionFiles& startFiles = {}, const IdentityColumn& startFromFile = {});
    LaneCore(const LaneCore&) = delete;
    LaneCore& operator=(const LaneCore&) = delete;

    // The run is writing the unit's flash or config memory: ending it now leaves
    // the unit partly written.
    bool unitBeingWritten() const { return RunFlag && progress.UnitBeingWritten; }

    EventLoop loop;  // timers, received bytes; the run waits in it
    TSerialPort port;
    bool RunFlag = false;  // a run is in progress; the link and the run read it
    Link link;
    SessionFiles files;  // firmware, config images and multi file of the run
    TargetInfo target;   // what the connected unit reports
    IdentityColumn fromTarget;
    IdentityColumn fromFile;
    ProgressBars progress;
    TargetCommands commands;  // the command set over `link`
    VxUpdater vx;             // VX units from a multi file
    RunControl control;
};

}  // namespace tarrock
