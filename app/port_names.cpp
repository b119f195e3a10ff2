/*
 * resolvePortDevice reads the port's [Ports] entry from the default project on every call and
 * falls back to defaultPortDevice when the entry is missing or empty. samePortName drops a leading
 * "\\.\" from either name and compares the rest letter by letter, ignoring case.
 */
#include "app/port_names.h"

#include <algorithm>
#include <cctype>

#include "base/ini_file.h"

namespace tarrock {

std::string resolvePortDevice(const std::filesystem::path& defaultProject, const std::string& port) {
    const std::optional<std::string> mapped = IniFile(defaultProject).read("Ports", port);
    return mapped && !mapped->empty() ? *mapped : defaultPortDevice(port);
}

PortResolver makeProjectPortResolver(std::filesystem::path defaultProject) {
    // The lambda owns the path moved into its capture, so the resolver stays valid after the
    // caller's path is gone.
    return [project = std::move(defaultProject)](const std::string& port) { return resolvePortDevice(project, port); };
}

bool samePortName(std::string_view a, std::string_view b) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (a.starts_with(kDevicePrefix)) a.remove_prefix(kDevicePrefix.size());
    if (b.starts_with(kDevicePrefix)) b.remove_prefix(kDevicePrefix.size());
    // Names of different length never match. Each byte is cast to unsigned char before tolower,
    // which needs non-negative values.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace tarrock
