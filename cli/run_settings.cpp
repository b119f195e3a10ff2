/*
 * Makes the operator's choices on a TForm1 by running its own click handlers and answering the
 * dialogs they open through the HeadlessToolkit. Three tables map field names to what holds them:
 * option dialog fields (opening handler, control kind and control names), file fields (button,
 * handler and the SessionOptions member it sets) and the main check boxes. For a dialog or file
 * field, the answer is scripted on the toolkit before the handler runs, because the handler is
 * what shows the dialog. Every entry point returns an empty string when the choice was taken, and
 * otherwise the reason it was refused.
 */
#include "cli/run_settings.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>

#include "app/headless_toolkit.h"
#include "app/main_form.h"

namespace tarrock::cli {

namespace {

// How a value reaches the dialog's control.
enum class Kind {
    check,     // a check box: 1/0, true/false, on/off, yes/no
    uncheck,   // a check box that means the opposite of the field ("Bypass data encryption")
    radio,     // one of the radio buttons: the value is its place, 0 first
    number,    // an edit box holding a decimal number
    portList,  // the port list: 1 for its first entry "COM1"
};

struct DialogField {
    std::string_view field;
    // The handler that shows the dialog holding this field; several fields share one dialog.
    void (TForm1::*open)();
    Kind kind;
    std::vector<std::string_view> controls;  // one control, or the radio buttons in value order
};

// Built once, on the first call. The same control name, such as ByteVerfBox, appears for several
// fields because each one is looked up only inside the dialog its own handler opens.
const std::vector<DialogField>& dialogFields() {
    static const std::vector<DialogField> table = {
        {"FirmwareUpdateMode", &TForm1::FirmwareUpdateOptionsClick, Kind::radio,
         {"ButtonAlways", "ButtonUpgrade", "ButtonDowngrade"}},
        {"AddChecksum", &TForm1::FirmwareUpdateOptionsClick, Kind::check, {"AddCsumBox"}},
        {"FirmwareBlockVerify", &TForm1::FirmwareUpdateOptionsClick, Kind::check, {"BlockVerfBox"}},
        {"FirmwareByteVerify", &TForm1::FirmwareUpdateOptionsClick, Kind::check, {"ByteVerfBox"}},
        {"AllowTypeChange", &TForm1::FirmwareUpdateOptionsClick, Kind::check, {"TypeChangeBox"}},
        {"FirmwareFFElimination", &TForm1::FirmwareUpdateOptionsClick, Kind::check, {"codeWrFFEliminationBox"}},
        {"FirmwareReadBack", &TForm1::FirmwareUpdateOptionsClick, Kind::radio,
         {"ReadBackNever", "ReadBackOnErrors", "ReadBackAlways"}},
        {"KeepExistingBlocks", &TForm1::VXUpdateOptionsClick, Kind::check, {"KeepBlocksBox"}},
        {"KeepExistingUserData", &TForm1::VXUpdateOptionsClick, Kind::check, {"KeepUserDataBox"}},
        {"VXByteVerify", &TForm1::VXUpdateOptionsClick, Kind::check, {"ByteVerfBox"}},
        {"WriteLocalSettings", &TForm1::VXUpdateOptionsClick, Kind::check, {"WriteLocalSettingsBox"}},
        {"VXUpdateMode", &TForm1::VXUpdateOptionsClick, Kind::radio, {"ButtonAlways", "ButtonUpgrade", "ButtonDowngrade"}},
        {"AddSerialNumberToFileName", &TForm1::ConfigReadOptionsClick, Kind::check, {"addSerialNumber"}},
        {"ConfigReadSerialNumber", &TForm1::ConfigReadOptionsClick, Kind::number, {"serialNumberBox"}},
        {"ConfigReadFFElimination", &TForm1::ConfigReadOptionsClick, Kind::check, {"cfgRdFFEliminationBox"}},
        {"AllowManufacturingWrites", &TForm1::ConfigWriteOptionsClick, Kind::check, {"OverwriteMfgBox"}},
        {"ConfigWriteByteVerify", &TForm1::ConfigWriteOptionsClick, Kind::check, {"ByteVerfBox"}},
        {"ConfigWriteFFElimination", &TForm1::ConfigWriteOptionsClick, Kind::check, {"cfgWrFFEliminationBox"}},
        {"UseMultiFileForConfig", &TForm1::ConfigWriteOptionsClick, Kind::check, {"CfgWrMultiFileBox"}},
        {"ConfigTarget", &TForm1::ConfigTargetClick, Kind::radio,
         {"ConfigTargetCfgEEPROMBox", "ConfigTargetEntireEEPROMBox", "ConfigTargetFlashBox"}},
        {"ConfigBinaryFormat", &TForm1::ConfigTargetClick, Kind::check, {"cfgUseBinaryBox"}},
        {"ComPortNumber", &TForm1::CommunicationClick, Kind::portList, {"ComPortBox"}},
        {"LowSpeedOnly", &TForm1::CommunicationClick, Kind::check, {"comSpeedBox"}},
        {"EncryptionEnabled", &TForm1::CommunicationClick, Kind::uncheck, {"encryptBox"}},
    };
    return table;
}

// A file chosen with a "file ->" button.
struct FileField {
    std::string_view field;
    void (TForm1::*click)();
    // Its Enabled state decides whether the file may be chosen at all.
    ControlState TForm1::*button;
    // The option the handler sets when it takes the file; it is compared with the scripted path
    // afterwards.
    std::string SessionOptions::*value;
};

constexpr FileField kFileFields[] = {
    {"FirmwareFile", &TForm1::HexFileButtonClick, &TForm1::HexFileButton, &SessionOptions::FirmwareFile},
    {"ConfigReadFile", &TForm1::cfgRdFileButtonClick, &TForm1::cfgRdFileButton, &SessionOptions::ConfigReadFile},
    {"ConfigWriteFile", &TForm1::cfgWrFileButtonClick, &TForm1::cfgWrFileButton, &SessionOptions::ConfigWriteFile},
};

struct MainCheckBox {
    std::string_view field;
    ControlState TForm1::*box;
    // Called with true, as a tick of the box.
    void (TForm1::*click)(bool);
};

constexpr MainCheckBox kMainCheckBoxes[] = {
    {"ReadConfigBox", &TForm1::ReadConfigBox, &TForm1::ReadConfigBoxClick},
    {"WriteConfigBox", &TForm1::WriteConfigBox, &TForm1::WriteConfigBoxClick},
    {"WriteFirmwareBox", &TForm1::WriteFirmwareBox, &TForm1::WriteFirmwareBoxClick},
    {"repeatBox", &TForm1::repeatBox, &TForm1::repeatBoxClick},
};

// Matches are exact and case-sensitive: "Yes" or "TRUE" give nothing.
std::optional<bool> parseBool(std::string_view text) {
    for (std::string_view yes : {"1", "true", "on", "yes"})
        if (text == yes) return true;
    for (std::string_view no : {"0", "false", "off", "no"})
        if (text == no) return false;
    return std::nullopt;
}

// Unsigned and whole-text only, so "-1", "1.5" and numbers past `max` or past 64 bits give
// nothing; leading zeros are accepted ("07" is 7).
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// Why the operator could not use the control `what` in the window as it stands.
std::string disabled(const TForm1& form, const std::string& what) {
    std::string why = what + " is disabled at expert level " + std::to_string(form.Options.ExpertLevel);
    if (form.Options.ProductionMode) why += " in production mode";
    return why;
}

// Puts `value` into the dialog's control; empty when done, else why not.
std::string fill(const TForm1& form, DialogForm& dialog, const DialogField& f, std::string_view value) {
    const auto bad = [&](const std::string& expected) { return std::string(f.field) + " takes " + expected; };
    std::size_t place = 0;
    // A radio value picks which button to look up, so it is parsed before the control is fetched;
    // other kinds always use their single control at place 0. For FirmwareUpdateMode, "2" selects
    // ButtonDowngrade, and "3" is refused as taking 0 to 2.
    if (f.kind == Kind::radio) {
        const std::optional<std::uint64_t> n = parseNumber(value, f.controls.size() - 1);
        if (!n) return bad("0 to " + std::to_string(f.controls.size() - 1));
        place = static_cast<std::size_t>(*n);
    }
    DialogControl* control = dialog.control(std::string(f.controls[place]));
    if (!control) return std::string(f.field) + ": no control " + std::string(f.controls[place]);
    // The enable check comes before a non-radio value is parsed, so a disabled control is reported
    // even when the value is also bad.
    if (!control->Enabled) return disabled(form, "\"" + control->Caption + "\"");
    switch (f.kind) {
    case Kind::check:
    case Kind::uncheck: {
        const std::optional<bool> on = parseBool(value);
        if (!on) return bad("1 or 0");
        // For an uncheck field the box holds the opposite: EncryptionEnabled=1 clears encryptBox.
        control->Checked = f.kind == Kind::check ? *on : !*on;
        break;
    }
    case Kind::radio:
        dialog.selectRadio(control->Name);
        break;
    case Kind::number:
        if (!parseNumber(value, std::numeric_limits<std::uint32_t>::max())) return bad("a number");
        // The text is stored as given once it fits in 32 bits, so "007" stays "007" in the box.
        control->Text = std::string(value);
        break;
    case Kind::portList: {
        // The value is a 1-based position: with eight entries, "3" selects index 2 and copies its
        // text, while 0 and 9 are refused.
        const std::optional<std::uint64_t> port = parseNumber(value, control->Items.size());
        if (!port || *port == 0) return bad("1 to " + std::to_string(control->Items.size()));
        control->ItemIndex = static_cast<int>(*port - 1);
        control->Text = control->Items[control->ItemIndex];
        break;
    }
    }
    return {};
}

std::string chooseFile(TForm1& form, HeadlessToolkit& toolkit, const FileField& f, std::string_view value) {
    if (!(form.*f.button).Enabled) return disabled(form, "the \"file ->\" button of " + std::string(f.field));
    // A file dialog answers with a full path.
    const std::string path = std::filesystem::absolute(std::filesystem::path(value)).string();
    // The path is queued before the click so that the file dialog the handler opens answers with
    // it.
    toolkit.scriptFile(path);
    (form.*f.click)();
    // The handler may refuse the file; only an option now holding exactly this path shows that the
    // file was taken.
    if (form.Options.*f.value != path) return std::string(f.field) + ": " + path + " was not taken (see the transcript)";
    return {};
}

}  // namespace

// Dialog fields come first, then the file fields, each in table order.
std::vector<std::string_view> settingNames() {
    std::vector<std::string_view> names;
    for (const DialogField& f : dialogFields()) names.push_back(f.field);
    for (const FileField& f : kFileFields) names.push_back(f.field);
    return names;
}

// Only the first entry with this field name counts; a name outside the table, or a disabled box,
// returns its reason without calling a handler.
std::string tickMainCheckBox(TForm1& form, std::string_view field) {
    for (const MainCheckBox& b : kMainCheckBoxes) {
        if (b.field != field) continue;
        const ControlState& box = form.*b.box;
        if (!box.Enabled) return disabled(form, "\"" + box.Caption + "\"");
        (form.*b.click)(true);
        return {};
    }
    return "no check box " + std::string(field);
}

std::string applySetting(TForm1& form, HeadlessToolkit& toolkit, std::string_view field, std::string_view value) {
    for (const FileField& f : kFileFields)
        if (f.field == field) return chooseFile(form, toolkit, f, value);
    for (const DialogField& f : dialogFields()) {
        if (f.field != field) continue;
        std::string why;
        // The script runs when the opening handler shows the dialog. It answers OK even when fill
        // refused, so a refusal reaches the caller only through `why`.
        toolkit.scriptDialog([&](DialogForm& dialog) {
            why = fill(form, dialog, f, value);
            return ModalResult::OK;
        });
        (form.*f.open)();
        return why;
    }
    return "unknown field " + std::string(field);
}

std::string chooseDebugLevel(TForm1& form, HeadlessToolkit& toolkit, int level) {
    std::string why;
    toolkit.scriptDialog([&](DialogForm& dialog) {
        DialogControl* list = dialog.control("ComboBox");
        // The level is the list position. When the list is missing or shorter than level+1 (for
        // example level 3 in a three-item list), the dialog is cancelled and the reason is kept.
        if (list && level >= 0 && static_cast<std::size_t>(level) < list->Items.size()) {
            list->ItemIndex = level;
            return ModalResult::OK;
        }
        why = "debug level " + std::to_string(level) + " is not offered at expert level " +
              std::to_string(form.Options.ExpertLevel) + " (3 and 4 need expert level 2)";
        return ModalResult::Cancel;
    });
    // The script must be queued before this handler opens the dialog.
    form.DebugLevelClick();
    return why;
}

}  // namespace tarrock::cli
