// The component's rules that need no device: port names, errors, a closed port.

#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/serial/raised_error.h"

using namespace tarrock;

namespace {

// One row of the name table: the text handed to SetPort and the name Port() must report
// afterwards.
struct NameCase {
    const char* given;
    const char* stored;
};

class PortName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortName, IsNormalisedWhenSet) {
    FakeClock clock;
    EventLoop loop(clock);
    TSerialPort port(loop, makePlatformSerialBackend());
    port.SetPort("COM5");  // start elsewhere, so COM1 results are really set
    port.SetPort(GetParam().given);
    // Each name the table rejects reads back as COM1 rather than the earlier COM5, so a rejected
    // name resets the port name instead of leaving it unchanged.
    EXPECT_EQ(port.Port(), GetParam().stored);
    EXPECT_FALSE(port.Connected());
}

// Accepted: COM in any letter case followed by a number, or a bare number, within 1 to 96.
// Everything else gives COM1: 0, 97, no number, a sign, a space, trailing text, a doubled prefix,
// and a number too long for any integer.
INSTANTIATE_TEST_SUITE_P(SerialPort, PortName,
                         ::testing::Values(NameCase{"com3", "COM3"}, NameCase{"COM3", "COM3"},
                                           NameCase{"3", "COM3"}, NameCase{"cOm12", "COM12"},
                                           NameCase{"COM1", "COM1"}, NameCase{"COM96", "COM96"},
                                           NameCase{"COM0", "COM1"}, NameCase{"COM97", "COM1"},
                                           NameCase{"COMX", "COM1"}, NameCase{"", "COM1"},
                                           NameCase{"COM", "COM1"}, NameCase{"COM-3", "COM1"},
                                           NameCase{"COM 3", "COM1"}, NameCase{"COM3x", "COM1"},
                                           NameCase{"COMCOM3", "COM1"},
                                           NameCase{"COM99999999999999999999", "COM1"}));

TEST(SerialPortError, CodesHaveTheirTextsAndOsErrorsAreAppended) {
    std::set<std::string> texts;
    // Codes 1 to 18 must each have a text of their own, none empty; codes outside that range, such
    // as 0 and 19, give an empty text.
    for (int code = 1; code <= 18; ++code) texts.insert(ESerialPort::codeText(code));
    EXPECT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts.count(""), 0u);
    EXPECT_STREQ(ESerialPort::codeText(0), "");
    EXPECT_STREQ(ESerialPort::codeText(19), "");

    EXPECT_STREQ(ESerialPort(1).what(), "Unable to open com port");
    EXPECT_STREQ(ESerialPort(18).what(), "Link (un)registration failed");
    // The second argument is the system error number, kept apart from the code and appended to the
    // code's text in what().
    const ESerialPort withOsError(2, 5);
    EXPECT_EQ(withOsError.code(), 2);
    EXPECT_EQ(withOsError.osError(), 5);
#ifdef _WIN32
    // The number, then the system's text for it (its wording depends on the system).
    EXPECT_EQ(std::string(withOsError.what()).rfind("WriteFile function failed (win error code: 5: ", 0), 0u)
        << withOsError.what();
#else
    EXPECT_STREQ(withOsError.what(), "WriteFile function failed (error 5: Input/output error)");
#endif
}

TEST(SerialPort, ClosedPortRefusesDataOperationsAndKeepsSettings) {
    FakeClock clock;
    EventLoop loop(clock);
    TSerialPort port(loop, makePlatformSerialBackend());
    std::uint8_t byte = 0;
    // A closed port raises a different code for each operation: 2 for Write, whose text above
    // names WriteFile; 3 for Read; and 10 for InputCount.
    EXPECT_EQ(test::raisedBy([&] { port.Write(&byte, 1); }).code(), 2);
    EXPECT_EQ(test::raisedBy([&] { port.Read(&byte, 1); }).code(), 3);
    EXPECT_EQ(test::raisedBy([&] { port.InputCount(); }).code(), 10);

    port.Close();  // closing a closed port does nothing
    // Setters on a closed port only store their values, and the getters read them back unchanged.
    port.SetBaudRate(TBaudRate::br115200);
    port.SetStopBits(TStopBits::sbOneAndHalf);  // refused only once a device sees it
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(port.Settings().StopBits, TStopBits::sbOneAndHalf);
    EXPECT_FALSE(port.Connected());
}

}  // namespace
