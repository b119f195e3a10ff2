// The gang view and its ports: the Gang ports dialog and the [Gang] section of
// the default project.
#include <algorithm>

#include "app/main_form.h"
#include "app/port_names.h"
#include "base/ini_file.h"

namespace tarrock {

namespace {

constexpr std::string_view kGangSection = "Gang";
constexpr std::string_view kGangPortsKey = "Ports";
constexpr char kPortSeparator = ',';

// Trims only spaces and tabs. A text made only of those gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Pieces are trimmed and empty ones dropped. For example, "COM1, ,COM3," gives {"COM1","COM3"}.
// The <= test still reads the piece after the last separator, and an empty list gives no ports.
std::vector<std::string> splitPorts(const std::string& list) {
    std::vector<std::string> ports;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(kPortSeparator, start), list.size());
        if (std::string port = trimmed(list.substr(start, end - start)); !port.empty()) ports.push_back(port);
        start = end + 1;
    }
    return ports;
}

// Joins with a bare separator and no spaces, so splitPorts reads the result back as the same list.
std::string joinPorts(const std::vector<std::string>& ports) {
    std::string list;
    for (const std::string& port : ports) list += (list.empty() ? "" : std::string(1, kPortSeparator)) + port;
    return list;
}

// Why `port` cannot be a port of the list, or "".
std::string unusablePortName(const std::string& port) {
    // A name containing the separator would be split into two ports when the list is read back.
    if (port.find(kPortSeparator) != std::string::npos)
        return "A port name cannot contain '" + std::string(1, kPortSeparator) + "': " + port;
    if (std::ranges::any_of(port, [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return "A port name cannot contain control characters.";
    return {};
}

}  // namespace

// A missing key gives an empty list, so the gang then has no ports.
void TForm1::loadGangPorts() {
    Gang.setPorts(splitPorts(IniFile(DefaultProjectPath()).readString(kGangSection, kGangPortsKey, "")));
}

void TForm1::storeGangPorts() {
    // Only this key; every other line of the default project stays as it is.
    IniFile ini(DefaultProjectPath());
    std::vector<std::string> problems;
    // The file is saved only if the value could be written. Either failure is reported once
    // through reportSaveProblems.
    if (!ini.write(kGangSection, kGangPortsKey, joinPorts(Gang.ports())))
        problems.push_back("Error: Could not save " + std::string(kGangSection) + "/" + std::string(kGangPortsKey) +
                           " in project file: " + ini.path().string());
    else if (!ini.save())
        problems.push_back("Error: Could not write project file: " + ini.path().string());
    reportSaveProblems(problems);
}

void TForm1::GangViewClick() { toolkit_.showGangView(); }

bool TForm1::GangViewCloseQuery() {
    // Returning false keeps the gang view open. Every lane is stopped only once abandoning the
    // write is confirmed.
    if (!confirmAbandoningWrite()) return false;
    Gang.stopAll();
    return true;
}

// The dialog edits a copy of the port list. Cancel discards it, and OK applies it to the gang and
// stores it in the default project.
void TForm1::GangPortsClick() {
    if (!Gang.canSetup()) return;
    TGangPortsForm& f = GangPortsForm;
    f.Ports = Gang.ports();
    f.PortBox.Text.clear();
    f.PortBox.ItemIndex = -1;
    f.PortList.ItemIndex = f.Ports.empty() ? -1 : 0;
    showGangPortList();
    if (toolkit_.showModal(f) != ModalResult::OK) return;
    Gang.setPorts(f.Ports);
    storeGangPorts();
    changed();
}

void TForm1::showGangPortList() {
    TGangPortsForm& f = GangPortsForm;
    f.PortList.Items.clear();
    for (const std::string& port : f.Ports) {
        const std::string device = Gang.deviceOf(port);
        // The device is shown after the port name only when it differs from the name.
        f.PortList.Items.push_back(device == port ? port : port + "    " + device);
    }
    f.RemoveButton.Enabled = !f.Ports.empty();
}

void TForm1::GangPortsAddClick() {
    TGangPortsForm& f = GangPortsForm;
    const std::string port = trimmed(f.PortBox.Text);
    if (port.empty()) return;
    // The checks stop at the first refusal. A listed port is refused either when its name matches
    // by samePortName or when it resolves to the same device as the new one.
    std::string refusal = unusablePortName(port);
    const std::string device = Gang.deviceOf(port);
    for (auto it = f.Ports.begin(); refusal.empty() && it != f.Ports.end(); ++it) {
        const std::string& listed = *it;
        if (samePortName(listed, port))
            refusal = "Port " + port + " is already in the list.";
        else if (samePortName(Gang.deviceOf(listed), device))
            refusal = port + " and " + listed + " in the list are the same device (" + device +
                      "): one lane per device.";
    }
    if (!refusal.empty()) {
        toolkit_.messageBox(refusal, f.Caption);
        return;
    }
    f.Ports.push_back(port);
    // The newly added port becomes the selected entry.
    f.PortList.ItemIndex = static_cast<int>(f.Ports.size()) - 1;
    f.PortBox.Text.clear();
    f.PortBox.ItemIndex = -1;
    showGangPortList();
}

void TForm1::GangPortsRemoveClick() {
    TGangPortsForm& f = GangPortsForm;
    const int index = f.PortList.ItemIndex;
    // Does nothing without a valid selection.
    if (index < 0 || static_cast<std::size_t>(index) >= f.Ports.size()) return;
    f.Ports.erase(f.Ports.begin() + index);
    // Keeps the same position, or the new last entry. For example, removing index 2 of three ports
    // selects index 1, and removing the only port leaves -1.
    f.PortList.ItemIndex = std::min(index, static_cast<int>(f.Ports.size()) - 1);
    showGangPortList();
}

}  // namespace tarrock
