#include "app/port_names.h"

#include "base/ini_file.h"

namespace tarrock {

std::string resolvePortDevice(const std::filesystem::path& defaultProject, const std::string& port) {
    const std::optional<std::string> mapped = IniFile(defaultProject).read("Ports", port);
    return mapped && !mapped->empty() ? *mapped : defaultPortDevice(port);
}

PortResolver makeProjectPortResolver(std::filesystem::path defaultProject) {
    return [project = std::move(defaultProject)](const std::string& port) { return resolvePortDevice(project, port); };
}

}  // namespace tarrock
