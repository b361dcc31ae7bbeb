// korvalen-cli's command line: the input is its arguments, separated by NUL bytes. Parsing
// either gives a command or a usage error, and touches no file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliDocs.h"
#include "cli/CliOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += char(data[i]);
    }
    try {
        ParsedCommand command = ParseCommandLine(arguments);
        HelpText(command.HelpTopic);
    } catch (const UsageError&) {
    }
    for (const std::string& argument : arguments) {
        try {
            FormatPlayingTime(ParsePlayingTime(argument));
        } catch (const UsageError&) {
        }
        try {
            ParseKinds(argument);
        } catch (const UsageError&) {
        }
    }
    return 0;
}
