// Main window operations, menus, and the three "file ->" buttons.
#include "app_fixture.h"

using namespace tarrock;
using tarrock::testing::spit;

namespace {

// One product with product file number 7, which is enough for production mode to be switched on.
const char* const kCatalogue =
    "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=1\nDesc=d\n";

}  // namespace

class MainFormTest : public tarrock::testing::AppTest {};

struct StatusCase {
    int port, expert, debug;
    const char* text;
};

class StatusBar : public MainFormTest, public ::testing::WithParamInterface<StatusCase> {};

// The status text is the port, then the expert mode part when the expert level is above 0, then
// the debug part when the debug level is above 0, each part ending in blanks: {3, 2, 4} gives all
// three parts.
TEST_P(StatusBar, ShowsPortExpertAndDebugLevel) {
    TForm1& f = start();
    f.Options.ComPortNumber = static_cast<std::uint8_t>(GetParam().port);
    f.Options.ExpertLevel = static_cast<std::uint8_t>(GetParam().expert);
    f.Options.DebugLevel = static_cast<std::uint8_t>(GetParam().debug);
    f.UpdateStatusBar();
    EXPECT_EQ(f.SystemResult, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBar,
                         ::testing::Values(StatusCase{1, 0, 0, "COM1 "},
                                           StatusCase{3, 2, 4, "COM3 Kelm Expert mode level 2  Debug level: 4 "},
                                           StatusCase{8, 1, 0, "COM8 Kelm Expert mode level 1  "},
                                           StatusCase{2, 0, 1, "COM2 Debug level: 1 "}));

// Every enable rule of the window, for expert levels 0/1/2 with production mode off and on,
// idle and busy.
struct IdleCase {
    int expert;
    bool production;
};

class ControlsIdle : public MainFormTest, public ::testing::WithParamInterface<IdleCase> {};

// A catalogue is written first because production mode needs one to switch on.
TEST_P(ControlsIdle, FollowTheRunAndProductionMode) {
    spit(dir / "product.ini", kCatalogue);
    TForm1& f = start();
    if (GetParam().production) f.SetProductionMode(true);
    f.SetExpertLevel(GetParam().expert);
    const bool production = GetParam().production;
    const bool level2 = GetParam().expert == 2;
    const auto menus = [&] {
        return std::vector<bool>{f.FileMenu.Enabled, f.SetupMenu.Enabled, f.SecurityMenu.Enabled, f.ToolsMenu.Enabled,
                                 f.About.Enabled};
    };
    const auto inputs = [&] {
        return std::vector<bool>{f.ReadConfigBox.Enabled, f.WriteConfigBox.Enabled,  f.WriteFirmwareBox.Enabled,
                                 f.repeatBox.Enabled,     f.cfgRdFileButton.Enabled, f.cfgWrFileButton.Enabled,
                                 f.HexFileButton.Enabled};
    };
    // The three file tools depend only on expert level 2, not on production mode or on a run.
    EXPECT_EQ(f.CreateSFD.Enabled, level2);
    EXPECT_EQ(f.CreateSFB.Enabled, level2);
    EXPECT_EQ(f.CreateLegacySFL.Enabled, level2);

    // While busy, all five menus and all seven file and option inputs are off, and in production
    // mode so are its two boxes.
    f.SetControlsIdle(false);
    EXPECT_EQ(menus(), std::vector<bool>(5, false));
    EXPECT_EQ(inputs(), std::vector<bool>(7, false));
    EXPECT_FALSE(f.ProductBox.Enabled && production);
    EXPECT_FALSE(f.PreprogrammingBox.Enabled && production);

    f.SetControlsIdle(true);
    EXPECT_EQ(menus(), std::vector<bool>(5, true));
    // When idle, the menus come back, but the inputs only outside production mode, where the
    // chosen product stands in for them.
    EXPECT_EQ(inputs(), std::vector<bool>(7, !production));
    if (production) {
        EXPECT_TRUE(f.ProductBox.Enabled);
        EXPECT_FALSE(f.PreprogrammingBox.Enabled);  // holds only "None"
        EXPECT_TRUE(f.ProductionGroup.Visible);
        // Production mode leaves the expert level set after it as it is.
        EXPECT_EQ(f.Options.ExpertLevel, GetParam().expert);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsIdle,
                         ::testing::Values(IdleCase{0, false}, IdleCase{1, false}, IdleCase{2, false},
                                           IdleCase{0, true}, IdleCase{1, true}, IdleCase{2, true}));

// The first reset keeps the memo, which holds the start-up lines; each later reset empties it and
// the toolkit's copy. Target fields read "---" and progress reads 0 either way.
TEST_F(MainFormTest, ResetDisplayKeepsMemoOnlyTheFirstTime) {
    TForm1& f = start();
    f.WriteTranscript(0, "start-up line");
    f.FromTarget.FBVer = "1.2.3";
    f.Progress.WriteFirmwareProgress = 50;
    f.ResetDisplay();
    EXPECT_TRUE(memoHas("start-up line"));
    EXPECT_EQ(f.FromTarget.FBVer, "---");
    EXPECT_EQ(f.Progress.WriteFirmwareProgress, 0);
    f.ResetDisplay();
    EXPECT_TRUE(f.Memo1.empty());
    EXPECT_TRUE(toolkit.memo.empty());
}

// In production mode, a reset also empties the write file box and the firmware file box.
TEST_F(MainFormTest, ResetDisplayInProductionModeEmptiesFileBoxes) {
    spit(dir / "product.ini", kCatalogue);
    TForm1& f = start();
    f.SetProductionMode(true);
    f.CfgWrFileBox.Text = "w.cfg";
    f.HexFileBox.Text = "fw.hex";
    f.ResetDisplay();
    EXPECT_EQ(f.CfgWrFileBox.Text, "");
    EXPECT_EQ(f.HexFileBox.Text, "");
}

// A wrong password drops the level to 0 and undoes what the higher levels allowed: debug level
// capped at 2, encryption forced on, manufacturing writes and type changes off, config target 0,
// tools disabled, and the status bar redrawn.
TEST_F(MainFormTest, DroppingTheExpertLevelLocksEverythingAgain) {
    TForm1& f = start();
    f.SetExpertLevel(2);
    f.Options.DebugLevel = 4;
    f.Options.EncryptionEnabled = false;
    f.CommunicationDialogForm.encryptBox.Checked = true;
    f.Options.AllowManufacturingWrites = f.Options.AllowTypeChange = true;
    f.Options.ConfigTarget = 2;
    // The next text dialog gets this text as its answer.
    toolkit.scriptText("wrong");
    f.ExpertModeClick();
    EXPECT_EQ(f.Options.ExpertLevel, 0);
    EXPECT_EQ(f.Options.DebugLevel, 2);
    EXPECT_TRUE(f.Options.EncryptionEnabled);
    EXPECT_FALSE(f.CommunicationDialogForm.encryptBox.Checked);
    EXPECT_FALSE(f.Options.AllowManufacturingWrites || f.Options.AllowTypeChange);
    EXPECT_EQ(f.Options.ConfigTarget, 0);
    EXPECT_FALSE(f.CreateSFD.Enabled);
    EXPECT_EQ(f.SystemResult, "COM1 Debug level: 2 ");
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, "Incorrect password");
    EXPECT_EQ(toolkit.messages[0].Caption, "Expert mode");
}

struct PasswordCase {
    const char* typed;
    int level;
    const char* message;
};

class ExpertPassword : public MainFormTest, public ::testing::WithParamInterface<PasswordCase> {};

// Only the exact spellings raise the level, and every attempt ends in exactly one message. The
// dialog is set up as a masked password prompt.
TEST_P(ExpertPassword, SetsTheLevelAndSaysSo) {
    TForm1& f = start();
    toolkit.scriptText(GetParam().typed);
    f.ExpertModeClick();
    EXPECT_EQ(f.Options.ExpertLevel, GetParam().level);
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, GetParam().message);
    EXPECT_EQ(f.TextDialogForm.Caption, "Expert mode password");
    EXPECT_EQ(f.TextDialogForm.Label.Caption, "Enter expert mode password:");
    EXPECT_EQ(f.TextDialogForm.TextBox.PasswordChar, '*');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpertPassword,
    ::testing::Values(PasswordCase{"SunDialer4", 1, "Warning: You are now in Kelm Expert mode level 1!"},
                      PasswordCase{"Tamber", 2, "Warning: You are now in Kelm Expert mode level 2!"},
                      PasswordCase{"tamber", 0, "Incorrect password"},
                      PasswordCase{"", 0, "Incorrect password"}));

// Cancel keeps the current level and shows no message.
TEST_F(MainFormTest, CancelledExpertDialogChangesNothing) {
    TForm1& f = start();
    f.SetExpertLevel(2);
    toolkit.scriptDialog([](DialogForm&) { return ModalResult::Cancel; });
    f.ExpertModeClick();
    EXPECT_EQ(f.Options.ExpertLevel, 2);
    EXPECT_TRUE(toolkit.messages.empty());
}

// Cancel keeps the old password; OK stores the typed one and leaves the text box empty.
TEST_F(MainFormTest, LogonPasswordDialog) {
    TForm1& f = start();
    toolkit.scriptDialog([](DialogForm&) { return ModalResult::Cancel; });
    f.SetLogonPWClick();
    EXPECT_EQ(f.Options.LogonPassword, "");
    EXPECT_EQ(f.TextDialogForm.Caption, "Logon password");
    EXPECT_EQ(f.TextDialogForm.Label.Caption, "Enter target logon password:");
    toolkit.scriptText("secret");
    f.SetLogonPWClick();
    EXPECT_EQ(f.Options.LogonPassword, "secret");
    EXPECT_EQ(f.TextDialogForm.TextBox.Text, "");
}

// Start without a logon password first asks for one; cancelling that prompt leaves the window
// idle, with Start still showing.
TEST_F(MainFormTest, StartWithoutPasswordDoesNothingWhenPromptIsCancelled) {
    TForm1& f = start();
    f.SSButtonClick();
    EXPECT_EQ(toolkit.dialogsShown, std::vector<std::string>{"TextDialogForm"});
    EXPECT_EQ(f.SSButton.Caption, "Start");
    EXPECT_FALSE(f.RunFlag);
}

// Below level 2 the choices are 0 to 2. At level 2 there are five, the current level is
// preselected, and Cancel keeps it.
TEST_F(MainFormTest, DebugLevelChoiceDependsOnExpertLevel) {
    TForm1& f = start();
    toolkit.scriptDialog([](DialogForm& d) {
        EXPECT_EQ(d.Caption, "Debug level");
        auto& combo = static_cast<TComboDialogForm&>(d);
        EXPECT_EQ(combo.ComboLabel.Caption, "Select debug level:");
        EXPECT_EQ(combo.ComboBox.Items, (std::vector<std::string>{"0", "1", "2"}));
        combo.ComboBox.ItemIndex = 2;
        return ModalResult::OK;
    });
    f.DebugLevelClick();
    EXPECT_EQ(f.Options.DebugLevel, 2);
    EXPECT_EQ(f.SystemResult, "COM1 Debug level: 2 ");

    f.SetExpertLevel(2);
    toolkit.scriptDialog([](DialogForm& d) {
        auto& combo = static_cast<TComboDialogForm&>(d);
        EXPECT_EQ(combo.ComboBox.Items.size(), 5u);
        EXPECT_EQ(combo.ComboBox.ItemIndex, 2);
        combo.ComboBox.ItemIndex = 4;
        return ModalResult::Cancel;
    });
    f.DebugLevelClick();
    EXPECT_EQ(f.Options.DebugLevel, 2);
}

// The port number is the list index plus one, so index 2 selects COM3. The speed box sets low
// speed only, and the encryption box is disabled below expert level 2.
TEST_F(MainFormTest, CommunicationDialogSetsPortAndEncryption) {
    TForm1& f = start();
    f.Options.DebugLevel = 1;
    toolkit.scriptDialog([](DialogForm& d) {
        auto& c = static_cast<TCommunicationDialogForm&>(d);
        EXPECT_EQ(c.ComPortBox.ItemIndex, 0);
        EXPECT_FALSE(c.encryptBox.Enabled);
        c.ComPortBox.ItemIndex = 2;
        c.comSpeedBox.Checked = true;
        return ModalResult::OK;
    });
    f.CommunicationClick();
    EXPECT_EQ(f.Options.ComPortNumber, 3);
    EXPECT_TRUE(f.Options.LowSpeedOnly);
    EXPECT_TRUE(memoHas("Selected comport:3"));
    EXPECT_EQ(f.SystemResult, "COM3 Debug level: 1 ");

    f.SetExpertLevel(2);
    toolkit.scriptDialog([](DialogForm& d) {
        auto& c = static_cast<TCommunicationDialogForm&>(d);
        EXPECT_TRUE(c.encryptBox.Enabled);
        c.encryptBox.Checked = true;
        // A typed name that matches no entry logs port 0 but leaves port 1. The dialog's choices
        // are applied even when it is closed by its close box, and a checked encryption box turns
        // encryption off.
        c.ComPortBox.Text = "COM77";  // typed, matches no entry
        c.ComPortBox.ItemIndex = -1;
        return ModalResult::None;      // closed by the close box
    });
    f.CommunicationClick();
    EXPECT_TRUE(memoHas("Selected comport:0"));
    EXPECT_EQ(f.Options.ComPortNumber, 1);
    EXPECT_FALSE(f.Options.EncryptionEnabled);
}

TEST_F(MainFormTest, AboutBox) {
    start().AboutClick();
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, "Kelm Tarrock Utility  Ver 3.2.18  ");
    EXPECT_EQ(toolkit.messages[0].Caption, "About");
}

// There are five top-level menus, and the File menu's third item is a separator. About and Exit
// run their handlers when clicked.
TEST_F(MainFormTest, MenusAreBuiltAndBound) {
    TForm1& f = start();
    const std::vector<MenuItem*> menu = f.MainMenu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0]->Caption, "&File");
    EXPECT_EQ(menu[4]->Caption, "&About");
    EXPECT_TRUE(menu[0]->Items[2]->isSeparator());
    EXPECT_EQ(f.DebugOptions.Items.size(), 2u);
    f.About.OnClick();
    EXPECT_EQ(toolkit.messages.size(), 1u);
    f.ExitMenu.OnClick();
    EXPECT_TRUE(toolkit.terminated);
}

// A file that opens replaces the shown firmware file; one that does not is logged, and the
// previous file stays.
TEST_F(MainFormTest, FirmwareFileThatDoesNotOpenKeepsThePreviousFileShown) {
    spit(dir / "good.hex", ":00000001FF\n");
    TForm1& f = start();
    f.Options.DebugLevel = 2;
    toolkit.scriptFile((dir / "good.hex").string());
    f.HexFileButtonClick();
    EXPECT_EQ(f.Options.FirmwareFile, (dir / "good.hex").string());
    EXPECT_EQ(f.HexFileBox.Text, (dir / "good.hex").string());
    EXPECT_TRUE(memoHas("Selected file: " + (dir / "good.hex").string()));

    toolkit.scriptFile((dir / "missing.hex").string());
    f.HexFileButtonClick();
    EXPECT_EQ(f.Options.FirmwareFile, (dir / "good.hex").string());
    EXPECT_EQ(f.HexFileBox.Text, (dir / "good.hex").string());
    EXPECT_TRUE(memoHas("Could not open file " + (dir / "missing.hex").string()));

    // The next dialog starts from the file last taken and offers the firmware extensions.
    const FileDialogRequest& second = toolkit.fileRequests[1];
    EXPECT_EQ(second.InitialDir, (dir / "good.hex").string());
    EXPECT_EQ(second.DefaultExt, "hex");
    EXPECT_EQ(second.Filter,
              "Hex/SFD/SF2 files (*.hex,*.s19,*.s28,*.bnk,*.sfd,*.sf2)|*.HEX;*.S19;*.S28;*.BNK;*.SFD;*.SF2");
}

// Names longer than 260 characters are refused with a memo line; the read file stays at the
// directory and its box stays empty.
TEST_F(MainFormTest, OverlongFileNamesAreRefused) {
    TForm1& f = start();
    const std::string longName = (dir / std::string(270, 'x')).string();
    toolkit.scriptFile(longName);
    f.cfgRdFileButtonClick();
    EXPECT_EQ(f.Options.ConfigReadFile, dir.string());
    EXPECT_EQ(f.CfgRdFileBox.Text, "");
    EXPECT_TRUE(memoHas("Error: File name longer than 260 characters: " + longName));
}

// The read file is an output, so a path in a folder that does not exist is taken as it is; binary
// format selects the .bin filter.
TEST_F(MainFormTest, ConfigReadFileIsTakenWithoutTest) {
    TForm1& f = start();
    f.Options.ConfigReadFile.clear();
    f.Options.ConfigBinaryFormat = true;
    toolkit.scriptFile("/nowhere/out.bin");
    f.cfgRdFileButtonClick();
    EXPECT_EQ(f.Options.ConfigReadFile, "/nowhere/out.bin");
    EXPECT_EQ(f.CfgRdFileBox.Text, "/nowhere/out.bin");
    EXPECT_EQ(toolkit.fileRequests[0].InitialDir, dir.string());
    EXPECT_EQ(toolkit.fileRequests[0].Filter, "Config files (*.bin)|*.bin");
}

// At debug level 4, a text-format write file is listed in the memo line by line: the 300-character
// line comes out as 254 characters, then 46.
TEST_F(MainFormTest, ConfigWriteFileIsListedAtDebugLevelFourInTextFormat) {
    spit(dir / "w.cfg", "0000: 01 02\r\n" + std::string(300, 'A') + "\n");
    TForm1& f = start();
    f.Options.DebugLevel = 4;
    toolkit.scriptFile((dir / "w.cfg").string());
    f.cfgWrFileButtonClick();
    EXPECT_EQ(f.Options.ConfigWriteFile, (dir / "w.cfg").string());
    EXPECT_TRUE(memoHas(": 0000: 01 02"));
    EXPECT_TRUE(memoHas(": " + std::string(254, 'A')));
    EXPECT_TRUE(memoHas(": " + std::string(46, 'A')));
    EXPECT_EQ(toolkit.fileRequests[0].Filter, "Config files (*.cfg)|*.CFG");

    // In binary format nothing is listed.
    f.Options.ConfigBinaryFormat = true;
    const std::size_t lines = f.Memo1.size();
    toolkit.scriptFile((dir / "w.cfg").string());
    f.cfgWrFileButtonClick();
    EXPECT_EQ(f.Memo1.size(), lines + 1);  // only "Selected config write file: ..."
    EXPECT_EQ(toolkit.fileRequests[1].Filter, "Config files (*.bin)|*.BIN");

    // A write file that does not open is logged, and the previous choice stays.
    toolkit.scriptFile((dir / "none.cfg").string());
    f.cfgWrFileButtonClick();
    EXPECT_EQ(f.Options.ConfigWriteFile, (dir / "w.cfg").string());
    EXPECT_EQ(f.CfgWrFileBox.Text, (dir / "w.cfg").string());
    EXPECT_TRUE(memoHas("Could not open config file " + (dir / "none.cfg").string()));
}

// Close and Exit both clear the run flag. Exit also ends the application, and formExit writes the
// default project.
TEST_F(MainFormTest, CloseAndExitClearTheRunFlag) {
    TForm1& f = start();
    f.RunFlag = true;
    f.FormClose();
    EXPECT_FALSE(f.RunFlag);
    f.RunFlag = true;
    f.ExitClick();
    EXPECT_FALSE(f.RunFlag);
    EXPECT_TRUE(toolkit.terminated);
    f.formExit();
    EXPECT_TRUE(std::filesystem::exists(defaultProject()));
}

// SFD creation needs a hex, s19, s28 or bnk source, so an .sf2 file is refused; SFB and legacy SFL
// creation still start from it.
TEST_F(MainFormTest, ToolsCommandsWorkOnTheFirmwareFile) {
    TForm1& f = start();
    f.Options.FirmwareFile = (dir / "image.sf2").string();
    f.CreateSFDClick();
    EXPECT_TRUE(memoHas("Error: Incorrect file selected. Must be a hex, s19, s28 or bnk file!"));
    f.CreateSFBClick();
    f.CreateSFLLegacyClick();
    EXPECT_TRUE(memoHas("Creating standard mode SFB file..."));
    EXPECT_TRUE(memoHas("Creating legacy mode SFL file..."));
}

// Stop clears both the window's and the link's run flags, restores Start, hides the connect dialog
// and re-enables the controls. It reports the cancel only in the memo, with no message box.
TEST_F(MainFormTest, StopEndsTheRunQuietly) {
    TForm1& f = start();
    f.RunFlag = true;
    f.SSButton.Caption = "Stop";
    f.ConnectDialog.Visible = true;
    f.SetControlsIdle(false);
    f.SSButtonClick();
    EXPECT_FALSE(f.RunFlag);
    EXPECT_FALSE(f.link.RunFlag);
    EXPECT_EQ(f.SSButton.Caption, "Start");
    EXPECT_FALSE(f.ConnectDialog.Visible);
    EXPECT_TRUE(f.FileMenu.Enabled && f.ReadConfigBox.Enabled);
    EXPECT_TRUE(memoHas("Operation cancelled by user"));
    EXPECT_TRUE(toolkit.messages.empty());
}
