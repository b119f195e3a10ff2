/*
 * Builds every dialog's controls (kind, caption, enclosing frame, button result) and implements
 * the lookup and radio-group helpers shared by all DialogForm subclasses. The helpers in the
 * anonymous namespace fill a DialogControl field by field. Each form's constructor initialises its
 * members from them, then sets form-level flags such as StayOnTop, CloseBoxMeansOK, the focused
 * control (Active) or the default button. control() and selectRadio() walk whatever controls()
 * returns, so they see exactly the controls a derived form lists there, in that order. No radio
 * button starts checked here, and Enabled keeps its default of true.
 */
#include "app/dialogs.h"

namespace tarrock {

namespace {

// Every other helper builds on this one. Frame defaults to "", which puts the control directly in
// the dialog rather than inside a group box. A non-empty frame must equal the Name of a Frame
// control exactly, or the control is grouped nowhere.
DialogControl make(std::string name, ControlKind kind, std::string caption, std::string frame = "") {
    DialogControl c;
    c.Name = std::move(name);
    c.Kind = kind;
    c.Caption = std::move(caption);
    c.Frame = std::move(frame);
    return c;
}

// Buttons made here sit outside any Frame. isDefault true makes the button the one Enter presses.
// The Result is what a front end reports when the button closes the dialog; a button left with
// None (from make) acts through OnClick instead.
DialogControl button(std::string name, std::string caption, ModalResult result, bool isDefault = false) {
    DialogControl c = make(std::move(name), ControlKind::Button, std::move(caption));
    c.Result = result;
    c.Default = isDefault;
    return c;
}

// The single closing button of the option dialogs: named "Button1", closes with ModalResult::OK
// and is the default.
DialogControl okButton() { return button("Button1", "OK", ModalResult::OK, true); }

}  // namespace

// Linear search over a fresh vector from controls(); the first control whose Name matches wins,
// and an unknown name gives nullptr. The returned pointer addresses a member of the form, so it is
// valid only as long as the form itself.
DialogControl* DialogForm::control(const std::string& name) {
    for (DialogControl* c : controls())
        if (c->Name == name) return c;
    return nullptr;
}

void DialogForm::selectRadio(const std::string& name) {
    DialogControl* chosen = control(name);
    // An unknown name, or a control that is not a radio button, leaves every control unchanged, so
    // check boxes cannot be altered through this call.
    if (!chosen || chosen->Kind != ControlKind::RadioButton) return;
    // Grouping is by Frame string, so two radio groups in one dialog stay independent. For
    // example, in the firmware options form, selecting "ReadBackAlways" unchecks ReadBackNever and
    // ReadBackOnErrors but leaves ButtonAlways, ButtonUpgrade and ButtonDowngrade as they were.
    // Radio buttons with Frame "" would form one group of their own.
    for (DialogControl* c : controls())
        if (c->Kind == ControlKind::RadioButton && c->Frame == chosen->Frame) c->Checked = c == chosen;
}

TConnectDialog::TConnectDialog()
    : DialogForm("ConnectDialog", "Connect"),
      Label1(make("Label1", ControlKind::Label, "Connect power cable and set target")),
      Label2(make("Label2", ControlKind::Label, "power switch to \"on\"-position")),
      CancelButton(button("CancelButton", "Cancel", ModalResult::Cancel)) {
    // Kept on top so the prompt stays visible over the main window; Cancel is its only button and
    // no button is default.
    StayOnTop = true;
}

// Caption and label text start empty; they are filled for each use.
TTextDialogForm::TTextDialogForm()
    : DialogForm("TextDialogForm", ""),
      Label(make("Label", ControlKind::Label, "")),
      TextBox(make("TextBox", ControlKind::Edit, "")),
      OKButton(button("OKButton", "OK", ModalResult::OK, true)),
      CancelButton(button("CancelButton", "Cancel", ModalResult::Cancel)) {
    // The text box gets the focus so typing starts at once; OK is the default, so Enter accepts
    // the text.
    TextBox.Active = true;
}

TComboDialogForm::TComboDialogForm()
    : DialogForm("ComboDialogForm", ""),
      ComboLabel(make("ComboLabel", ControlKind::Label, "")),
      ComboBox(make("ComboBox", ControlKind::DropDownList, "")),
      // Enter takes the choice, as in every other dialog with an OK button.
      OKButton(button("OKButton", "OK", ModalResult::OK, true)),
      CancelButton(button("CancelButton", "Cancel", ModalResult::Cancel)) {
    // The list gets the focus so the arrow keys change the choice immediately.
    ComboBox.Active = true;
    StayOnTop = true;
}

// Two radio groups (update mode, read back) and a group of check boxes. Each radio button's Frame
// names the group it belongs to, which is what keeps the mode choice and the read-back choice
// independent in selectRadio.
TFirmwareUpdateOptionsForm::TFirmwareUpdateOptionsForm()
    : DialogForm("FirmwareUpdateOptionsForm", "Firmware update options"),
      FwUpdateModeGroup(make("FwUpdateModeGroup", ControlKind::Frame, "Update mode")),
      ButtonAlways(make("ButtonAlways", ControlKind::RadioButton,
                        "Always update, regardless of existing firmware version", "FwUpdateModeGroup")),
      ButtonUpgrade(make("ButtonUpgrade", ControlKind::RadioButton, "Update if existing firmware is older (upgrade)",
                         "FwUpdateModeGroup")),
      ButtonDowngrade(make("ButtonDowngrade", ControlKind::RadioButton,
                           "Update if existing firmware is newer (downgrade)", "FwUpdateModeGroup")),
      FwUpdateMiscGroup(make("FwUpdateMiscGroup", ControlKind::Frame, "Miscellaneous options")),
      AddCsumBox(make("AddCsumBox", ControlKind::CheckBox, "Calculate and add checksum to firmware",
                      "FwUpdateMiscGroup")),
      BlockVerfBox(make("BlockVerfBox", ControlKind::CheckBox, "Block verify after write operation",
                        "FwUpdateMiscGroup")),
      ByteVerfBox(make("ByteVerfBox", ControlKind::CheckBox, "Byte verify after write operation", "FwUpdateMiscGroup")),
      TypeChangeBox(make("TypeChangeBox", ControlKind::CheckBox, "Allow firmware type change", "FwUpdateMiscGroup")),
      codeWrFFEliminationBox(make("codeWrFFEliminationBox", ControlKind::CheckBox, "Use FF elimination (if available)",
                                  "FwUpdateMiscGroup")),
      ReadBackGroup(make("ReadBackGroup", ControlKind::Frame, "Read back written flash")),
      ReadBackNever(make("ReadBackNever", ControlKind::RadioButton, "never", "ReadBackGroup")),
      ReadBackOnErrors(make("ReadBackOnErrors", ControlKind::RadioButton, "when the line had errors", "ReadBackGroup")),
      ReadBackAlways(make("ReadBackAlways", ControlKind::RadioButton, "always", "ReadBackGroup")),
      Button1(okButton()) {
    // With OK as the only button, a close by the close box must keep the operator's edits too.
    CloseBoxMeansOK = true;
}

TVXUpdateOptionsForm::TVXUpdateOptionsForm()
    : DialogForm("VXUpdateOptionsForm", "VX Update options"),
      MainUpdateOptionsGroup(make("MainUpdateOptionsGroup", ControlKind::Frame, "Miscellaneous options")),
      KeepBlocksBox(make("KeepBlocksBox", ControlKind::CheckBox, "Keep and upgrade existing blocks in VX",
                         "MainUpdateOptionsGroup")),
      KeepUserDataBox(make("KeepUserDataBox", ControlKind::CheckBox, "Keep existing user configuration data in VX",
                           "MainUpdateOptionsGroup")),
      ByteVerfBox(make("ByteVerfBox", ControlKind::CheckBox, "Byte verify after write operation",
                       "MainUpdateOptionsGroup")),
      WriteLocalSettingsBox(make("WriteLocalSettingsBox", ControlKind::CheckBox, "Write local settings to VX",
                                 "MainUpdateOptionsGroup")),
      BlockUpdateOptionsGroup(make("BlockUpdateOptionsGroup", ControlKind::Frame, "VX-II block update mode")),
      ButtonAlways(make("ButtonAlways", ControlKind::RadioButton, "Always update, regardless of existing block version",
                        "BlockUpdateOptionsGroup")),
      ButtonUpgrade(make("ButtonUpgrade", ControlKind::RadioButton, "Update if existing block is older (upgrade)",
                         "BlockUpdateOptionsGroup")),
      ButtonDowngrade(make("ButtonDowngrade", ControlKind::RadioButton, "Update if existing block is newer (downgrade)",
                           "BlockUpdateOptionsGroup")),
      Button1(okButton()) {
    // Same rule as the firmware options: one OK button, so the close box keeps the edits.
    CloseBoxMeansOK = true;
}

// The serial-number edit box and its label sit inside the serial-number frame, so a front end
// draws them in that group box.
TConfigReadOptionsForm::TConfigReadOptionsForm()
    : DialogForm("ConfigReadOptionsForm", "Config read options"),
      configReadOptionsMiscGroup(make("configReadOptionsMiscGroup", ControlKind::Frame, "Serial number")),
      addSerialNumber(make("addSerialNumber", ControlKind::CheckBox, "Add serial number to file name",
                           "configReadOptionsMiscGroup")),
      Label1(make("Label1", ControlKind::Label, "Serial number:", "configReadOptionsMiscGroup")),
      serialNumberBox(make("serialNumberBox", ControlKind::Edit, "", "configReadOptionsMiscGroup")),
      GroupBox1(make("GroupBox1", ControlKind::Frame, "Miscellaneous")),
      cfgRdFFEliminationBox(make("cfgRdFFEliminationBox", ControlKind::CheckBox, "Use FF elimination if available",
                                 "GroupBox1")),
      Button1(okButton()) {
    // Same close-box rule as the other option dialogs.
    CloseBoxMeansOK = true;
}

TConfigWriteOptionsForm::TConfigWriteOptionsForm()
    : DialogForm("ConfigWriteOptionsForm", "Config write options"),
      cfgWriteOptionsMiscGroup(make("cfgWriteOptionsMiscGroup", ControlKind::Frame, "Miscellaneous options")),
      OverwriteMfgBox(make("OverwriteMfgBox", ControlKind::CheckBox, "Allow writes to manufacturing area",
                           "cfgWriteOptionsMiscGroup")),
      ByteVerfBox(make("ByteVerfBox", ControlKind::CheckBox, "Byte verify after write operation",
                       "cfgWriteOptionsMiscGroup")),
      cfgWrFFEliminationBox(make("cfgWrFFEliminationBox", ControlKind::CheckBox, "Use FF elimination if available",
                                 "cfgWriteOptionsMiscGroup")),
      CfgWrMultiFileBox(make("CfgWrMultiFileBox", ControlKind::CheckBox, "Use Multi File for config, if available",
                             "cfgWriteOptionsMiscGroup")),
      Button1(okButton()) {
    // Same close-box rule as the other option dialogs.
    CloseBoxMeansOK = true;
}

// Three radio buttons in RadioGroup1 choose the config target; the binary-format check box lives
// in a separate frame.
TConfigTargetOptionsForm::TConfigTargetOptionsForm()
    : DialogForm("ConfigTargetOptionsForm", "Config target options"),
      RadioGroup1(make("RadioGroup1", ControlKind::Frame, "Config target")),
      ConfigTargetCfgEEPROMBox(make("ConfigTargetCfgEEPROMBox", ControlKind::RadioButton,
                                    "Configuration part of EEPROM", "RadioGroup1")),
      ConfigTargetEntireEEPROMBox(make("ConfigTargetEntireEEPROMBox", ControlKind::RadioButton, "Entire EEPROM area",
                                       "RadioGroup1")),
      ConfigTargetFlashBox(make("ConfigTargetFlashBox", ControlKind::RadioButton, "Entire Data Flash area",
                                "RadioGroup1")),
      GroupBox1(make("GroupBox1", ControlKind::Frame, "Miscellaneous")),
      cfgUseBinaryBox(make("cfgUseBinaryBox", ControlKind::CheckBox, "Use binary file format", "GroupBox1")),
      Button1(okButton()) {
    // Same close-box rule as the other option dialogs.
    CloseBoxMeansOK = true;
}

TCommunicationDialogForm::TCommunicationDialogForm()
    : DialogForm("CommunicationDialogForm", "Communication setup"),
      communicationSetupComportGroup(make("communicationSetupComportGroup", ControlKind::Frame, "Comport")),
      ComPortBox(make("ComPortBox", ControlKind::EditCombo, "", "communicationSetupComportGroup")),
      comSpeedBox(make("comSpeedBox", ControlKind::CheckBox, "Use low speed only (9600 Baud)")),
      encryptBox(make("encryptBox", ControlKind::CheckBox, "Bypass data encryption")),
      Button1(okButton()) {
    CloseBoxMeansOK = true;
    // Offers COM1 to COM8. Because ComPortBox is an EditCombo, the operator may also type a name
    // that is not in this list, leaving ItemIndex at -1.
    for (int n = 1; n <= 8; ++n) ComPortBox.Items.push_back("COM" + std::to_string(n));
}

// The only dialog here whose buttons act inside it: Add and Remove are made without a ModalResult,
// so they run OnClick instead of closing the dialog.
TGangPortsForm::TGangPortsForm()
    : DialogForm("GangPortsForm", "Gang ports"),
      PortsGroup(make("PortsGroup", ControlKind::Frame, "Ports (one lane each)")),
      PortList(make("PortList", ControlKind::ListBox, "", "PortsGroup")),
      PortLabel(make("PortLabel", ControlKind::Label, "Port:", "PortsGroup")),
      PortBox(make("PortBox", ControlKind::EditCombo, "", "PortsGroup")),
      // Enter adds the port typed; OK takes the list.
      AddButton(make("AddButton", ControlKind::Button, "&Add", "PortsGroup")),
      RemoveButton(make("RemoveButton", ControlKind::Button, "&Remove", "PortsGroup")),
      OKButton(button("OKButton", "OK", ModalResult::OK)),
      CancelButton(button("CancelButton", "Cancel", ModalResult::Cancel)) {
    // Set after construction because make() has no default flag. It makes Enter add the typed
    // port, while OK, which is not default, must be clicked to take the list.
    AddButton.Default = true;
    PortBox.Active = true;
    // Same COM1 to COM8 suggestions as the communication dialog; other names may be typed.
    for (int n = 1; n <= 8; ++n) PortBox.Items.push_back("COM" + std::to_string(n));
}

}  // namespace tarrock
