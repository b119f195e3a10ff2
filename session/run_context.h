#pragma once
// What a run works on: references to the state the main window owns, and the few
// window operations and later-step services it calls. Nothing here owns anything;
// every referenced object must outlive the run.

#include <cstdint>
#include <string>

namespace tarrock {

class EventLoop;
class Link;
class MessageBoxes;
class SerialNumberCounters;
class TCustomSerialPort;
class TargetCommands;
class Transcript;
struct IdentityColumn;
struct ProgressBars;
struct SessionFiles;
struct SessionOptions;
struct Sf2File;
struct TargetInfo;

// The main window as the run sees it.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    // The non-modal "Connect" dialog: centred over the window, on top.
    virtual void ShowConnectDialog() = 0;
    virtual void HideConnectDialog() = 0;
    // False once the operator has pressed Cancel or closed it.
    virtual bool ConnectDialogVisible() const = 0;
    // Progress bars to 0, "From target" labels to "---", Memo1 emptied except on the
    // first call after start-up.
    virtual void ResetDisplay() = 0;
    // Enables (true) or disables the menus and controls that could change a run's inputs.
    virtual void SetControlsIdle(bool idle) = 0;
    // The Start/Stop button: its caption ("Start" or "Stop") and whether it can be pressed.
    virtual void SetStartStopCaption(const std::string& caption) = 0;
    virtual void SetStartStopEnabled(bool enabled) = 0;
    // Shows the logon password dialog when no password is set; false when the
    // password is still empty afterwards.
    virtual bool EnsureLogonPassword() = 0;
    // A close of the window was asked for while a run was unwinding; the run has
    // now returned and the window may finish closing.
    virtual void FinishPendingClose() = 0;
};

// Production mode per unit (product resolution, labels and the production log).
// Supplied by the production layer; without it production runs are refused.
class ProductionUnit {
public:
    virtual ~ProductionUnit() = default;
    // Chooses the unit's product files for its hardware type (the run then loads
    // them with LoadSessionFiles). False after its own level-0 line.
    virtual bool ResolveProductionUnit(std::uint32_t hardwareType) = 0;
    // Prints the unit's labels. False after its own level-0 line.
    virtual bool PrintLabels() = 0;
    // Appends ProductionLogLine and a line end to the open production log, on the
    // disk before it returns. False after its own level-0 line: the unit failed.
    virtual bool WriteProductionLogLine() = 0;
};

// The update of a VX unit from a multi file. Supplied by the VX layer; without it
// a multi file for a VX unit fails the run.
class VxUnitUpdate {
public:
    virtual ~VxUnitUpdate() = default;
    // `flags`: the VX update options byte. The unit is identified by its hardware
    // type, Flash BIOS type and the low 24 bits of its Flash BIOS version. False
    // after its own level-0 line.
    virtual bool UpdateVxUnit(std::uint8_t flags, const Sf2File& file, std::uint32_t hardwareType,
                              std::uint32_t flashBiosType, std::uint32_t flashBiosVersion) = 0;
};

struct RunContext {
    EventLoop& loop;
    TCustomSerialPort& ComPort1;
    Link& link;     // the link modes, the timers and counters
    bool& RunFlag;  // a run is in progress; the owner of the run keeps it, the link reads it
    TargetCommands& commands;
    Transcript& transcript;
    SessionOptions& options;
    SessionFiles& files;
    TargetInfo& target;
    IdentityColumn& fromTarget;  // tFBVer ... tProtVer
    IdentityColumn& fromFile;    // fFBVer ... fProtVer
    ProgressBars& progress;
    MessageBoxes& boxes;
    std::string& CfgWrFileBox;   // text of the config write file box (LoadSessionFiles)
    RunWindow& window;
    SerialNumberCounters& numbers;  // config read file numbers (VX numbers: the VX layer's)
    ProductionUnit* production = nullptr;  // null: production runs are refused at Start
    VxUnitUpdate* vx = nullptr;            // null: VX multi files fail the run
};

}  // namespace tarrock
