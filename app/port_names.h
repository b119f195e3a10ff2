#pragma once
// Serial port names on POSIX: "COMn" means the device named by an entry
// "COMn=DEVICE" in the [Ports] section of the default project, else the platform
// default (defaultPortDevice: /dev/ttyS<n-1>).

#include <filesystem>
#include <string>
#include <string_view>

#include "serial/serial_port.h"

namespace tarrock {

// The device for `port` ("COM3"), read afresh from `defaultProject` on each call so
// an edited mapping counts at the next open.
std::string resolvePortDevice(const std::filesystem::path& defaultProject, const std::string& port);

// A PortResolver over resolvePortDevice for the serial port component.
PortResolver makeProjectPortResolver(std::filesystem::path defaultProject);

// Whether two port or device names open the same port: Windows takes "com3",
// "COM3" and "\\.\COM3" alike, and no two real devices differ only in case.
bool samePortName(std::string_view a, std::string_view b);

}  // namespace tarrock
