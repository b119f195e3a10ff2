// The system's label printer on Windows copies the label file byte for byte to the
// printer device: "lpt1", or the device the catalogue names. A file in a temporary
// folder stands in for the device.

#include <gtest/gtest.h>

#include "production/label_printer.h"
#include "tests/files/fixtures.h"
#include "tests/files/transcript_lines.h"

namespace tarrock::test {
namespace {

using namespace std::string_literals;

class DeviceCopyTest : public testing::Test {
protected:
    DeviceCopyTest() { writeFile(label, contents); }

    TempDir dir;
    TranscriptLines memo{1};
    const std::filesystem::path label = dir.path() / "label file.txt";
    const std::string contents = "^XA^FDS201120345^XZ\r\n\0bin"s;
    const std::unique_ptr<LabelPrinter> printer = makeSystemLabelPrinter(memo.transcript, "");
};

TEST_F(DeviceCopyTest, TheLabelReachesTheNamedDeviceByteForByte) {
    const std::filesystem::path device = dir.path() / "printer";
    EXPECT_TRUE(printer->print(label, device.string()));
    const Bytes printed = readFile(device);
    EXPECT_EQ(std::string(printed.begin(), printed.end()), contents);
    EXPECT_TRUE(memo.problems().empty());
    EXPECT_EQ(printer->commandText(label, ""), "copy \"" + label.string() + "\" lpt1");
    EXPECT_EQ(printer->commandText(label, device.string()), "copy \"" + label.string() + "\" " + device.string());
}

TEST_F(DeviceCopyTest, AnUnreachableDeviceIsAFailure) {
    const std::filesystem::path device = dir.path() / "no such folder" / "printer";
    EXPECT_FALSE(printer->print(label, device.string()));
    EXPECT_EQ(memo.problems(),
              std::vector<std::string>{"Error: Could not copy " + label.string() + " to " + device.string()});
}

}  // namespace
}  // namespace tarrock::test
