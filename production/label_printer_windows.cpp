// Windows: the label file is copied to the printer device ("lpt1", or the printer
// named in the catalogue, e.g. a share "\\server\labels"), byte for byte, without
// the command interpreter.

#include <fstream>
#include <iterator>

#include "base/transcript.h"
#include "production/label_printer.h"

namespace tarrock {

namespace {

constexpr const char* kDefaultDevice = "lpt1";

class DeviceCopyPrinter final : public LabelPrinter {
public:
    explicit DeviceCopyPrinter(Transcript& transcript) : transcript_(transcript) {}

    std::string commandText(const std::filesystem::path& file, const std::string& printerName) const override {
        return "copy \"" + file.string() + "\" " + device(printerName);
    }

    bool print(const std::filesystem::path& file, const std::string& printerName) override {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::ofstream out(device(printerName), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (in.is_open() && !in.bad() && out.good()) return true;
        transcript_.write(0, "Error: Could not copy " + file.string() + " to " + device(printerName));
        return false;
    }

private:
    static std::string device(const std::string& printerName) {
        return printerName.empty() ? kDefaultDevice : printerName;
    }

    Transcript& transcript_;
};

}  // namespace

std::unique_ptr<LabelPrinter> makeSystemLabelPrinter(Transcript& transcript, std::string) {
    return std::make_unique<DeviceCopyPrinter>(transcript);
}

}  // namespace tarrock
