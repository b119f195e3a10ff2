#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "files/session_files.h"

namespace tarrock::cli {

// Loads a firmware file through the session file loader, with the firmware option set as a run
// would set it. It then prints the six identity values the loader left in the session's from-file
// column. The exit code follows only the loader's stop flag.
int runInfo(CliSession& session, const std::string& firmwareFile) {
    SessionOptions& o = session.options;
    o.WriteFirmwareBox = true;
    o.FirmwareFile = firmwareFile;
    std::string cfgWrFileBox;
    // The images are large: on the heap.
    const auto files = std::make_unique<SessionFiles>();
    // A true result means the loader refused the file.
    const bool stop = LoadSessionFiles({session.transcript, o, session.fromFile, session.boxes, cfgWrFileBox}, *files);

    const IdentityColumn& f = session.fromFile;
    std::ostream& out = session.out;
    // The values are printed even when the file was refused, showing whatever the loader left in
    // the column.
    out << "Software version number: " << f.FBVer << '\n'
        << "Software type number: " << f.FBType << '\n'
        << "Hardware type number: " << f.HWType << '\n'
        << "Stored checksum: " << f.StoredCsum << '\n'
        << "Calculated checksum: " << f.CalcCsum << '\n'
        << "KelmCC protocol version: " << f.ProtVer << '\n';
    return stop ? kRefused : kAccepted;
}

}  // namespace tarrock::cli
