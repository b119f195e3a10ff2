#pragma once
// Toolkit-free state of the program's dialogs. Each dialog lists its controls in
// display order; a front end builds its widgets from that list (a Frame starts a
// group box holding the controls that name it in `Frame`), lets the operator edit
// `Checked`, `Text` and `ItemIndex`, and reports how the dialog closed. Which
// control may be used (`Enabled`) and what the fields mean is decided by the main
// window's handlers (TForm1).

#include <functional>
#include <string>
#include <vector>

#include "app/controls.h"

namespace tarrock {

enum class ControlKind {
    Frame,         // group box
    Label,         // static text
    CheckBox,
    RadioButton,   // exclusive with the other radio buttons of the same Frame
    Edit,          // one-line text
    EditCombo,     // editable drop-down: Text may differ from every item (ItemIndex -1)
    DropDownList,  // drop-down list without typing
    ListBox,       // a list shown open; ItemIndex is the selected row
    Button,        // closes the dialog with its ModalResult, or acts (OnClick)
};

enum class ModalResult { None, OK, Cancel };

struct DialogControl {
    std::string Name;
    ControlKind Kind = ControlKind::Label;
    std::string Caption;
    std::string Frame;  // the Name of the Frame holding it, or "" for the dialog itself
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    bool MenuColour = false;  // edit box drawn in the menu colour (locked look)
    bool Default = false;     // the button Enter presses
    bool Active = false;      // has the focus when the dialog opens
    std::string Text;
    char PasswordChar = '\0';  // shown instead of each typed character when not '\0'
    std::vector<std::string> Items;
    int ItemIndex = -1;
    ModalResult Result = ModalResult::None;  // for buttons
    // A button that acts inside the open dialog instead of closing it (Add,
    // Remove): bound by the form's owner. A front end first stores what the
    // operator edited, calls it, then shows the controls as they are afterwards.
    std::function<void()> OnClick;
};

class DialogForm {
public:
    explicit DialogForm(std::string name, std::string caption) : Name(std::move(name)), Caption(std::move(caption)) {}
    virtual ~DialogForm() = default;
    DialogForm(const DialogForm&) = delete;
    DialogForm& operator=(const DialogForm&) = delete;

    std::string Name;     // "FirmwareUpdateOptionsForm"
    std::string Caption;  // window title
    bool StayOnTop = false;
    bool CentreOverMainWindow = true;  // place with centredPosition() before showing
    // Closing by the window's close box counts as OK (option dialogs have no Cancel).
    bool CloseBoxMeansOK = false;

    // Every control in display order (pointers into the derived form).
    virtual std::vector<DialogControl*> controls() = 0;

    // The control called `name`, or nullptr.
    DialogControl* control(const std::string& name);
    // Checks the radio button `name` and unchecks the others of its Frame.
    void selectRadio(const std::string& name);
};

// Connect box shown (non-modal, on top) while a run waits for the target. Cancel
// and the close box only hide it; the run watches its own flag.
class TConnectDialog : public DialogForm {
public:
    TConnectDialog();
    DialogControl Label1, Label2, CancelButton;
    bool Visible = false;
    std::vector<DialogControl*> controls() override { return {&Label1, &Label2, &CancelButton}; }
};

// One line of text: logon and expert passwords.
class TTextDialogForm : public DialogForm {
public:
    TTextDialogForm();
    DialogControl Label, TextBox, OKButton, CancelButton;
    std::vector<DialogControl*> controls() override { return {&Label, &TextBox, &OKButton, &CancelButton}; }
};

// A choice from a list: debug level.
class TComboDialogForm : public DialogForm {
public:
    TComboDialogForm();
    DialogControl ComboLabel, ComboBox, OKButton, CancelButton;
    std::vector<DialogControl*> controls() override { return {&ComboLabel, &ComboBox, &OKButton, &CancelButton}; }
};

class TFirmwareUpdateOptionsForm : public DialogForm {
public:
    TFirmwareUpdateOptionsForm();
    DialogControl FwUpdateModeGroup, ButtonAlways, ButtonUpgrade, ButtonDowngrade;
    DialogControl FwUpdateMiscGroup, AddCsumBox, BlockVerfBox, ByteVerfBox, TypeChangeBox, codeWrFFEliminationBox;
    DialogControl ReadBackGroup, ReadBackNever, ReadBackOnErrors, ReadBackAlways;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&FwUpdateModeGroup, &ButtonAlways,     &ButtonUpgrade,    &ButtonDowngrade, &FwUpdateMiscGroup,
                &AddCsumBox,        &BlockVerfBox,     &ByteVerfBox,      &TypeChangeBox,   &codeWrFFEliminationBox,
                &ReadBackGroup,     &ReadBackNever,    &ReadBackOnErrors, &ReadBackAlways,  &Button1};
    }
};

class TVXUpdateOptionsForm : public DialogForm {
public:
    TVXUpdateOptionsForm();
    DialogControl MainUpdateOptionsGroup, KeepBlocksBox, KeepUserDataBox, ByteVerfBox, WriteLocalSettingsBox;
    DialogControl BlockUpdateOptionsGroup, ButtonAlways, ButtonUpgrade, ButtonDowngrade;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&MainUpdateOptionsGroup, &KeepBlocksBox, &KeepUserDataBox, &ByteVerfBox, &WriteLocalSettingsBox,
                &BlockUpdateOptionsGroup, &ButtonAlways, &ButtonUpgrade, &ButtonDowngrade, &Button1};
    }
};

class TConfigReadOptionsForm : public DialogForm {
public:
    TConfigReadOptionsForm();
    DialogControl configReadOptionsMiscGroup, addSerialNumber, Label1, serialNumberBox;
    DialogControl GroupBox1, cfgRdFFEliminationBox;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&configReadOptionsMiscGroup, &addSerialNumber, &Label1, &serialNumberBox,
                &GroupBox1, &cfgRdFFEliminationBox, &Button1};
    }
};

class TConfigWriteOptionsForm : public DialogForm {
public:
    TConfigWriteOptionsForm();
    DialogControl cfgWriteOptionsMiscGroup, OverwriteMfgBox, ByteVerfBox, cfgWrFFEliminationBox, CfgWrMultiFileBox;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&cfgWriteOptionsMiscGroup, &OverwriteMfgBox, &ByteVerfBox, &cfgWrFFEliminationBox, &CfgWrMultiFileBox,
                &Button1};
    }
};

class TConfigTargetOptionsForm : public DialogForm {
public:
    TConfigTargetOptionsForm();
    DialogControl RadioGroup1, ConfigTargetCfgEEPROMBox, ConfigTargetEntireEEPROMBox, ConfigTargetFlashBox;
    DialogControl GroupBox1, cfgUseBinaryBox;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&RadioGroup1, &ConfigTargetCfgEEPROMBox, &ConfigTargetEntireEEPROMBox, &ConfigTargetFlashBox,
                &GroupBox1, &cfgUseBinaryBox, &Button1};
    }
};

class TCommunicationDialogForm : public DialogForm {
public:
    TCommunicationDialogForm();
    DialogControl communicationSetupComportGroup, ComPortBox, comSpeedBox, encryptBox;
    DialogControl Button1;
    std::vector<DialogControl*> controls() override {
        return {&communicationSetupComportGroup, &ComPortBox, &comSpeedBox, &encryptBox, &Button1};
    }
};

// The ports of the gang view, one lane each: the list shows each port with the
// device it opens; a port typed or picked in PortBox is added, the selected one
// removed. `Ports` is the list being edited while the dialog is open.
class TGangPortsForm : public DialogForm {
public:
    TGangPortsForm();
    DialogControl PortsGroup, PortList, PortLabel, PortBox, AddButton, RemoveButton;
    DialogControl OKButton, CancelButton;
    std::vector<std::string> Ports;
    std::vector<DialogControl*> controls() override {
        return {&PortsGroup, &PortList, &PortLabel, &PortBox, &AddButton, &RemoveButton, &OKButton, &CancelButton};
    }
};

}  // namespace tarrock
