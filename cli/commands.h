#pragma once
// The sub-commands of tarrock-cli, one group per file. Each returns an ExitCode.

#include <string>

#include "cli/cli_session.h"

namespace tarrock::cli {

// info FIRMWARE: loads the file as a run with "Update firmware" ticked would, then
// prints the "From file" column, one "Caption: value" line per row.
int runInfo(CliSession& session, const std::string& firmwareFile);

// create-sfd|create-sfb|create-sfl FIRMWARE: the Tools menu commands; they need
// expert level 2, as in the window.
enum class CreateKind { Sfd, Sfb, Sfl };
int runCreate(CliSession& session, CreateKind kind, const std::string& firmwareFile);

}  // namespace tarrock::cli
