#pragma once
// The operator's choices before Start, made on the main window as an operator
// would make them: the four main check boxes, and any field of an option dialog
// or a file button (`--set FIELD=VALUE`, FIELD a SessionOptions name). The window's
// own handlers run, so their enable rules hold: a control its dialog disables at
// the current expert level or in production mode is refused.

#include <string>
#include <string_view>
#include <vector>

namespace tarrock {
class HeadlessToolkit;
class TForm1;
}  // namespace tarrock

namespace tarrock::cli {

// The SessionOptions fields --set accepts, in the order of their dialogs.
std::vector<std::string_view> settingNames();

// Ticks a main check box by its field name ("ReadConfigBox", "WriteConfigBox",
// "WriteFirmwareBox", "repeatBox"). Empty when done, else why not.
std::string tickMainCheckBox(TForm1& form, std::string_view field);

// Sets `field` to `value` through the dialog or file button that holds it; the
// toolkit answers the dialog. Booleans are 1/0, true/false, on/off or yes/no;
// update modes 0-2, ConfigTarget 0-2, ComPortNumber 1-8. Empty when done, else why
// not (an unknown field, a bad value, a disabled control, a file that does not open).
std::string applySetting(TForm1& form, HeadlessToolkit& toolkit, std::string_view field, std::string_view value);

// Chooses `level` in the Debug level dialog (0-2, or 0-4 at expert level 2).
// Empty when done, else why not.
std::string chooseDebugLevel(TForm1& form, HeadlessToolkit& toolkit, int level);

}  // namespace tarrock::cli
