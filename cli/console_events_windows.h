#pragma once
// The console control routine's work on Windows, apart from holding the process:
// hands `event` (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...) to the StopSignals that
// listen, if any: Ctrl+C and Ctrl+Break as an interrupt, closing the console,
// logoff and shutdown as a terminate. Returns whether the system ends the process
// as soon as the routine returns (then the routine holds it while the run ends).
// Called on the system's thread; tests call it to stand for the system.

namespace tarrock::cli {

bool deliverConsoleEvent(unsigned long event);

}  // namespace tarrock::cli
