#pragma once
// tarrock-cli run with several --port (or --json): one lane per port, all in
// parallel, every other option applying to every lane. The window is prepared as
// for one port (project, options, password); its Start loads the files once, and
// each lane runs on its own copy. Ctrl+C stops every lane (while a lane's unit is
// being written, at the second press, as with one port).

#include "cli/run_arguments.h"

namespace tarrock {
class TForm1;
}  // namespace tarrock

namespace tarrock::cli {

// Runs the lanes and prints one summary per lane. kAccepted when every lane
// finished all its units, kRefused when any lane failed or could not open its
// port, kUsageError when none could start (files, password), kCancelled when
// stopped or cancelled.
int runLanes(TForm1& form, const RunArguments& args);

}  // namespace tarrock::cli
