// tarrock-cli run as a program, against tarrock-sim on a real pseudo-terminal.
// Real time here: every wait is bounded, the images are small and the runs end
// after one unit.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/hex_reader.h"
#include "tests/cli/child_process.h"
#include "tests/files/fixtures.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;

namespace {

// Each single-unit run gets at most a minute.
constexpr auto kRunLimit = 60s;
// The same password is given to the simulator and to tarrock-cli, so logon succeeds unless a test
// overrides it.
constexpr const char* kPassword = "pw";

// The exit code exactly as cli.wait returned it, plus the whole stdout and stderr of the run.
struct Outcome {
    std::optional<int> exitCode;
    std::string out, err;
};

class RunProgram : public ::testing::Test {
protected:
    TempDir dir;

    // A project that names no port: every run opens the simulator with --port.
    std::string project() {
        writeFile(dir.file("run.prj"), std::string("[Settings]\nComport=COM1\n"));
        return dir.file("run.prj");
    }

    // Firmware for a unit of the simulator's identity but a newer version.
    std::string firmware(const std::string& protocol) {
        const std::string name = dir.file("fw" + protocol + ".hex");
        ChildProcess generator({TARROCK_DEMO_FIRMWARE, name, "--protocol", protocol, "--bios-version", "1.3.0",
                                "--fill-kb", "2"},
                               dir.path(), dir.file("gen.out"), dir.file("gen.err"));
        EXPECT_EQ(generator.wait(10s), 0);
        return name;
    }

    // Only the program and "run" are put first. Callers supply the project and password
    // themselves, so a case can leave the password out.
    Outcome run(std::vector<std::string> args, std::chrono::milliseconds limit = kRunLimit) {
        args.insert(args.begin(), {TARROCK_CLI, "run"});
        ChildProcess cli(args, dir.path(), dir.file("cli.out"), dir.file("cli.err"));
        Outcome o;
        o.exitCode = cli.wait(limit);
        o.out = readText("cli.out");
        o.err = readText("cli.err");
        return o;
    }

    std::string readText(const std::string& name) {
        const Bytes bytes = readFile(dir.file(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(RunProgram, EveryProtocolVersionUpdatesTheSimulatedUnit) {
    // One dump file per protocol keeps each loop's check on its own run. The simulator ends before
    // its dump is read.
    for (const std::string protocol : {"1", "2", "3", "4"}) {
        SCOPED_TRACE("protocol " + protocol);
        const std::string image = firmware(protocol);
        const std::string dump = dir.file("flash" + protocol + ".bin");
        // The protocol 4 unit refuses flash reads, and the run asks for the read-back always.
        const bool refuses = protocol == "4";
        {
            std::vector<std::string> unit = {"--protocol", protocol,       "--password", kPassword,
                                             "--power-on-ms", "20",        "--dump-flash", dump};
            // f1 makes the simulator refuse flash reads. FirmwareReadBack=2 then lets the run fall
            // back to the checksum, and that message must appear exactly when refuses is true.
            if (refuses) unit.insert(unit.end(), {"--flash-reads", "f1"});
            SimProgram sim(TARROCK_SIM, dir.path() / "unit", unit);
            const Outcome o = run({project(), "--update-firmware", "--repeat", "--units", "1", "--set",
                                   "FirmwareFile=" + image, "--set", refuses ? "FirmwareReadBack=2" : "FirmwareReadBack=1",
                                   "--password", kPassword, "--debug-level", "1", "--port", sim.link().string()});
            EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
            EXPECT_EQ(o.out.find("Flash read-back not available on this unit; relying on the checksum") != std::string::npos,
                      refuses) << o.out;
            EXPECT_NE(o.out.find("Firmware update completed successfully!"), std::string::npos);
            EXPECT_NE(o.out.find("Detected target protocol version: " + protocol), std::string::npos) << o.out;
            // stop() must return 0 before the inner scope ends and the dump is read.
            EXPECT_EQ(sim.stop(), 0);
        }
        // The unit's flash holds the file's image over the hardware type's 512 sectors.
        std::vector<std::uint8_t> expected(kCodeBufferSize);
        std::uint32_t bytes = 0;
        TranscriptLines lines;
        ASSERT_TRUE(HexReader(lines.transcript).ReadFirmwareFile(expected, bytes, image));
        const Bytes flash = readFile(dump);
        // 512 sectors of 256 bytes is 131072 bytes.
        ASSERT_GE(flash.size(), 512u * 256);
        EXPECT_EQ(firstDifference(Bytes(expected.begin(), expected.begin() + 512 * 256),
                                  Bytes(flash.begin(), flash.begin() + 512 * 256)),
                  -1);
    }
}

TEST_F(RunProgram, AWrongPasswordFailsTheRun) {
    SimProgram sim(TARROCK_SIM, dir.path() / "unit", {"--password", kPassword, "--power-on-ms", "20"});
    const Outcome o = run({project(), "--password", "wrong", "--port", sim.link().string()});
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    // The wrong password shows only as the generic failure message on stderr, with exit code 1.
    EXPECT_NE(o.err.find("Requested operation failed! See transcript for details."), std::string::npos) << o.err;
}

// Every case must be rejected with exit code 2 within ten seconds. None names a port, so each one
// has to fail on its options alone.
TEST_F(RunProgram, ChoicesTheWindowWouldRefuseDoNotStartARun) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--password", "pw", "--set", "AllowTypeChange=1"}, "\"Allow firmware type change\" is disabled at expert level 0"},
        {{"--password", "pw", "--expert-password", "SunDialer4", "--set", "EncryptionEnabled=0"},
         "\"Bypass data encryption\" is disabled at expert level 1"},
        {{"--password", "pw", "--debug-level", "3"}, "debug level 3 is not offered at expert level 0"},
        {{"--password", "pw", "--set", "FirmwareUpdateMode=3"}, "FirmwareUpdateMode takes 0 to 2"},
        {{"--password", "pw", "--set", "FirmwareReadBack=3"}, "FirmwareReadBack takes 0 to 2"},
        {{"--password", "pw", "--set", "NoSuchField=1"}, "unknown field NoSuchField"},
        {{"--password", "pw", "--set", "FirmwareFile=missing.hex"}, "was not taken"},
        {{}, "no logon password"},  // and no terminal to ask on
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), project());
        const Outcome o = run(args, 10s);
        EXPECT_EQ(o.exitCode, 2) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // What expert level 2 unlocks is taken.
    const Outcome o = run({project(), "--expert-password", "Tamber", "--set", "AllowTypeChange=1", "--debug-level", "4",
                           "--password", "pw", "--port", dir.file("no-such-device")},
                          10s);
    EXPECT_EQ(o.exitCode, 2);  // the port does not open
    // The run gets as far as opening the port, which shows the level-2 options were accepted.
    EXPECT_NE(o.err.find("Unable to open com port"), std::string::npos) << o.err;
}

TEST_F(RunProgram, SigintWhileWaitingForTheUnitCancels) {
    // A unit that is not powered on within the test.
    SimProgram sim(TARROCK_SIM, dir.path() / "unit", {"--password", kPassword, "--power-on-ms", "600000"});
    ChildProcess cli({TARROCK_CLI, "run", project(), "--password", kPassword, "--port", sim.link().string()},
                     dir.path(), dir.file("cli.out"), dir.file("cli.err"));
    // Waits for the power prompt so that SIGINT arrives while the unit is awaited.
    ASSERT_TRUE(waitForText(dir.file("cli.err"), "Connect power cable", 10s));
    cli.signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the usual exit code for a run stopped by Ctrl+C.
    EXPECT_EQ(cli.wait(10s), 130);
    EXPECT_NE(readText("cli.out").find("Operation cancelled by user"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RunProgram, SigintDuringAWriteWarnsFirstAndStopsAtTheSecond) {
    const std::string image = firmware("4");
    // Each loop pass starts a fresh simulator and program. One pass sends SIGTERM once, the other
    // sends SIGINT twice.
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "SIGTERM" : "SIGINT twice");
        SimProgram sim(TARROCK_SIM, dir.path() / "unit",
                       {"--protocol", "4", "--password", kPassword, "--power-on-ms", "20"});
        ChildProcess cli({TARROCK_CLI, "run", project(), "--update-firmware", "--set", "FirmwareFile=" + image,
                          "--password", kPassword, "--port", sim.link().string()},
                         dir.path(), dir.file("cli.out"), dir.file("cli.err"));
        ASSERT_TRUE(waitForText(dir.file("cli.out"), "Updating Flash BIOS shadow area", 20s));
        if (terminate) {
            cli.signal(SIGTERM);  // stops at once, write or not
        } else {
            cli.signal(SIGINT);
            ASSERT_TRUE(waitForText(dir.file("cli.err"), "Press Ctrl+C again within 5 seconds", 10s));
            // The first SIGINT's warning says the unit would be left partly written, and no lane
            // has stopped yet.
            EXPECT_NE(readText("cli.err").find("left partly written"), std::string::npos);
            EXPECT_EQ(readText("cli.out").find("Operation cancelled by user"), std::string::npos);
            cli.signal(SIGINT);
        }
        // Both paths end with exit code 130 and the cancellation message, and neither completes
        // the update.
        EXPECT_EQ(cli.wait(20s), 130);
        EXPECT_NE(readText("cli.out").find("Operation cancelled by user"), std::string::npos);
        EXPECT_EQ(readText("cli.out").find("Firmware update completed successfully!"), std::string::npos);
    }
}

}  // namespace
