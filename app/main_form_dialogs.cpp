// The option dialogs, the generic text and combo dialogs, and the Security menu.
#include "app/main_form.h"
#include "base/leading_number.h"

namespace tarrock {

namespace {

// The two expert passwords are compared exactly and case-sensitively in ExpertModeClick; the first
// grants expert level 1 and the second level 2.
constexpr std::string_view kExpertPasswordLevel1 = "SunDialer4";
constexpr std::string_view kExpertPasswordLevel2 = "Tamber";

// Selects the radio button for an update mode: 1 selects upgrade, 2 selects downgrade, and any
// other value, including 0 or a stray value from a project file, selects always.
void showUpdateMode(DialogForm& form, std::uint8_t mode, DialogControl& always, DialogControl& upgrade,
                    DialogControl& downgrade) {
    form.selectRadio(mode == 1 ? upgrade.Name : mode == 2 ? downgrade.Name : always.Name);
}

// Reverses showUpdateMode: upgrade gives 1, downgrade gives 2, and anything else gives 0 (always),
// so the stored mode is always 0, 1 or 2.
std::uint8_t chosenUpdateMode(const DialogControl& upgrade, const DialogControl& downgrade) {
    return upgrade.Checked ? 1 : downgrade.Checked ? 2 : 0;
}

// Production-locked controls may be used outside production mode or at any expert level.
bool productionUnlocked(const SessionOptions& o) { return !(o.ProductionMode && o.ExpertLevel == 0); }

// Returns an empty string when the index is outside the list. For example, a ComPortNumber of 0
// gives index -1 and an empty text instead of an out-of-range read.
std::string itemText(const DialogControl& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.Items.size() ? list.Items[index] : std::string();
}

}  // namespace

// Loads Options into the dialog, shows it modally and copies every control back into Options. A
// cancelled dialog still writes back whatever the controls hold.
void TForm1::FirmwareUpdateOptionsClick() {
    TFirmwareUpdateOptionsForm& f = FirmwareUpdateOptionsForm;
    const bool unlocked = productionUnlocked(Options);
    // In production mode at expert level 0, the checksum, verify, FF elimination and read-back
    // controls are disabled. They still show and return the values Options already holds.
    f.AddCsumBox.Enabled = f.BlockVerfBox.Enabled = f.ByteVerfBox.Enabled = f.codeWrFFEliminationBox.Enabled = unlocked;
    f.ReadBackNever.Enabled = f.ReadBackOnErrors.Enabled = f.ReadBackAlways.Enabled = unlocked;
    // Changing the device type can only be allowed at expert level 1 or 2, but a stored true value
    // is still shown and kept below that level.
    f.TypeChangeBox.Enabled = Options.ExpertLevel >= 1;
    showUpdateMode(f, Options.FirmwareUpdateMode, f.ButtonAlways, f.ButtonUpgrade, f.ButtonDowngrade);
    f.AddCsumBox.Checked = Options.AddChecksum;
    f.BlockVerfBox.Checked = Options.FirmwareBlockVerify;
    f.ByteVerfBox.Checked = Options.FirmwareByteVerify;
    f.TypeChangeBox.Checked = Options.AllowTypeChange;
    f.codeWrFFEliminationBox.Checked = Options.FirmwareFFElimination;
    const std::uint8_t readBack = Options.FirmwareReadBack;
    f.selectRadio(readBack == 0 ? f.ReadBackNever.Name : readBack == 2 ? f.ReadBackAlways.Name : f.ReadBackOnErrors.Name);
    toolkit_.showModal(f);
    Options.FirmwareUpdateMode = chosenUpdateMode(f.ButtonUpgrade, f.ButtonDowngrade);
    Options.AddChecksum = f.AddCsumBox.Checked;
    Options.FirmwareBlockVerify = f.BlockVerfBox.Checked;
    Options.FirmwareByteVerify = f.ByteVerfBox.Checked;
    Options.AllowTypeChange = f.TypeChangeBox.Checked;
    Options.FirmwareFFElimination = f.codeWrFFEliminationBox.Checked;
    Options.FirmwareReadBack = f.ReadBackNever.Checked ? 0 : f.ReadBackAlways.Checked ? 2 : 1;
    changed();
}

// Works like FirmwareUpdateOptionsClick. Only the byte-verify box is locked in production mode,
// and the keep and local-settings boxes stay editable.
void TForm1::VXUpdateOptionsClick() {
    TVXUpdateOptionsForm& f = VXUpdateOptionsForm;
    f.ByteVerfBox.Enabled = productionUnlocked(Options);
    f.KeepBlocksBox.Checked = Options.KeepExistingBlocks;
    f.KeepUserDataBox.Checked = Options.KeepExistingUserData;
    f.ByteVerfBox.Checked = Options.VXByteVerify;
    f.WriteLocalSettingsBox.Checked = Options.WriteLocalSettings;
    showUpdateMode(f, Options.VXUpdateMode, f.ButtonAlways, f.ButtonUpgrade, f.ButtonDowngrade);
    toolkit_.showModal(f);
    Options.KeepExistingBlocks = f.KeepBlocksBox.Checked;
    Options.KeepExistingUserData = f.KeepUserDataBox.Checked;
    Options.VXByteVerify = f.ByteVerfBox.Checked;
    Options.WriteLocalSettings = f.WriteLocalSettingsBox.Checked;
    Options.VXUpdateMode = chosenUpdateMode(f.ButtonUpgrade, f.ButtonDowngrade);
    changed();
}

// The serial number is edited as text and parsed back after the dialog closes. The edit box and
// the add-serial-number box are locked together in production mode at expert level 0.
void TForm1::ConfigReadOptionsClick() {
    TConfigReadOptionsForm& f = ConfigReadOptionsForm;
    const bool unlocked = productionUnlocked(Options);
    f.addSerialNumber.Enabled = f.serialNumberBox.Enabled = unlocked;
    // The menu colour is set only while the box is locked, so its look follows the lock.
    f.serialNumberBox.MenuColour = !unlocked;
    f.addSerialNumber.Checked = Options.AddSerialNumberToFileName;
    f.serialNumberBox.Text = std::to_string(Options.ConfigReadSerialNumber);
    f.cfgRdFFEliminationBox.Checked = Options.ConfigReadFFElimination;
    toolkit_.showModal(f);
    // After the dialog the text is cut to 254 characters before parsing, so only its leading
    // integer counts. For example, "123abc" is stored as 123.
    Options.AddSerialNumberToFileName = f.addSerialNumber.Checked;
    // Stored as 32 bits: "-1" is 4294967295, a text without digits 0.
    Options.ConfigReadSerialNumber =
        static_cast<std::uint32_t>(leadingIntegerOrZero(std::string_view(f.serialNumberBox.Text).substr(0, 254)));
    Options.ConfigReadFFElimination = f.cfgRdFFEliminationBox.Checked;
    changed();
}

void TForm1::ConfigWriteOptionsClick() {
    TConfigWriteOptionsForm& f = ConfigWriteOptionsForm;
    // Overwriting manufacturing data can only be switched at expert level 2. Below that, the box
    // keeps and returns its stored value unchanged.
    f.OverwriteMfgBox.Enabled = Options.ExpertLevel == 2;
    f.ByteVerfBox.Enabled = productionUnlocked(Options);
    f.OverwriteMfgBox.Checked = Options.AllowManufacturingWrites;
    f.ByteVerfBox.Checked = Options.ConfigWriteByteVerify;
    f.cfgWrFFEliminationBox.Checked = Options.ConfigWriteFFElimination;
    f.CfgWrMultiFileBox.Checked = Options.UseMultiFileForConfig;
    toolkit_.showModal(f);
    Options.AllowManufacturingWrites = f.OverwriteMfgBox.Checked;
    Options.ConfigWriteByteVerify = f.ByteVerfBox.Checked;
    Options.ConfigWriteFFElimination = f.cfgWrFFEliminationBox.Checked;
    Options.UseMultiFileForConfig = f.CfgWrMultiFileBox.Checked;
    changed();
}

// Target 0 is the config EEPROM, 1 the entire EEPROM and 2 the flash. Only expert level 2 can pick
// the last two or change the binary format.
void TForm1::ConfigTargetClick() {
    TConfigTargetOptionsForm& f = ConfigTargetOptionsForm;
    const bool level2 = Options.ExpertLevel == 2;
    f.ConfigTargetEntireEEPROMBox.Enabled = f.ConfigTargetFlashBox.Enabled = f.cfgUseBinaryBox.Enabled = level2;
    // An out-of-range target from a project file is clamped to 2 before it is shown. For example,
    // a stored 7 becomes the flash target even if the dialog is cancelled.
    if (Options.ConfigTarget > 2) Options.ConfigTarget = 2;
    f.selectRadio(Options.ConfigTarget == 1   ? f.ConfigTargetEntireEEPROMBox.Name
                  : Options.ConfigTarget == 2 ? f.ConfigTargetFlashBox.Name
                                              : f.ConfigTargetCfgEEPROMBox.Name);
    f.cfgUseBinaryBox.Checked = Options.ConfigBinaryFormat;
    toolkit_.showModal(f);
    // If neither the entire-EEPROM nor the flash radio is checked, the target falls back to 0.
    Options.ConfigTarget = f.ConfigTargetEntireEEPROMBox.Checked ? 1 : f.ConfigTargetFlashBox.Checked ? 2 : 0;
    // The file names are cleared only when the format actually changes. Reopening the dialog
    // without touching the box keeps the chosen files.
    if (f.cfgUseBinaryBox.Checked != Options.ConfigBinaryFormat) {
        // The chosen config files are of the other type now.
        Options.ConfigBinaryFormat = f.cfgUseBinaryBox.Checked;
        Options.ConfigReadFile.clear();
        Options.ConfigWriteFile.clear();
        CfgRdFileBox.Text.clear();
        CfgWrFileBox.Text.clear();
    }
    changed();
}

void TForm1::CommunicationClick() {
    TCommunicationDialogForm& f = CommunicationDialogForm;
    // Port numbers 1..8 map to list indexes 0..7.
    f.ComPortBox.ItemIndex = Options.ComPortNumber - 1;
    f.ComPortBox.Text = itemText(f.ComPortBox, f.ComPortBox.ItemIndex);
    f.encryptBox.Enabled = Options.ExpertLevel == 2;
    f.encryptBox.Checked = !Options.EncryptionEnabled;
    f.comSpeedBox.Checked = Options.LowSpeedOnly;
    toolkit_.showModal(f);
    // Taken as an unsigned byte: no selection (-1) gives 0, reported before it is corrected.
    std::uint8_t port = static_cast<std::uint8_t>(f.ComPortBox.ItemIndex + 1);
    WriteTranscript(1, "Selected comport:" + std::to_string(port));
    // Clamped to 1..8. For example, index 10 gives 11, which is stored as 8.
    if (port == 0) port = 1;
    if (port > 8) port = 8;
    Options.ComPortNumber = port;
    UpdateStatusBar();
    Options.EncryptionEnabled = !f.encryptBox.Checked;
    Options.LowSpeedOnly = f.comSpeedBox.Checked;
    changed();
}

// Offers debug levels 0..2, or 0..4 at expert level 2, built fresh each time because the combo
// dialog is shared.
void TForm1::DebugLevelClick() {
    TComboDialogForm& f = ComboDialogForm;
    f.ComboBox.Items.clear();
    f.ComboLabel.Caption = "Select debug level:";
    f.Caption = "Debug level";
    const int highest = Options.ExpertLevel == 2 ? 4 : 2;
    for (int level = 0; level <= highest; ++level) f.ComboBox.Items.push_back(std::to_string(level));
    // A level above what the current expert level offers is lowered before the dialog opens. For
    // example, 4 becomes 2 at level 1, and this stays even if the dialog is cancelled.
    if (Options.DebugLevel > highest) Options.DebugLevel = static_cast<std::uint8_t>(highest);
    f.ComboBox.ItemIndex = Options.DebugLevel;
    // Only an OK with an index inside the offered range changes the level. Cancel or no selection
    // keeps the current one.
    if (toolkit_.showModal(f) == ModalResult::OK && f.ComboBox.ItemIndex >= 0 && f.ComboBox.ItemIndex <= highest)
        Options.DebugLevel = static_cast<std::uint8_t>(f.ComboBox.ItemIndex);
    UpdateStatusBar();
}

// Cancel keeps the previous password. The shared text dialog is reset here because ExpertModeClick
// uses it too.
void TForm1::SetLogonPWClick() {
    TTextDialogForm& f = TextDialogForm;
    f.Caption = "Logon password";
    f.Label.Caption = "Enter target logon password:";
    f.TextBox.Text.clear();
    f.TextBox.Active = false;
    f.TextBox.PasswordChar = '*';
    if (toolkit_.showModal(f) == ModalResult::OK) Options.LogonPassword = f.TextBox.Text;
    f.TextBox.Text.clear();  // the password lives in Options only
    changed();
}

// Asks only when no password is set. Returns false if the operator cancels or confirms an empty
// text.
bool TForm1::EnsureLogonPassword() {
    if (Options.LogonPassword.empty()) SetLogonPWClick();
    return !Options.LogonPassword.empty();
}

void TForm1::ExpertModeClick() {
    TTextDialogForm& f = TextDialogForm;
    f.Caption = "Expert mode password";
    f.Label.Caption = "Enter expert mode password:";
    f.TextBox.Text.clear();
    f.TextBox.Active = true;
    f.TextBox.PasswordChar = '*';
    const bool ok = toolkit_.showModal(f) == ModalResult::OK;
    // The typed text is taken and the box cleared before the cancel check, so no password stays in
    // the shared dialog either way.
    const std::string typed = f.TextBox.Text;
    f.TextBox.Text.clear();
    if (!ok) return;
    if (typed == kExpertPasswordLevel1) {
        SetExpertLevel(1);
        toolkit_.messageBox("Warning: You are now in Kelm Expert mode level 1!", "Expert mode");
    } else if (typed == kExpertPasswordLevel2) {
        SetExpertLevel(2);
        toolkit_.messageBox("Warning: You are now in Kelm Expert mode level 2!", "Expert mode");
    } else {
        // Any text that matches neither password drops the expert level to 0. A cancelled dialog
        // leaves the level as it was.
        SetExpertLevel(0);
        toolkit_.messageBox("Incorrect password", "Expert mode");
    }
}

}  // namespace tarrock
