// tarrock-cli run with several ports (lanes) and JSON events, against tarrock-sim
// units on real pseudo-terminals. Real time, every wait bounded.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/hex_reader.h"
#include "tests/cli/child_process.h"
#include "tests/files/fixtures.h"
#include "tests/platform/line_ends.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;

namespace {

// Upper bound for each tarrock-cli run in this fixture. Runs drive up to four lanes and write real
// firmware through pseudo-terminals, so this bound is longer than the one used for single-unit
// runs.
constexpr auto kRunLimit = 120s;

// A flat JSON object: each member's value as text, strings unescaped; a value that
// is a string is marked by its kind. Nothing when the text is not such an object.
struct JsonValue {
    // How the value was written: a quoted string, a bare run of digits and minus signs, or the
    // literal true or false. A string is the default kind, and the parser overwrites it for the
    // other two.
    enum Kind { string, number, boolean } kind;
    std::string text;
};
using JsonObject = std::map<std::string, JsonValue>;

std::optional<std::string> jsonString(std::string_view& in) {
    if (in.empty() || in.front() != '"') return std::nullopt;
    in.remove_prefix(1);
    std::string text;
    while (!in.empty() && in.front() != '"') {
        char c = in.front();
        in.remove_prefix(1);
        // JSON requires control characters to be escaped, so a raw tab or newline inside the
        // quotes rejects the string.
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c == '\\') {
            if (in.empty()) return std::nullopt;
            c = in.front();
            in.remove_prefix(1);
            if (c == 'u') {
                if (in.size() < 4) return std::nullopt;
                text += static_cast<char>(std::stoi(std::string(in.substr(0, 4)), nullptr, 16));
                in.remove_prefix(4);
                continue;
            }
            // Only these three escapes pass through as the character itself; \n, \t, \r, \b and \f
            // are refused.
            if (c != '"' && c != '\\' && c != '/') return std::nullopt;
        }
        text += c;
    }
    // The input ran out before a closing quote.
    if (in.empty()) return std::nullopt;
    in.remove_prefix(1);
    return text;
}

// Parses a whole line as a flat object with no whitespace anywhere. Each value is a string, true
// or false, or a run of digits and '-'. It fails on nested objects, arrays, null, decimals,
// duplicate keys, "{}" (a key is required first) and any text after the closing brace.
std::optional<JsonObject> parseObject(std::string_view in) {
    JsonObject object;
    if (in.empty() || in.front() != '{') return std::nullopt;
    in.remove_prefix(1);
    while (true) {
        const std::optional<std::string> key = jsonString(in);
        if (!key || in.empty() || in.front() != ':') return std::nullopt;
        in.remove_prefix(1);
        JsonValue value{JsonValue::string, {}};
        // A value that starts with a quote is read as a string. Anything else falls through to the
        // boolean and number cases.
        if (const std::optional<std::string> s = !in.empty() && in.front() == '"' ? jsonString(in) : std::nullopt) {
            value.text = *s;
        } else if (in.starts_with("true") || in.starts_with("false")) {
            // The kind and text are set together. The text's length, 4 or 5, is then exactly how
            // much input is consumed.
            value = {JsonValue::boolean, in.starts_with("true") ? "true" : "false"};
            in.remove_prefix(value.text.size());
        } else {
            std::size_t n = 0;
            while (n < in.size() && (std::isdigit(static_cast<unsigned char>(in[n])) || in[n] == '-')) ++n;
            // None of the three kinds matched, for example null or a nested '{'.
            if (n == 0) return std::nullopt;
            value = {JsonValue::number, std::string(in.substr(0, n))};
            in.remove_prefix(n);
        }
        // A key seen twice makes the whole line not an object.
        if (!object.emplace(*key, value).second) return std::nullopt;
        if (in.empty()) return std::nullopt;
        const char next = in.front();
        in.remove_prefix(1);
        // '}' must be the last character. Trailing text, even a line end left on the line, fails
        // the parse.
        if (next == '}') return in.empty() ? std::optional(object) : std::nullopt;
        if (next != ',') return std::nullopt;
    }
}

// Each test gets its own TempDir. Every child process writes its stdout and stderr to files there,
// and the tests read those files back.
class LanesProgram : public ::testing::Test {
protected:
    TempDir dir;

    // The project only names COM1; every run chooses its real ports with --port.
    std::string project() {
        writeFile(dir.file("run.prj"), std::string("[Settings]\nComport=COM1\n"));
        return dir.file("run.prj");
    }
    // Runs the demo firmware generator to write fw.hex with BIOS version 1.3.0 and a 2 KB fill. A
    // nonzero exit is recorded as a failure, but the path is returned either way.
    std::string firmware() {
        const std::string name = dir.file("fw.hex");
        ChildProcess generator({TARROCK_DEMO_FIRMWARE, name, "--bios-version", "1.3.0", "--fill-kb", "2"},
                               dir.path(), dir.file("gen.out"), dir.file("gen.err"));
        EXPECT_EQ(generator.wait(10s), 0);
        return name;
    }
    // Puts the program, subcommand, project, password and debug level 1 before the caller's
    // arguments. It waits up to kRunLimit, then stores both output files in out and err so that
    // failed expectations can print them.
    std::optional<int> run(std::vector<std::string> args) {
        args.insert(args.begin(), {TARROCK_CLI, "run", project(), "--password", "pw", "--debug-level", "1"});
        ChildProcess cli(args, dir.path(), dir.file("cli.out"), dir.file("cli.err"));
        const std::optional<int> code = cli.wait(kRunLimit);
        out = readText("cli.out");
        err = readText("cli.err");
        return code;
    }
    std::string readText(const std::string& name) {
        const Bytes bytes = readFile(dir.file(name));
        return std::string(bytes.begin(), bytes.end());
    }

    // The stdout and stderr of the most recent run().
    std::string out, err;
};

// One run gets four ports. Three are links to one simulator with three units, and the third port
// does not exist. Only the missing port's lane may fail.
TEST_F(LanesProgram, ThreeUnitsAreUpdatedAtOnceWhileAPortThatDoesNotOpenFailsAlone) {
    const std::string image = firmware();
    const std::filesystem::path prefix = dir.path() / "unit";
    std::vector<std::string> ports;
    {
        ChildProcess sim({TARROCK_SIM, "--units", "3", "--link-prefix", prefix.string(), "--password", "pw",
                          "--power-on-ms", "20", "--dump-flash", dir.file("flash.bin")},
                         dir.path(), dir.file("sim.out"), dir.file("sim.err"));
        // The paths come out together, once every unit and its link are in place.
        ASSERT_TRUE(waitForText(dir.file("sim.out"), "\n", 10s));
        // The ports are the link prefix followed by the unit number, e.g. <dir>/unit2 for the
        // second unit.
        for (int i = 1; i <= 3; ++i) ports.push_back(prefix.string() + std::to_string(i));
        // A path that does not exist, given third of four so its failure sits between working
        // lanes.
        const std::string missing = dir.file("no-such-device");
        const std::optional<int> code = run({"--update-firmware", "--set", "FirmwareFile=" + image, "--port", ports[0],
                                             "--port", ports[1], "--port", missing, "--port", ports[2]});
        // Exit code 1: one lane failed while the other three succeeded.
        EXPECT_EQ(code, 1) << out << err;
        // Every stdout line carries a bracketed lane tag.
        for (const std::string& line : linesOf(out)) EXPECT_TRUE(line.starts_with("[")) << line;
        EXPECT_NE(out.find("[all] "), std::string::npos) << "the files all lanes share are loaded once";
        for (const std::string& p : ports) {
            EXPECT_NE(out.find("[" + p + "] units good: 1, failed: 0"), std::string::npos) << out;
            EXPECT_NE(out.find("[" + p + "] "), std::string::npos);
        }
        // The lane whose port never opened counts no unit at all, neither good nor failed.
        EXPECT_NE(out.find("[" + missing + "] units good: 0, failed: 0"), std::string::npos) << out;
        EXPECT_NE(err.find("[" + missing + "] Unable to open com port"), std::string::npos) << err;
        // The simulator must exit cleanly after SIGTERM before its flash dumps are read. That is
        // why it lives in the inner scope.
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait(10s), 0);
    }
    // The expected image comes from the same hex file as the run's image. Only the first 512 × 256
    // = 131072 bytes are compared, per dump flash1.bin to flash3.bin.
    std::vector<std::uint8_t> expected(kCodeBufferSize);
    std::uint32_t bytes = 0;
    TranscriptLines lines;
    ASSERT_TRUE(HexReader(lines.transcript).ReadFirmwareFile(expected, bytes, image));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes flash = readFile(dir.file("flash" + std::to_string(i) + ".bin"));
        ASSERT_GE(flash.size(), 512u * 256);
        // firstDifference returns -1 when no byte differs.
        EXPECT_EQ(firstDifference(Bytes(expected.begin(), expected.begin() + 512 * 256),
                                  Bytes(flash.begin(), flash.begin() + 512 * 256)),
                  -1);
    }
}

// Two simulators, where "other" has a different password, so its logon fails while "good" updates.
TEST_F(LanesProgram, JsonEventsFollowTheSchema) {
    const std::string image = firmware();
    SimProgram good(TARROCK_SIM, dir.path() / "good", {"--password", "pw", "--power-on-ms", "20"});
    SimProgram other(TARROCK_SIM, dir.path() / "other", {"--password", "other", "--power-on-ms", "20"});
    const std::string goodPort = good.link().string(), otherPort = other.link().string();
    const std::optional<int> code = run({"--json", "--update-firmware", "--set", "FirmwareFile=" + image, "--port",
                                         goodPort, "--port", otherPort});
    // Exit code 1 because one lane failed.
    EXPECT_EQ(code, 1) << out << err;

    // Which fields each event has beyond "port" and "event", and their kinds.
    const std::map<std::string, std::map<std::string, JsonValue::Kind>> schema{
        {"line", {{"level", JsonValue::number}, {"text", JsonValue::string}}},
        {"echo", {{"text", JsonValue::string}}},
        {"message", {{"text", JsonValue::string}}},
        {"question", {{"caption", JsonValue::string}, {"text", JsonValue::string}, {"answer", JsonValue::boolean}}},
        {"state", {{"state", JsonValue::string}}},
        {"progress", {{"bar", JsonValue::string}, {"percent", JsonValue::number}}},
        {"identity",
         {{"FBVer", JsonValue::string}, {"FBType", JsonValue::string}, {"HWType", JsonValue::string},
          {"StoredCsum", JsonValue::string}, {"CalcCsum", JsonValue::string}, {"ProtVer", JsonValue::string}}},
        {"result", {{"ok", JsonValue::boolean}, {"unit", JsonValue::number}, {"seconds", JsonValue::number}}},
        {"summary", {{"good", JsonValue::number}, {"failed", JsonValue::number}, {"end", JsonValue::string}}},
    };
    // Events grouped by their port value, in the order they appeared on stdout.
    std::map<std::string, std::vector<JsonObject>> byPort;
    // With --json, every stdout line must parse as a flat object, so the output has no spaces
    // between tokens.
    for (const std::string& line : linesOf(out)) {
        const std::optional<JsonObject> event = parseObject(line);
        ASSERT_TRUE(event) << "not a JSON object: " << line;
        ASSERT_TRUE(event->contains("port") && event->contains("event")) << line;
        // An event name missing from the schema fails the test. Extra fields beyond the schema are
        // allowed.
        const auto fields = schema.find(event->at("event").text);
        ASSERT_NE(fields, schema.end()) << line;
        for (const auto& [name, kind] : fields->second) {
            ASSERT_TRUE(event->contains(name)) << name << " missing: " << line;
            EXPECT_EQ(event->at(name).kind, kind) << name << ": " << line;
        }
        // A failed result must also carry a reason.
        if (event->at("event").text == "result" && event->at("ok").text == "false") {
            EXPECT_TRUE(event->contains("reason")) << line;
        }
        if (event->at("event").text == "progress") {
            const std::string& bar = event->at("bar").text;
            EXPECT_TRUE(bar == "firmware" || bar == "readConfig" || bar == "writeConfig") << line;
        }
        byPort[event->at("port").text].push_back(*event);
    }
    ASSERT_EQ(byPort.size(), 2u) << out;
    // Finds the latest event of a given name for a port, or nothing if the port never emitted one.
    const auto last = [&](const std::string& port, const std::string& name) {
        std::optional<JsonObject> found;
        for (const JsonObject& e : byPort[port])
            if (e.at("event").text == name) found = e;
        return found;
    };
    const std::optional<JsonObject> passed = last(goodPort, "result"), failed = last(otherPort, "result");
    ASSERT_TRUE(passed && failed) << out;
    EXPECT_EQ(passed->at("ok").text, "true");
    EXPECT_EQ(passed->at("unit").text, "1");
    EXPECT_EQ(failed->at("ok").text, "false");
    // The wrong password surfaces as this reason text on the failed lane's result.
    EXPECT_EQ(failed->at("reason").text, "Logon to target failed! Incorrect password!");
    EXPECT_EQ(last(goodPort, "summary")->at("end").text, "finished");
    EXPECT_EQ(last(otherPort, "summary")->at("end").text, "failed");
    EXPECT_EQ(byPort[goodPort].back().at("event").text, "summary") << "the summary comes last";
    EXPECT_TRUE(last(goodPort, "identity")) << "the From target column";
    // percent is parsed as an integer and must be above zero.
    EXPECT_GT(std::stoi(last(goodPort, "progress")->at("percent").text), 0) << "the firmware bar moved";
}

TEST_F(LanesProgram, SigintWhileOneLaneWritesWarnsOnceAndTheSecondStopsEveryLane) {
    // A 64 KB fill at protocol 4 keeps the write running while both SIGINTs arrive.
    const std::string image = dir.file("fw4.hex");
    // Enough application code that the write outlasts both presses.
    ChildProcess generator({TARROCK_DEMO_FIRMWARE, image, "--protocol", "4", "--bios-version", "1.3.0", "--fill-kb",
                            "64"},
                           dir.path(), dir.file("gen.out"), dir.file("gen.err"));
    ASSERT_EQ(generator.wait(10s), 0);
    SimProgram writing(TARROCK_SIM, dir.path() / "writing",
                       {"--protocol", "4", "--password", "pw", "--power-on-ms", "20"});
    // 600000 ms is ten minutes, so this unit stays in the power-on wait for the whole test.
    SimProgram waiting(TARROCK_SIM, dir.path() / "waiting", {"--password", "pw", "--power-on-ms", "600000"});
    const std::string writingPort = writing.link().string(), waitingPort = waiting.link().string();
    ChildProcess cli({TARROCK_CLI, "run", project(), "--password", "pw", "--update-firmware", "--set",
                      "FirmwareFile=" + image, "--port", writingPort, "--port", waitingPort},
                     dir.path(), dir.file("cli.out"), dir.file("cli.err"));
    // Sends the first SIGINT only once the writing lane has reached the BIOS shadow write.
    ASSERT_TRUE(waitForText(dir.file("cli.out"), "Updating Flash BIOS shadow area", 20s)) << readText("cli.err");

    // The first press during a write only warns; neither lane stops yet.
    cli.signal(SIGINT);
    // The warning carries the [all] tag and must appear exactly once, even with two lanes.
    const std::string warning = "[all] " + std::string("The unit is being written.");
    ASSERT_TRUE(waitForText(dir.file("cli.err"), "Press Ctrl+C again within 5 seconds", 10s)) << readText("cli.err");
    EXPECT_EQ(readText("cli.out").find("Operation cancelled by user"), std::string::npos) << "no lane stopped yet";
    // The second press falls inside the five-second window, so every lane stops and the program
    // exits with 130.
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait(20s), 130);

    out = readText("cli.out");
    err = readText("cli.err");
    // Both lanes must report cancellation on their own tagged line, the waiting lane as well as
    // the writing one.
    for (const std::string& port : {writingPort, waitingPort}) {
        const std::vector<std::string> lines = linesOf(out);
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
            return line.starts_with("[" + port + "] ") && line.ends_with("Operation cancelled by user");
        })) << port << " was stopped: " << out;
    }
    EXPECT_EQ(out.find("Firmware update completed successfully!"), std::string::npos) << out;
    const std::size_t first = err.find(warning);
    ASSERT_NE(first, std::string::npos) << err;
    // The search restarts one character after the first match, so any second copy of the warning
    // fails the test.
    EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << "one warning for all lanes: " << err;
}

// Repeated ports are refused with exit code 2.
TEST_F(LanesProgram, TheSamePortTwiceIsRefused) {
    const std::optional<int> code = run({"--port", "/dev/ttyS7", "--port", "/dev/ttyS7"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("--port /dev/ttyS7 is given twice"), std::string::npos) << err;

    // Windows names a port in any case, with or without its device prefix.
    EXPECT_EQ(run({"--port", "COM3", "--port", "\\\\.\\com3"}), 2);
    EXPECT_NE(err.find("--port \\\\.\\com3 is given twice"), std::string::npos) << err;
}

}  // namespace
