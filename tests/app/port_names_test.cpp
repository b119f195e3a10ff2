/*
 * Checks how COM port names map to device paths through the project file's ports section. A
 * non-empty entry wins whatever the case of the section or key, anything else falls back to
 * defaultPortDevice, and saving on exit keeps the entry.
 */
#include "app/port_names.h"

#include "app_fixture.h"

using namespace tarrock;
using tarrock::testing::spit;

class PortNames : public tarrock::testing::AppTest {};

TEST_F(PortNames, DefaultProjectMapsPortsElseTheSystemDefault) {
    // Although made before the mapping is written, the resolver still sees it.
    const PortResolver resolve = makeProjectPortResolver(defaultProject());
    EXPECT_EQ(resolve("COM1"), defaultPortDevice("COM1"));
    spit(defaultProject(), "[Settings]\nComport=COM3\n[ports]\ncom3 = /dev/ttyUSB0\nCOM4=\n");
    EXPECT_EQ(resolve("COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(resolve("COM4"), defaultPortDevice("COM4"));
    EXPECT_EQ(resolve("COM2"), defaultPortDevice("COM2"));
}

TEST_F(PortNames, SavingTheDefaultProjectKeepsTheMapping) {
    spit(defaultProject(), "[Ports]\nCOM1=/dev/ttyACM0\n");
    TForm1& f = start();
    EXPECT_EQ(f.ComPortDevice(1), "/dev/ttyACM0");
    EXPECT_EQ(f.ComPortDevice(2), defaultPortDevice("COM2"));
    f.formExit();
    EXPECT_EQ(resolvePortDevice(defaultProject(), "COM1"), "/dev/ttyACM0");
}
