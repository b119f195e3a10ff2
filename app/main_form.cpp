/*
 * Builds the main window's state and carries its menu wiring, transcript mirroring, control
 * enabling and closing logic. The constructor wires the lane to the transcript, options and
 * serial-number counters, then builds the menus and loads the default project. Each handler
 * updates Options or the controls and ends with changed(), which tells the toolkit to read the
 * public state again. Transcript output goes to Memo1 and is mirrored to the toolkit. Closing asks
 * confirmAbandoningWrite, stops the gang and lets runControl decide whether the window may go,
 * while formExit saves the project only once.
 */
#include "app/main_form.h"

#include "app/port_names.h"
#include "files/sector_image.h"
#include "files/sfd.h"

namespace tarrock {

namespace {

// Name identifies the item for front ends; Caption is its shown text, with "-" marking a
// separator.
MenuItem menuItem(std::string name, std::string caption) {
    MenuItem item;
    item.Name = std::move(name);
    item.Caption = std::move(caption);
    return item;
}

}  // namespace

TForm1::TForm1(Toolkit& toolkit, Clock& clock, std::filesystem::path appDir,
               std::unique_ptr<SerialBackend> serialBackend, std::unique_ptr<LabelPrinter> labelPrinter)
    : transcript(clock, Options.DebugLevel),
      lane(LaneOwner{clock, transcript, Options, toolkit, *this, CfgWrFileBox.Text, SerialNumbers},
           [&serialBackend](EventLoop&) { return std::move(serialBackend); },
           [this](const std::string& port) {
               // PortDeviceOverride is read each time the lane asks for a device, so setting it
               // after construction still takes effect; when it is empty, the port name resolves
               // through the default project.
               return PortDeviceOverride.empty() ? resolvePortDevice(DefaultProjectPath(), port) : PortDeviceOverride;
           }),
      toolkit_(toolkit),
      clock_(clock),
      Printer(labelPrinter ? std::move(labelPrinter) : makeSystemLabelPrinter(transcript)),
      Production(productionContext()),
      SerialNumbers(Options, [this] { StoreSerialNumbers(); }) {
    // runControl is lane.control, and it learns of Production only once that member has been built
    // above.
    runControl.setProduction(&Production);
    // From here on, transcript lines reach Memo1 and the toolkit; the destructor removes the view
    // again, so the transcript does not call into a form that is gone.
    transcript.setView(this);
    initMenus();
    ProductionGroup.Visible = false;
    // With the production group hidden, the window starts shorter: 480 - 90 = 390.
    ClientHeight = kDesignedClientHeight - kProductionGroupHeight;
    Memo1.clear();
    Options.AppDir = std::move(appDir);
    // This has to come after AppDir is set, because DefaultProjectPath is AppDir joined with
    // "tarrock default.prj".
    LoadProject(DefaultProjectPath());
    loadGangPorts();
    RunFlag = false;
    // Whatever the project load did to DebugLevel, start-up leaves it at 0 before the status bar
    // is written.
    Options.DebugLevel = 0;
    UpdateStatusBar();
    Caption = std::string(kVersionCaption);
    changed();
}

TForm1::~TForm1() { transcript.setView(nullptr); }

void TForm1::initMenus() {
    FileMenu = menuItem("FileMenu", "&File");
    OpenPrjMenu = menuItem("OpenPrjMenu", "&Open Project...");
    SavePrjMenu = menuItem("SavePrjMenu", "&Save Project...");
    ExitMenu = menuItem("ExitMenu", "E&xit");
    SetupMenu = menuItem("SetupMenu", "&Setup");
    Communication = menuItem("Communication", "&Communication...");
    GangPortsMenu = menuItem("GangPortsMenu", "&Gang ports...");
    FirmwareUpdateOptions = menuItem("FirmwareUpdateOptions", "&Firmware update options...");
    VXUpdateOptions = menuItem("VXUpdateOptions", "&VX update options...");
    ConfigReadOptions = menuItem("ConfigReadOptions", "Config &read options...");
    ConfigWriteOptions = menuItem("ConfigWriteOptions", "Config &write options...");
    ConfigTarget = menuItem("ConfigTarget", "Config &target options...");
    DebugOptions = menuItem("DebugOptions", "&Debug options");
    DebugLevel = menuItem("DebugLevel", "Debug level...");
    LogToFile = menuItem("LogToFile", "Log to file");
    SecurityMenu = menuItem("SecurityMenu", "&Security");
    SetLogonPW = menuItem("SetLogonPW", "Set &Logon Password...");
    ExpertMode = menuItem("ExpertMode", "Kelm &Expert mode...");
    ToolsMenu = menuItem("ToolsMenu", "&Tools");
    CreateSFD = menuItem("CreateSFD", "&Create SFD file...");
    CreateSFB = menuItem("CreateSFB", "Create SF&B file...");
    CreateLegacySFL = menuItem("CreateLegacySFL", "Create legacy mode SFL file...");
    Productionmode = menuItem("Productionmode", "&Production mode");
    GangViewMenu = menuItem("GangViewMenu", "&Gang view...");
    About = menuItem("About", "&About");
    // The three file-creating tools start disabled; only SetExpertLevel(2) enables them.
    CreateSFD.Enabled = CreateSFB.Enabled = CreateLegacySFL.Enabled = false;

    // One separator entry serves every menu: it carries no state.
    separator_ = menuItem("", "-");
    // Items point at members of this form, so the menu tree is valid only as long as the form,
    // which cannot be copied.
    FileMenu.Items = {&OpenPrjMenu, &SavePrjMenu, &separator_, &ExitMenu};
    SetupMenu.Items = {&Communication,     &GangPortsMenu,      &separator_,         &FirmwareUpdateOptions, &separator_,
                       &VXUpdateOptions,   &separator_,         &ConfigReadOptions,     &ConfigWriteOptions,
                       &ConfigTarget,      &separator_,         &DebugOptions};
    DebugOptions.Items = {&DebugLevel, &LogToFile};
    SecurityMenu.Items = {&SetLogonPW, &separator_, &ExpertMode};
    ToolsMenu.Items = {&CreateSFD, &CreateSFB, &CreateLegacySFL, &Productionmode, &separator_, &GangViewMenu};

    OpenPrjMenu.OnClick = [this] { OpenPrjMenuClick(); };
    SavePrjMenu.OnClick = [this] { SavePrjMenuClick(); };
    ExitMenu.OnClick = [this] { ExitClick(); };
    Communication.OnClick = [this] { CommunicationClick(); };
    FirmwareUpdateOptions.OnClick = [this] { FirmwareUpdateOptionsClick(); };
    VXUpdateOptions.OnClick = [this] { VXUpdateOptionsClick(); };
    ConfigReadOptions.OnClick = [this] { ConfigReadOptionsClick(); };
    ConfigWriteOptions.OnClick = [this] { ConfigWriteOptionsClick(); };
    ConfigTarget.OnClick = [this] { ConfigTargetClick(); };
    DebugLevel.OnClick = [this] { DebugLevelClick(); };
    LogToFile.OnClick = [this] { LogToFileClick(); };
    SetLogonPW.OnClick = [this] { SetLogonPWClick(); };
    ExpertMode.OnClick = [this] { ExpertModeClick(); };
    CreateSFD.OnClick = [this] { CreateSFDClick(); };
    CreateSFB.OnClick = [this] { CreateSFBClick(); };
    CreateLegacySFL.OnClick = [this] { CreateSFLLegacyClick(); };
    Productionmode.OnClick = [this] { ProductionmodeClick(); };
    GangViewMenu.OnClick = [this] { GangViewClick(); };
    GangPortsMenu.OnClick = [this] { GangPortsClick(); };
    // The Gang ports dialog's buttons are wired here too, since they call back into the form.
    GangPortsForm.AddButton.OnClick = [this] { GangPortsAddClick(); };
    GangPortsForm.RemoveButton.OnClick = [this] { GangPortsRemoveClick(); };
    About.OnClick = [this] { AboutClick(); };
}

std::string TForm1::ComPortDevice(int number) const {
    // The override wins for every number; otherwise "COM3", for example, is looked up in the
    // default project's port names.
    if (!PortDeviceOverride.empty()) return PortDeviceOverride;
    return resolvePortDevice(DefaultProjectPath(), "COM" + std::to_string(number));
}

std::vector<MenuItem*> TForm1::MainMenu() { return {&FileMenu, &SetupMenu, &SecurityMenu, &ToolsMenu, &About}; }

// ---- Transcript view (Memo1) ----

void TForm1::addTranscriptLine(const std::string& line) {
    // Memo1 keeps the window's own copy of the line, and the toolkit call lets a front end mirror
    // the same line.
    Memo1.addLine(line);
    toolkit_.memoLineAdded(line);
}

void TForm1::appendTranscriptText(std::string_view text) {
    Memo1.appendText(text);
    toolkit_.memoTextAppended(text);
}

void TForm1::clearMemo() {
    Memo1.clear();
    toolkit_.memoCleared();
}

bool TForm1::SetLogging(bool on) {
    // Transcript decides whether logging actually came on, and both Options and the check mark
    // follow its answer rather than the request, so a failed open leaves both off.
    const bool logging = transcript.setLogging(on, Options.AppDir);
    Options.LogToFile = logging;
    LogToFile.Checked = logging;
    changed();
    return logging;
}

// ---- Window operations ----

void TForm1::UpdateStatusBar() {
    // Example: port 3, expert level 2 and debug level 1 give "COM3 Kelm Expert mode level 2  Debug
    // level: 1 ".
    std::string text = "COM" + std::to_string(Options.ComPortNumber) + " ";
    if (Options.ExpertLevel == 1) text += "Kelm Expert mode level 1  ";
    if (Options.ExpertLevel == 2) text += "Kelm Expert mode level 2  ";
    if (Options.DebugLevel > 0) text += "Debug level: " + std::to_string(Options.DebugLevel) + " ";
    SystemResult = text;
    changed();
}

void TForm1::setFileButtonsEnabled(bool enabled) {
    cfgRdFileButton.Enabled = cfgWrFileButton.Enabled = HexFileButton.Enabled = enabled;
}

void TForm1::setMainCheckBoxesEnabled(bool enabled) {
    ReadConfigBox.Enabled = WriteConfigBox.Enabled = WriteFirmwareBox.Enabled = repeatBox.Enabled = enabled;
}

void TForm1::SetControlsIdle(bool idle) {
    FileMenu.Enabled = SetupMenu.Enabled = SecurityMenu.Enabled = ToolsMenu.Enabled = About.Enabled = idle;
    // Outside production mode the check boxes and file buttons follow idle. In production mode,
    // going busy disables them and going idle leaves them as they are.
    if (!Options.ProductionMode) {
        setMainCheckBoxesEnabled(idle);
        setFileButtonsEnabled(idle);
    } else {
        ProductBox.Enabled = idle;
        // The preprogramming list is enabled only with more than one entry, so a single entry
        // cannot be changed.
        PreprogrammingBox.Enabled = idle && PreprogrammingBox.Items.size() > 1;
        if (!idle) {
            setMainCheckBoxesEnabled(false);
            setFileButtonsEnabled(false);
        }
    }
    changed();
}

void TForm1::ResetDisplay() {
    Progress = ProgressBars{};
    FromTarget.reset();
    // The first reset keeps Memo1, so whatever was written before the first run stays on screen;
    // each later reset clears it.
    if (displayResetBefore_) clearMemo();
    displayResetBefore_ = true;
    if (Options.ProductionMode) {
        // In production mode both file boxes are emptied at every reset.
        CfgWrFileBox.Text.clear();
        HexFileBox.Text.clear();
    }
    changed();
}

void TForm1::SetExpertLevel(int level) {
    // Every privilege is revoked first, so a level other than 1 or 2 leaves level 0 with
    // everything off.
    Options.ExpertLevel = 0;
    CreateSFD.Enabled = CreateSFB.Enabled = CreateLegacySFL.Enabled = false;
    Options.AllowManufacturingWrites = false;
    Options.AllowTypeChange = false;
    // No frame may leave unscrambled once the level that allowed it is gone.
    Options.EncryptionEnabled = true;
    CommunicationDialogForm.encryptBox.Checked = false;
    Options.ConfigTarget = 0;
    if (level == 1) Options.ExpertLevel = 1;
    if (level == 2) {
        Options.ExpertLevel = 2;
        CreateSFD.Enabled = CreateSFB.Enabled = CreateLegacySFL.Enabled = true;
    }
    // Below level 2 the debug level is capped at 2: for example, expert level 1 with debug level 4
    // becomes debug level 2.
    if (Options.ExpertLevel < 2 && Options.DebugLevel > 2) Options.DebugLevel = 2;
    UpdateStatusBar();
}

// ---- Simple handlers ----

void TForm1::AboutClick() { toolkit_.messageBox(std::string(kVersionCaption), "About"); }

// Toggles from the current check mark; SetLogging then sets the mark to whatever state logging
// actually reached.
void TForm1::LogToFileClick() { SetLogging(!LogToFile.Checked); }

void TForm1::ReadConfigBoxClick(bool checked) {
    Options.ReadConfigBox = checked;
    changed();
}
void TForm1::WriteConfigBoxClick(bool checked) {
    Options.WriteConfigBox = checked;
    changed();
}
void TForm1::WriteFirmwareBoxClick(bool checked) {
    Options.WriteFirmwareBox = checked;
    changed();
}
void TForm1::repeatBoxClick(bool checked) {
    Options.repeatBox = checked;
    changed();
}

void TForm1::CreateSFDClick() {
    CreateSFDFile({transcript, Options, FromFile, toolkit_}, Files.firmware, Options.FirmwareFile, link.SeedCounter);
    changed();
}

void TForm1::CreateSFBClick() {
    // SFB and legacy SFL files differ only in the SectorImageMode passed.
    WriteSectorImageFile({transcript, Options, FromFile, toolkit_}, Files.firmware, Options.FirmwareFile,
                         SectorImageMode::Standard, link.SeedCounter);
    changed();
}

void TForm1::CreateSFLLegacyClick() {
    WriteSectorImageFile({transcript, Options, FromFile, toolkit_}, Files.firmware, Options.FirmwareFile,
                         SectorImageMode::Legacy, link.SeedCounter);
    changed();
}

void TForm1::ConnectDialogCancelClick() {
    ConnectDialog.Visible = false;
    changed();
}

// ---- Closing ----

bool TForm1::FormClose() {
    // A No from the operator leaves the run going and the window open.
    if (!confirmAbandoningWrite()) return false;
    // The run ends at its next check; its port closes now, as Exit closes it.
    if (RunFlag) ComPort1.Close();
    Gang.stopAll();  // the lanes are let go as the window goes (formExit)
    // False while a run is still on the stack; that run ends the application itself once it has
    // returned.
    return runControl.RequestClose();
}

void TForm1::ExitClick() {
    if (!confirmAbandoningWrite()) return;
    // Unlike FormClose, Exit clears RunFlag itself and closes the port whether or not a run is
    // going.
    RunFlag = false;
    ComPort1.Close();
    Gang.stopAll();
    // A run still on the stack ends the application once it has unwound.
    if (runControl.RequestClose()) toolkit_.terminateApplication();
}

void TForm1::formExit() {
    // The guard makes a second call do nothing, so the project is saved and the gang finished only
    // once.
    if (exited_) return;
    exited_ = true;
    Gang.finish();  // the lanes move the counters saved below
    RunFlag = false;
    SaveProject(DefaultProjectPath());
    if (Options.ProductionMode) ProductionLogFile.close();
}

}  // namespace tarrock
