#pragma once
// tarrock-cli run: the window's Start button without the window. The main window
// (TForm1, the same code the window runs) starts in the current directory, loads
// the project, takes the operator's choices (RunArguments) through its own dialogs
// and handlers, and runs until the run ends. SIGINT and SIGTERM act as Cancel in
// the Connect dialog while the run waits for a unit, else as Stop.

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "cli/run_arguments.h"

namespace tarrock {
class HeadlessToolkit;
class TForm1;
}  // namespace tarrock

namespace tarrock::cli {

// Loads the project and makes the choices in `form` as an operator would before
// pressing Start. kAccepted when all were taken, else kUsageError after telling
// `err` which one the window refuses (or that the project cannot be read).
// `terminal`: the logon password may be asked on standard input when none is given.
int prepareRun(TForm1& form, HeadlessToolkit& toolkit, const RunArguments& args, bool terminal, std::ostream& err);

// Presses Start and returns when the run has ended: kAccepted when every unit
// passed Finish, kRefused when the run failed, kCancelled when it was cancelled
// or stopped, kUsageError when it did not start (files, port; the reason is in the
// transcript or a message box). With "Repeat operation", `units` ends the run
// after that many good units.
int startRun(TForm1& form, std::optional<unsigned> units);

// `run` on this computer: the current directory, the system clock, the platform's
// serial port and label printer, the terminal on standard input, the signals.
int runProject(std::span<const std::string_view> args);

}  // namespace tarrock::cli
