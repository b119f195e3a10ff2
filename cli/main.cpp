// tarrock-cli: the image file tools of the Kelm Tarrock Utility without a window.

#include <charconv>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

using namespace tarrock::cli;

namespace {

constexpr std::string_view kHelp = R"(Usage: tarrock-cli [OPTIONS] COMMAND FILE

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
)";

struct Command {
    std::string_view name;
    std::function<int(CliSession&, const std::string&)> run;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", runInfo},
        {"create-sfd", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfd, f); }},
        {"create-sfb", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfb, f); }},
        {"create-sfl", [](CliSession& s, const std::string& f) { return runCreate(s, CreateKind::Sfl, f); }},
    };
    return table;
}

struct Arguments {
    int debugLevel = 0;
    std::optional<std::string> expertPassword;
    bool yes = false;
    bool help = false;
    std::vector<std::string> words;  // command and file
};

std::optional<int> parseLevel(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 4) return std::nullopt;
    return value;
}

// nullopt after writing the reason to stderr.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--yes") {
            a.yes = true;
        } else if (arg == "--debug-level") {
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
    const std::optional<Arguments> args = parse(argc, argv);
    if (!args) return kUsageError;
    if (args->help) {
        std::cout << kHelp;
        return kAccepted;
    }
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (!args->words.empty() && c.name == args->words[0]) command = &c;
    if (!command || args->words.size() != 2) {
        std::cerr << "tarrock-cli: expected COMMAND FILE; see tarrock-cli --help\n";
        return kUsageError;
    }

    CliSession session(std::cout, std::cerr, args->yes);
    if (args->expertPassword) session.enterExpertPassword(*args->expertPassword);
    session.setDebugLevel(args->debugLevel);
    return command->run(session, args->words[1]);
}
