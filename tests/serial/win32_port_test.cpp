// The Win32 backend where no device is needed: a port that cannot be opened names
// itself and the system's error text, whichever way its name is written.

#include <gtest/gtest.h>

#include <string>

#include "serial/serial_port.h"
#include "tests/serial/raised_error.h"

using namespace tarrock;

namespace {

class MissingWin32Port : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingWin32Port, OpenFailsWithThePortAndTheSystemsText) {
    FakeClock clock;
    EventLoop loop(clock);
    const std::string device = GetParam();
    TSerialPort port(loop, makePlatformSerialBackend(), [&](const std::string&) { return device; });
    const ESerialPort error = test::raisedBy([&] { port.Open(); });
    EXPECT_EQ(error.code(), 1);
    EXPECT_NE(error.osError(), 0);
    const std::string message = error.what();
    const std::string prefix = "Unable to open com port COM96 (win error code: " + std::to_string(error.osError());
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size() + 3) << "the system's text follows the number: " << message;
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(Names, MissingWin32Port, ::testing::Values("COM96", "com96", "\\\\.\\COM96"));

}  // namespace
