// tarrock-cli: the image file tools and the run of the Kelm Tarrock Utility
// without a window.

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/run_settings.h"
#include "cli/run_window.h"

using namespace tarrock::cli;

namespace {

// "{FIELDS}" below is replaced by helpText with the --set field names; the rest is printed as
// written.
constexpr std::string_view kHelp = R"(Usage: tarrock-cli [OPTIONS] COMMAND FILE
       tarrock-cli run PROJECT.prj [RUN OPTIONS]

Commands:
  info FIRMWARE        Load a firmware file (Intel HEX, S19/S28, banked HEX, SFD or
                       SF2 multi file) as a run with "Update firmware" ticked would,
                       then print the "From file" column:
                         Software version number, Software type number,
                         Hardware type number, Stored checksum, Calculated checksum,
                         KelmCC protocol version.
                       An SF2 multi file is read and verified; its firmware is chosen
                       per unit during a run, so the column stays "---".
                       Exit 0 when the file is accepted, 1 when it is refused.
  create-sfd FIRMWARE  Tools menu "Create SFD file...": writes FIRMWARE's name in
                       lower case with ".sfd" beside a HEX, S19, S28 or banked HEX file.
  create-sfb FIRMWARE  Tools menu "Create SFB file...": standard mode SFB file from a
                       HEX, S19 or banked HEX file with old-style information.
  create-sfl FIRMWARE  Tools menu "Create legacy mode SFL file...": the same as SFL.
                       The create commands need Kelm Expert mode level 2 and exit 0
                       when "... file creation completed successfully." was written.

Options:
  --debug-level N         Transcript detail, 0 (results only, the default) to 4
                          (frame and byte traces); 3 and 4 need expert mode level 2.
  --expert-password TEXT  Enter an expert mode password (level 1 or 2); a wrong one
                          leaves expert mode off. Expert level 2 lets an old-style
                          image without hardware information load as hardware type 1.
  --yes                   Answer Yes to questions (default No).
  --help                  Show this text.

Output: transcript lines on stdout, as the window shows them ("yyyy-MM-dd HH:mm:ss: "
and the text); message box texts and usage errors on stderr.
Exit codes: 0 accepted, 1 refused or failed, 2 usage error.

run PROJECT.prj: the window's Start button without the window. The main window
starts in the current directory (the application directory: "tarrock default.prj",
tarrock.log, product.ini), loads PROJECT.prj as File > Open Project does (outside
production mode that unticks the four main check boxes and resets the update mode),
takes the run options below as an operator would in the window, in this order, and
presses Start. It waits for the unit's first announcement without a time limit, as
the Connect dialog does. The port "COMn" opens the device named by "COMn=DEVICE" in
the [Ports] section of "tarrock default.prj", else /dev/ttyS<n-1>.
  --expert-password TEXT  the Expert mode dialog (SunDialer4: level 1, Tamber: level 2)
  --read-config           tick "Read config to file"
  --write-config          tick "Write config from file"
  --update-firmware       tick "Update firmware"
  --repeat                tick "Repeat operation"
  --set FIELD=VALUE       set an option as its dialog or "file ->" button would; any
                          number, in the order given. FIELD is one of:
{FIELDS}
                          Booleans are 1/0 (true/false, on/off, yes/no); the update
                          modes 0 always, 1 upgrade, 2 downgrade; ConfigTarget 0
                          config part of EEPROM, 1 entire EEPROM, 2 entire Data Flash;
                          ComPortNumber 1-8. A control its dialog disables at the
                          current expert level or in production mode is refused; a
                          file that does not open is refused. Changing
                          ConfigBinaryFormat clears the config file names: set it first.
  --debug-level N         the Debug level dialog: 0-2, 3 and 4 at expert level 2
  --password TEXT         the target logon password; without it the password is
                          asked on the terminal (no echo), or the run does not start
  --port DEVICE           open DEVICE instead of the one "COMn" names; given more
                          than once, one lane per port runs in parallel (the same
                          port twice is refused)
  --units N               with "Repeat operation": end after N good units (per lane)
  --json                  events as JSON objects, one a line on stdout (see the
                          README); the window's own lines then go to stderr
  --product INDEX         production mode: the product list's entry (0 the first)
  --preprogramming NAME   production mode: the pre-programming choice ("None" or an
                          option the product offers)
  --merge keep|take       VX units without a terminal: the "Merge control" answer
  --yes                   answer Yes to other questions without a terminal
Transcript lines that pass the debug level go to stdout, message box texts and the
Connect dialog's text to stderr. Ctrl+C (SIGINT) or SIGTERM acts as Cancel in the
Connect dialog while the run waits for a unit, else as Stop. While the unit's flash
or config memory is being written, Ctrl+C only warns that the unit would be left
partly written; a second Ctrl+C within 5 seconds stops. SIGTERM always stops.
Exit codes of run: 0 every unit ended in Finish, 1 the run failed, 2 it could not
start (options, project, files, port, no password), 130 cancelled or stopped.
With several ports every transcript line and message begins with "[PORT] ", a
port that cannot be opened fails its lane at once while the others run, and each
lane ends with "[PORT] units good: G, failed: F". Exit 0 every lane finished all
its units, 1 any lane failed, 2 none could start, 130 cancelled or stopped.
)";

// kHelp with the --set field names in place of "{FIELDS}".
std::string helpText() {
    // The indent matches the column of the option descriptions, and names wrap so that no line
    // passes 84 characters.
    constexpr std::string_view kIndent = "                            ";
    constexpr std::size_t kWidth = 84;
    std::string fields;
    std::string line(kIndent);
    for (const std::string_view name : settingNames()) {
        // A line breaks only when it already holds a name. A single name longer than the room left
        // still goes on a line of its own, past the width.
        if (line.size() > kIndent.size() && line.size() + 1 + name.size() > kWidth) {
            fields += line + "\n";
            line = kIndent;
        }
        if (line.size() > kIndent.size()) line += ' ';
        line += name;
    }
    fields += line;
    std::string help(kHelp);
    // 8 is the length of "{FIELDS}"; kHelp contains it once, so find succeeds.
    help.replace(help.find("{FIELDS}"), 8, fields);
    return help;
}

// A row of the command table: the name is matched against the first word, and run gets the session
// and the second word.
struct Command {
    std::string_view name;
    std::function<int(CliSession&, const std::string&)> run;
};

const std::vector<Command>& commands() {
    // Built once on first use. The lambdas bind each create name to its CreateKind so all rows
    // share one call signature.
    static const std::vector<Command> table = {
        {"info", runInfo},
        {"create-sfd", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfd, f); }},
        {"create-sfb", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfb, f); }},
        {"create-sfl", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfl, f); }},
    };
    return table;
}

struct Arguments {
    // Without options the session runs at debug level 0, with no expert password, answering No.
    int debugLevel = 0;
    std::optional<std::string> expertPassword;
    bool yes = false;
    bool help = false;
    std::vector<std::string> words;  // command and file
};

// Accepts only a whole decimal number from 0 to 4. "3" gives 3, while "3x" is refused because end
// stops short, and "5", "-1" and "" are refused too.
std::optional<int> parseLevel(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 4) return std::nullopt;
    return value;
}

// nullopt after writing the reason to stderr.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    // Options and words may come in any order. Only arguments starting with "--" are treated as
    // options, besides "-h", so "-x" becomes a word.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--yes") {
            a.yes = true;
        } else if (arg == "--debug-level") {
            // ++i consumes the value, so the value is never read as a word or option. A missing
            // value is refused before indexing past argv.
            const std::optional<int> level = hasValue ? parseLevel(argv[++i]) : std::nullopt;
            if (!level) {
                std::cerr << "tarrock-cli: --debug-level needs a number from 0 to 4\n";
                return std::nullopt;
            }
            a.debugLevel = *level;
        } else if (arg == "--expert-password") {
            if (!hasValue) {
                std::cerr << "tarrock-cli: --expert-password needs the password\n";
                return std::nullopt;
            }
            // The password is kept as given; checking it is left to the session.
            a.expertPassword = argv[++i];
        } else if (arg.starts_with("--")) {
            std::cerr << "tarrock-cli: unknown option " << arg << "\n";
            return std::nullopt;
        } else {
            a.words.emplace_back(arg);
        }
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    // "run" is recognised only as the first argument. Everything after it goes to runProject,
    // which handles the run options itself, so parse never sees them.
    if (argc >= 2 && std::string_view(argv[1]) == "run") {
        const std::vector<std::string_view> words(argv + 2, argv + argc);
        // --help or -h anywhere among the run words prints help and succeeds before any project is
        // loaded.
        if (std::ranges::find(words, "--help") != words.end() || std::ranges::find(words, "-h") != words.end()) {
            std::cout << helpText();
            return kAccepted;
        }
        return runProject(words);
    }
    const std::optional<Arguments> args = parse(argc, argv);
    if (!args) return kUsageError;
    if (args->help) {
        std::cout << helpText();
        return kAccepted;
    }
    const Command* command = nullptr;
    // Command names are distinct, so at most one row matches.
    for (const Command& c : commands())
        if (!args->words.empty() && c.name == args->words[0]) command = &c;
    // Exactly a command and a file are required. An unknown command, a missing file or an extra
    // word all give the same usage error.
    if (!command || args->words.size() != 2) {
        std::cerr << "tarrock-cli: expected COMMAND FILE; see tarrock-cli --help\n";
        return kUsageError;
    }

    // The --yes flag becomes the session's answer to questions.
    CliSession session(std::cout, std::cerr, args->yes);
    // The password is entered before the debug level is set, because levels 3 and 4 need expert
    // level 2, as the help text says.
    if (args->expertPassword) session.enterExpertPassword(*args->expertPassword);
    session.setDebugLevel(args->debugLevel);
    // The command's return value is the process exit code.
    return command->run(session, args->words[1]);
}
