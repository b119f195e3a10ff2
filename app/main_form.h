#pragma once
// The main window, toolkit-free: every control, menu, dialog and the whole state
// of the program (SessionOptions, transcript, identity columns, progress bars,
// production data). A front end (Qt, the command line, tests) supplies a Toolkit,
// mirrors the public state after Toolkit::stateChanged() and calls the handlers
// below when the operator acts. Handlers run on the front end's thread.
//
// Front end duties:
//  - construct with the start-up directory (the process's current directory);
//  - check boxes of the main window: call ReadConfigBoxClick() etc. with the new state;
//  - menu items: call MenuItem::OnClick of the item picked (see MainMenu());
//  - buttons and lists: call the handler named after the control;
//  - window close request: close only when FormClose() returns true (a run still
//    unwinding closes the window itself once it has returned, through
//    Toolkit::terminateApplication); window destroyed: formExit() (once);
//  - while a run is active (RunActive()), keep handling the window's events: the run
//    waits in `loop`, whose clock is expected to let the toolkit work meanwhile.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/gang_panel.h"
#include "app/memo_lines.h"
#include "app/result_panel.h"
#include "production/label_printer.h"
#include "production/production_log.h"
#include "production/production_run.h"
#include "app/toolkit.h"
#include "base/clock.h"
#include "base/display.h"
#include "base/event_loop.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/commands.h"
#include "link/link.h"
#include "serial/serial_port.h"
#include "session/lane_core.h"
#include "session/run_control.h"
#include "session/serial_numbers.h"
#include "session/target_info.h"

namespace tarrock {

inline constexpr std::string_view kApplicationTitle = "Kelm tarrock";
inline constexpr std::string_view kVersionCaption = "Kelm Tarrock Utility  Ver 3.2.18  ";
inline constexpr std::string_view kDefaultProjectName = "tarrock default.prj";
inline constexpr int kDesignedClientWidth = 657;
inline constexpr int kDesignedClientHeight = 480;
inline constexpr int kProductionGroupHeight = 90;  // window height the production group adds
// Why closing the window in the middle of a write needs the operator's word (the
// command line shows it at the first Ctrl+C).
inline constexpr std::string_view kPartlyWrittenWarning =
    "The unit is being written. If the run ends now, the unit is left partly written "
    "and may not start until it has been written again.";
inline constexpr std::string_view kMessageCaption = "Kelm Tarrock";
// Longest file name a file-name field holds; longer names are refused, never cut.
inline constexpr std::size_t kMaxFileNameLength = 260;

class TForm1 : private TranscriptView, private RunWindow {
public:
    // Start-up: SessionOptions at their start-up values, production group hidden,
    // Memo1 empty, the default project "<appDir>/tarrock default.prj" loaded, run
    // flag cleared, debug level 0, status bar written, caption set. `serialBackend`
    // carries ComPort1 (the platform's when null); port names resolve through the
    // default project's [Ports] section. `labelPrinter` prints production labels
    // (the system's printer when null).
    TForm1(Toolkit& toolkit, Clock& clock, std::filesystem::path appDir,
           std::unique_ptr<SerialBackend> serialBackend = nullptr,
           std::unique_ptr<LabelPrinter> labelPrinter = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // ---- State (read by front ends and the other layers) ----
    SessionOptions Options;
    Transcript transcript;  // WriteTranscript / SetLogging live here
    // How the last run that started ended (nothing until one has).
    std::optional<RunResult> LastRun;
    // The result panel beside the Start button, fed by the runs.
    ResultPanel Result;
    // When not empty, ComPort1 opens this device whatever port name it is given
    // (the command line's --port); else "COMn" resolves through the default project.
    std::string PortDeviceOverride;

    std::string Caption = "Kelm Tarrock Utility";
    int ClientWidth = kDesignedClientWidth;
    int ClientHeight = kDesignedClientHeight;
    // The window's size as the operator left it (project keys "Window"/"Width" and
    // "Height"), measured without the production group; 0: the designed size. A
    // front end never makes the window smaller than its designed layout.
    int WindowWidth = 0;
    int WindowHeight = 0;
    std::string SystemResult;            // status bar text
    MemoLines Memo1;                     // transcript lines shown in the window

    // Main Control group. The four check boxes' checked state is in Options
    // (ReadConfigBox, WriteConfigBox, WriteFirmwareBox, repeatBox).
    ControlState MainCtrl{"Main Control"};
    ControlState ReadConfigBox{"Read config to file"};
    ControlState WriteConfigBox{"Write config from file"};
    ControlState WriteFirmwareBox{"Update firmware"};
    ControlState repeatBox{"Repeat operation"};
    ControlState SSButton{"Start"};      // "Stop" while a run is active

    ControlState GroupBox2{"Version info / checksum"};

    ControlState GroupBox1{"Config read"};
    ControlState cfgRdFileButton{"file ->"};
    EditBoxState CfgRdFileBox;
    ControlState GroupBox3{"Config write"};
    ControlState cfgWrFileButton{"file ->"};
    EditBoxState CfgWrFileBox;
    ControlState GroupBox4{"Firmware or Multi File (.sf2) update"};
    ControlState HexFileButton{"file ->"};
    EditBoxState HexFileBox{"", true, true};

    // The window's run: one lane, built and wired as every lane of a gang is (after
    // the controls: the run reads the config write file box). The names below are
    // the window's for the lane's parts.
    LaneCore lane;
    EventLoop& loop = lane.loop;  // timers, received bytes; a run waits in it
    TSerialPort& ComPort1 = lane.port;
    bool& RunFlag = lane.RunFlag;  // a run is in progress (the link and the run read it)
    Link& link = lane.link;        // link state, Transact, the three timers
    SessionFiles& Files = lane.files;  // FirmwareImage, ConfigImage, Sf2File of the run
    TargetCommands& commands = lane.commands;  // the command set over `link`
    TargetInfo& Target = lane.target;          // what the connected unit reports
    // The Main Control group's bars: ReadConfigProgress, WriteConfigProgress, WriteFirmwareProgress.
    ProgressBars& Progress = lane.progress;
    // The "Version info / checksum" group's columns.
    IdentityColumn& FromTarget = lane.fromTarget;  // tFBVer ... tProtVer
    IdentityColumn& FromFile = lane.fromFile;      // fFBVer ... fProtVer

    ControlState ProductionGroup{"Production"};
    ListBoxState ProductBox;
    ListBoxState PreprogrammingBox;

    // Menus; MainMenu() lists them for front ends.
    MenuItem FileMenu, OpenPrjMenu, SavePrjMenu, ExitMenu;
    MenuItem SetupMenu, Communication, GangPortsMenu, FirmwareUpdateOptions, VXUpdateOptions, ConfigReadOptions,
        ConfigWriteOptions, ConfigTarget, DebugOptions, DebugLevel, LogToFile;
    MenuItem SecurityMenu, SetLogonPW, ExpertMode;
    MenuItem ToolsMenu, CreateSFD, CreateSFB, CreateLegacySFL, Productionmode, GangViewMenu;
    MenuItem About;
    // The top-level menus in order ("&File", "&Setup", "&Security", "&Tools",
    // "&About"); separators are items with Caption "-".
    std::vector<MenuItem*> MainMenu();

    // Dialogs, created with the window and kept for its lifetime.
    TConnectDialog ConnectDialog;
    TTextDialogForm TextDialogForm;
    TComboDialogForm ComboDialogForm;
    TFirmwareUpdateOptionsForm FirmwareUpdateOptionsForm;
    TConfigWriteOptionsForm ConfigWriteOptionsForm;
    TConfigReadOptionsForm ConfigReadOptionsForm;
    TCommunicationDialogForm CommunicationDialogForm;
    TConfigTargetOptionsForm ConfigTargetOptionsForm;
    TVXUpdateOptionsForm VXUpdateOptionsForm;
    TGangPortsForm GangPortsForm;

    // Production data.
    std::vector<std::string> ProductNumbers;  // parallel to ProductBox.Items
    std::vector<std::string> PreprogFiles;    // names in preprog-cfg-files
    std::string ProductFileNumber;
    int NumberOfLabels = 0;
    ProductionLog ProductionLogFile;

    const std::filesystem::path& AppDir() const { return Options.AppDir; }
    std::filesystem::path DefaultProjectPath() const { return Options.AppDir / kDefaultProjectName; }
    // The device "COM<number>" opens, for the Communication dialog to show beside it.
    std::string ComPortDevice(int number) const;
    Toolkit& toolkit() { return toolkit_; }
    Clock& clock() { return clock_; }

    // ---- Operations used by the run and production ----
    void WriteTranscript(int level, std::string_view text) { transcript.write(level, text); }
    // Opens or closes "tarrock.log"; sets the "Log to file" check mark; returns the new state.
    bool SetLogging(bool on);
    void UpdateStatusBar();
    void SetControlsIdle(bool idle) override;
    void ResetDisplay() override;
    void SetExpertLevel(int level);
    // Shows the logon password dialog; false when the password is still empty
    // afterwards (the Start button then does nothing).
    bool EnsureLogonPassword() override;

    // ---- Project files ----
    void LoadProject(const std::filesystem::path& path);
    // Writes every key of the table in its order, each on its own: a value that
    // cannot be stored (a file name with blanks at its edges or a line break) is
    // reported by its key and skipped, every other value is still saved. While
    // production mode is on, or was asked for by the project loaded but could not
    // be switched on (no catalogue), "Enabled" stays on and the operator's ordinary
    // settings stay as they stand in the file. The file is replaced durably (synced
    // before and after the rename). False after telling the operator (transcript
    // and one message box) of each problem; a file that cannot be written stays as
    // it was.
    bool SaveProject(const std::filesystem::path& path);
    // Stores the serial-number counters ("VX Serial no", and outside production
    // mode the config read "Serial number") in the default project at once and
    // durably, leaving every other line as it is: the one place that makes a number
    // handed out survive a crash or a power cut. A counter moves on (and is stored)
    // as a number is handed out, before the unit is given it, so not even a crash
    // hands a number out twice; a unit that did not take its number gives it back
    // (SerialNumberCounters). Callers that hand out numbers from several threads
    // call it one at a time (SerialNumberCounters holds its lock). Reports like
    // SaveProject.
    bool StoreSerialNumbers();

    // ---- Production mode ----
    void SetProductionMode(bool on);
    bool LoadProductCatalogue();

    // ---- Handlers ----
    void OpenPrjMenuClick();
    void SavePrjMenuClick();
    void ExitClick();  // asks first while the unit is being written, as FormClose
    void CommunicationClick();
    void FirmwareUpdateOptionsClick();
    void VXUpdateOptionsClick();
    void ConfigReadOptionsClick();
    void ConfigWriteOptionsClick();
    void ConfigTargetClick();
    void DebugLevelClick();
    void LogToFileClick();
    void SetLogonPWClick();
    void ExpertModeClick();
    void AboutClick();
    void ProductionmodeClick();
    // Tools menu: SFD, SFB and SFL files from the firmware file.
    void CreateSFDClick();
    void CreateSFBClick();
    void CreateSFLLegacyClick();
    // The gang view (Tools menu); the Gang ports dialog (Setup menu and the gang
    // view's Setup button), whose OK stores the ports in the default project
    // ([Gang] Ports) at once, for the bench to keep them. Not while a run or the
    // gang is going.
    void GangViewClick();
    void GangPortsClick();
    // The Gang ports dialog's Add and Remove buttons.
    void GangPortsAddClick();
    void GangPortsRemoveClick();
    // The gang view's close box while lanes run: asks first while a lane writes
    // its unit (kPartlyWrittenWarning), then stops every lane. False: the operator
    // said No and the lanes go on.
    bool GangViewCloseQuery();

    void HexFileButtonClick();
    void cfgRdFileButtonClick();
    void cfgWrFileButtonClick();
    void ReadConfigBoxClick(bool checked);
    void WriteConfigBoxClick(bool checked);
    void WriteFirmwareBoxClick(bool checked);
    void repeatBoxClick(bool checked);
    // The operator selected item `index` of the list.
    void ProductBoxChange(int index);
    void PreprogrammingBoxChange(int index);
    // Start: runs the session (files, password, port, RunOperation) and returns
    // when the run has ended; the window stays responsive meanwhile because the run
    // waits in `loop`. Stop while a run is in progress (the run returns later).
    void SSButtonClick();
    // The Connect dialog's Cancel button or close box.
    void ConnectDialogCancelClick();
    // A run is on the stack: started and not yet returned (also while it unwinds
    // after Stop, when RunFlag is already clear).
    bool RunActive() const { return runControl.runActive(); }
    // The run (or a lane of the gang) is writing a unit's flash or config memory:
    // ending it now leaves the unit partly written.
    bool UnitBeingWritten() const;

    // Close requested: stops a run at its next check and closes its port. While the
    // unit is being written the operator is asked first (kPartlyWrittenWarning); a
    // No leaves the run going and the window open. True: the window may close now.
    // False: it stays, because the operator said No, or because a run is still
    // unwinding (the window then ends the application itself once it has returned).
    bool FormClose();
    void formExit();   // window destroyed: saves the default project, closes the production log

private:
    // The run's view of the window (RunWindow).
    void ShowConnectDialog() override;
    void HideConnectDialog() override;
    bool ConnectDialogVisible() const override { return ConnectDialog.Visible; }
    void SetStartStopCaption(const std::string& caption) override;
    void SetStartStopEnabled(bool enabled) override;
    void FinishPendingClose() override;
    // Feeds the result panel what the run reports now.
    void showRunOnResultPanel();
    // True when no write is in progress, or the operator agrees to abandon it.
    bool confirmAbandoningWrite();
    ProductionContext productionContext();

    void addTranscriptLine(const std::string& line) override;
    void appendTranscriptText(std::string_view text) override;
    void clearMemo();
    void changed() { toolkit_.stateChanged(); }

    void initMenus();
    void setFileButtonsEnabled(bool enabled);
    void setMainCheckBoxesEnabled(bool enabled);
    void setProducts(std::vector<std::string> numbers, std::vector<std::string> items);
    void resetPreprogrammingBox();
    // Refuses (with a transcript line) a chosen file name too long for its field.
    bool acceptableFileName(const std::string& path);
    // What a file-name box shows for its field.
    std::string shownFileName(const std::string& field) const;
    // File-name field and its edit box from a project value.
    void loadFileName(std::string& field, EditBoxState& box, const std::string& value);
    // Writes each problem of a save to the transcript and all in one message box;
    // true when there were none. From another thread (a lane storing the counters)
    // the report is posted to the window's thread, which owns both.
    bool reportSaveProblems(const std::vector<std::string>& problems);
    void loadGangPorts();
    void storeGangPorts();
    void showGangPortList();

    MenuItem separator_;
    Toolkit& toolkit_;
    Clock& clock_;
    const std::thread::id windowThread_ = std::this_thread::get_id();
    bool displayResetBefore_ = false;
    // The project loaded asked for production mode, which could not be switched on.
    bool productionModePending_ = false;
    bool exited_ = false;

public:
    // What the run calls per unit, and the Start/Stop rules around it. Declared
    // last: they refer to the state above. Front ends may observe the run's states
    // through runControl.onState (the lane core's RunControl).
    std::unique_ptr<LabelPrinter> Printer;  // production labels
    ProductionRun Production;               // product files, labels, production log per unit
    // Config read and VX serial numbers, handed out to every run (and every lane of
    // a gang) and stored in the default project as they move (StoreSerialNumbers).
    SerialNumberCounters SerialNumbers;
    RunControl& runControl = lane.control;
    // The gang view's state and its lanes. Declared last, so it goes first: lanes
    // still running stop before anything they use goes.
    GangPanel Gang{*this};
};

}  // namespace tarrock
