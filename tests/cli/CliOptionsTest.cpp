// korvalen-cli's command line as GNU tools read theirs, and the texts made from its table.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/CliDocs.h"
#include "cli/CliOptions.h"
#include "draw/DrawSettings.h"
#include "draw/PlayListBuilder.h"
#include "draw/PlayingTime.h"
#include "files/TextLines.h"
#include "formats/PlayListFormats.h"
#include "tracks/FileKinds.h"

namespace {

ParsedCommand Parse(const std::vector<std::string>& arguments) {
    return ParseCommandLine(arguments);
}

std::string RefusalOf(const std::vector<std::string>& arguments) {
    try {
        ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        return error.Message;
    }
    return "(taken)";
}

TEST(CliOptions, OptionsAreReadAsGetoptLongReadsThem) {
    // Values stuck to short options, bundles, "=", abbreviations, options after operands.
    ParsedCommand build =
        Parse({"build", "-n3", "-qvs7", "--li=L", "--rel", "--fo", "pls", "-o-", "--crlf"});
    EXPECT_EQ(build.What, ParsedCommand::Kind::Build);
    EXPECT_EQ(build.Build.Count, 3);
    EXPECT_EQ(build.Build.Seed, 7u);
    EXPECT_EQ(build.Build.List, "L");
    EXPECT_TRUE(build.Build.RelativePaths);
    EXPECT_EQ(build.Build.Format, PlayListFormat::Pls);
    EXPECT_EQ(build.Build.Output, "-");
    EXPECT_TRUE(build.Common.Quiet);
    EXPECT_TRUE(build.Common.Verbose);
    EXPECT_EQ(build.Common.Ends, LineEnds::CrLf);

    ParsedCommand scan = Parse({"scan", "/a", "-k", "wav", "/b", "-0", "--", "-c", "--kinds"});
    EXPECT_EQ(scan.Scan.Roots, (std::vector<std::string>{"/a", "/b", "-c", "--kinds"}));
    EXPECT_EQ(scan.Scan.Kinds, SearchKinds{SearchKind::Wav});
    EXPECT_EQ(scan.Common.Ends, LineEnds::Nul);
    EXPECT_EQ(Parse({"scan", "-"}).Scan.Roots, (std::vector<std::string>{"-"}));
    EXPECT_EQ(Parse({"length", "--", "-x.mp3"}).Length.Files, (std::vector<std::string>{"-x.mp3"}));
    // A value may begin with a dash: it is the option's all the same.
    EXPECT_EQ(Parse({"build", "-n", "1", "-o", "--relative"}).Build.Output, "--relative");

    // A second parse starts afresh.
    EXPECT_EQ(Parse({"build", "-t", "1:00", "-o", "x"}).Build.TimeMs, 3'600'000);
    EXPECT_EQ(Parse({"-V"}).What, ParsedCommand::Kind::Version);
    EXPECT_EQ(Parse({"--vers"}).What, ParsedCommand::Kind::Version);
    EXPECT_EQ(Parse({"--help", "scan"}).HelpTopic, "scan");
    EXPECT_EQ(Parse({"build", "--help", "-n", "0"}).What, ParsedCommand::Kind::Help);
}

TEST(CliOptions, MistakesAreNamedAsTyped) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"build", "--s", "1"}, "option --s is ambiguous (--size, --seed, --spread)"},
        {{"build", "--fl=1", "-n", "1"}, "--flat takes no value"},
        {{"build", "-n"}, "option -n needs a value"},
        {{"build", "--count"}, "option --count needs a value"},
        {{"scan", "-x", "/a"}, "unknown option -x"},
        {{"scan", "--colour", "/a"}, "unknown option --colour"},
        {{"scan", "--colour=red", "/a"}, "unknown option --colour"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"build", "-n", "1", "-o", "x", "stray"}, "build takes no operand: stray"},
        {{"scan", "--crlf", "-0", "/a"}, "--crlf and -0 ask for different line ends"},
        {{"shuffle\n"}, "unknown command shuffle\\n (commands: scan, length, build, index)"},
        {{"help", "shuffle"}, "no help on shuffle (commands: scan, length, build, index)"},
    };
    for (const auto& [arguments, message] : cases)
        EXPECT_EQ(RefusalOf(arguments), message) << arguments[0];
}

// The help and the manual name every option of the table, wrapped to the width of a terminal,
// and every kind and format a value can take.
TEST(CliOptions, TheHelpAndTheManualShowEveryOptionOfTheTable) {
    const std::string manual = ManPage(CliProgram(), "December 2026");
    auto inManual = [&](const std::string& text) {
        std::string escaped;
        for (char c : text)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        return manual.find(escaped) != std::string::npos;
    };
    for (const CommandSpec& command : CliProgram().Commands) {
        const std::string help = HelpText(command.Name);
        for (const std::string& line : SplitLines(help))
            EXPECT_LE(line.size(), 100u) << line;
        for (const OptionSpec& option : command.Options) {
            const std::string name = std::string("--") + option.Long;
            EXPECT_NE(help.find(name), std::string::npos) << command.Name << " " << name;
            EXPECT_TRUE(inManual(name)) << name;
            if (option.Short) {
                EXPECT_NE(help.find(std::string{'-', option.Short, ','}), std::string::npos)
                    << name;
                EXPECT_TRUE(inManual(std::string{'-', option.Short})) << name;
            }
            EXPECT_TRUE(inManual(OptionHelp(option).substr(0, 20))) << name;
        }
        EXPECT_TRUE(inManual(std::string(command.Description).substr(0, 40))) << command.Name;
    }
    const std::string build = HelpText("build"), scan = HelpText("scan");
    for (const PlayListFormatInfo& format : PlayListFormats())
        EXPECT_NE(build.find(format.Name), std::string::npos) << format.Name;
    for (const FileKindInfo& kind : FileKinds())
        EXPECT_NE(scan.find(kind.Name), std::string::npos) << kind.Name;
    std::string programHelp = HelpText("");
    std::replace(programHelp.begin(), programHelp.end(), '\n', ' ');
    for (const ExitCodeSpec& code : CliProgram().ExitCodes) {
        EXPECT_NE(programHelp.find(std::to_string(code.Code) + " " + code.Brief), std::string::npos)
            << code.Code;
        EXPECT_TRUE(inManual(code.Meaning)) << code.Code;
    }
    EXPECT_EQ(HelpText("nothing"), HelpText(""));
    EXPECT_TRUE(DesktopHelpText().starts_with("Usage: korvalen [OPTIONS]\n"));
}

// The limits the help and the refusals name are the core's own, up to which a value is taken.
TEST(CliOptions, HelpAndRefusalsNameTheLimitsOfTheDraw) {
    std::string help;
    for (const std::string& line : SplitLines(HelpText("build")))
        help += line.substr(std::min(line.find_first_not_of(' '), line.size())) + " ";
    EXPECT_EQ(help.find('%'), std::string::npos) << help;
    const std::string count = std::to_string(kMaxTrackCount);
    const std::string spread = std::to_string(kMaxSpreadDistance);
    const std::string fresh = std::to_string(kMaxFreshLists);
    const std::string hours = std::to_string(kMaxHours);
    EXPECT_NE(help.find("N tracks (1 to " + count + ")"), std::string::npos);
    EXPECT_NE(help.find("(N from 1 to " + spread + ")"), std::string::npos);
    EXPECT_NE(help.find("within " + std::to_string(kFitToleranceMs / 1000) + " second"),
              std::string::npos);
    const std::vector<std::string> build = {"build", "-o", "x.m3u", "-n"};
    auto with = [&build](std::vector<std::string> more) {
        std::vector<std::string> arguments = build;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const struct {
        std::vector<std::string> taken, refused;
        std::string limit;
    } cases[] = {
        {with({count}), with({std::to_string(kMaxTrackCount + 1)}), count},
        {with({"1", "--spread", "folder:" + spread}),
         with({"1", "--spread", "folder:" + std::to_string(kMaxSpreadDistance + 1)}), spread},
        {with({"1", "--fresh", fresh}), with({"1", "--fresh", std::to_string(kMaxFreshLists + 1)}),
         fresh},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalOf(c.taken), "(taken)") << c.limit;
        EXPECT_NE(RefusalOf(c.refused).find(" to " + c.limit), std::string::npos)
            << RefusalOf(c.refused);
    }
    EXPECT_NE(RefusalOf({"build", "-o", "x", "-t", std::to_string(kMaxHours + 1) + ":00"})
                  .find(" to " + hours + " "),
              std::string::npos);
}

TEST(CliOptions, TextsAreWrappedAtBlanks) {
    EXPECT_EQ(Wrapped("aa bb cc dd", 7, 0, 2), "aa bb\n  cc dd");
    EXPECT_EQ(Wrapped("a  verylongword b", 6, 4, 0), "a\nverylongword\nb");
    EXPECT_EQ(Wrapped("", 10, 0, 0), "");
}

}  // namespace
