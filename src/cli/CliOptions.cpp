#include "cli/CliOptions.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>

#include "cli/OptionTable.h"
#include "draw/SizeTarget.h"
#include "index/TrackQuery.h"

namespace {

// getopt_long gives a long option this value plus its OptionId, a short one its letter.
constexpr int kLongOnly = 256;

std::optional<int64_t> ParseWhole(const std::string& text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "mpeg, wav, wma, mid, cda, flac, ogg, opus, m4a"
std::string KindNames() {
    std::string names;
    for (const FileKindInfo& info : FileKinds())
        (names += names.empty() ? "" : ", ") += info.Name;
    return names;
}

// One option met on the command line: what it is, its value, and how it was typed.
struct Met {
    const OptionSpec* Spec;
    std::string Value;
    std::string Typed;  // "--count" or "-n", for messages
};

// getopt_long over some arguments with the options of the table: each option met goes to
// take, and the operands are what is left, in their order.
class OptionReader {
public:
    OptionReader(std::string name, std::span<const OptionSpec> options,
                 const std::vector<std::string>& arguments, bool stopAtOperand)
        : options_(options), strings_(arguments) {
        strings_.insert(strings_.begin(), std::move(name));
        for (std::string& text : strings_)
            argv_.push_back(text.data());
        argv_.push_back(nullptr);
        // "+": the program's own options end at the command; ":": a missing value is told apart.
        shorts_ = stopAtOperand ? "+:" : ":";
        for (const OptionSpec& spec : options) {
            longs_.push_back({spec.Long, spec.Value ? required_argument : no_argument, nullptr,
                              kLongOnly + int(spec.Id)});
            if (spec.Short)
                shorts_ += spec.Value ? std::string{spec.Short, ':'} : std::string{spec.Short};
        }
        longs_.push_back({nullptr, 0, nullptr, 0});
    }

    // The next option, or nothing when the options have ended. Throws UsageError.
    std::optional<Met> Next() {
        if (!started_) {
            optind = 0;  // a full new start, on glibc and on mingw alike
            opterr = 0;
            started_ = true;
        }
        const int c = getopt_long(int(argv_.size() - 1), argv_.data(), shorts_.c_str(),
                                  longs_.data(), nullptr);
        if (c == -1)
            return std::nullopt;
        // mingw's getopt_long tells a value given to an option that takes none this way too.
        if (c == ':') {
            const OptionSpec* spec = SpecOf(optopt);
            throw UsageError{spec && !spec->Value ? NameOf(optopt) + " takes no value"
                                                  : "option " + NameOf(optopt) + " needs a value"};
        }
        if (c == '?')
            throw UsageError{Refusal()};
        const OptionSpec* spec = SpecOf(c);
        return Met{spec, optarg ? optarg : "", NameOf(c)};
    }

    // The operands: what getopt left after the options.
    std::vector<std::string> Operands() const {
        std::vector<std::string> operands;
        for (size_t i = size_t(optind); i + 1 < argv_.size(); ++i)
            operands.emplace_back(argv_[i]);
        return operands;
    }

private:
    const OptionSpec* SpecOf(int c) const {
        for (const OptionSpec& spec : options_)
            if (c == kLongOnly + int(spec.Id) || (c < kLongOnly && c == spec.Short))
                return &spec;
        return nullptr;
    }

    std::string NameOf(int c) const {
        const OptionSpec* spec = SpecOf(c);
        if (!spec)
            return std::string{'-', char(c)};
        if (c < kLongOnly)
            return std::string{'-', spec->Short};
        return std::string("--") + spec->Long;
    }

    // Why getopt refused an option: unknown, ambiguous, or given a value it does not take.
    std::string Refusal() const {
        if (optopt >= kLongOnly)
            return NameOf(optopt) + " takes no value";
        if (optopt != 0)
            return std::string("unknown option -") + char(optopt);
        std::string typed = argv_[optind - 1];
        typed = typed.substr(0, typed.find('='));
        std::string matches;
        int count = 0;
        for (const OptionSpec& spec : options_)
            if ((std::string("--") + spec.Long).starts_with(typed) && typed.size() > 2)
                matches += std::string(count++ ? ", --" : "--") + spec.Long;
        if (count > 1)
            return "option " + Printable(typed) + " is ambiguous (" + matches + ")";
        return "unknown option " + Printable(typed);
    }

    std::span<const OptionSpec> options_;
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
    std::vector<option> longs_;
    std::string shorts_;
    bool started_ = false;
};

ParsedCommand HelpFor(const char* topic) {
    ParsedCommand help;
    help.HelpTopic = topic;
    return help;
}

// The options every command takes; false when met is none of them.
bool TakeCommon(const Met& met, CommonOptions& common, std::optional<LineEnds>& ends) {
    switch (met.Spec->Id) {
        case OptionId::Crlf:
        case OptionId::NulEnds: {
            const LineEnds asked = met.Spec->Id == OptionId::Crlf ? LineEnds::CrLf : LineEnds::Nul;
            if (ends && *ends != asked)
                throw UsageError{"--crlf and -0 ask for different line ends"};
            ends = common.Ends = asked;
            return true;
        }
        case OptionId::Quiet:
            common.Quiet = true;
            return true;
        case OptionId::Verbose:
            common.Verbose = true;
            return true;
        default:
            return false;
    }
}

// Reads the options of a command into parsed; false when --help was met (parsed is then the
// command's help).
template <typename TakeOption>
bool ReadOptions(const CommandSpec& command, const std::vector<std::string>& arguments,
                 ParsedCommand& parsed, std::vector<std::string>& operands, TakeOption take) {
    OptionReader reader(std::string("korvalen-cli ") + command.Name, command.Options, arguments,
                        false);
    std::optional<LineEnds> ends;
    while (std::optional<Met> met = reader.Next()) {
        if (met->Spec->Id == OptionId::Help) {
            parsed = HelpFor(command.Name);
            return false;
        }
        if (!TakeCommon(*met, parsed.Common, ends))
            take(*met);
    }
    operands = reader.Operands();
    return true;
}

void ParseScan(const std::vector<std::string>& arguments, ParsedCommand& parsed) {
    ScanOptions& scan = parsed.Scan;
    auto take = [&scan](const Met& met) {
        switch (met.Spec->Id) {
            case OptionId::Kinds:
                scan.Kinds = ParseKinds(met.Value);
                break;
            case OptionId::Output:
                scan.Output = met.Value;
                break;
            case OptionId::Update:
                if (met.Value.empty())
                    throw UsageError{"--update needs a track list FILE"};
                scan.Update = met.Value;
                break;
            default:
                break;
        }
    };
    if (!ReadOptions(*FindCommand("scan"), arguments, parsed, scan.Roots, take))
        return;
    if (scan.Roots.empty())
        throw UsageError{"scan needs at least one ROOT folder"};
}

void ParseLength(const std::vector<std::string>& arguments, ParsedCommand& parsed) {
    LengthOptions& length = parsed.Length;
    if (!ReadOptions(*FindCommand("length"), arguments, parsed, length.Files, [](const Met&) {}))
        return;
    // One line per file: a name that holds a line break could not be told apart.
    for (const std::string& file : length.Files)
        if (file.find_first_of("\r\n") != std::string::npos)
            throw UsageError{"a FILE name holding a line break cannot be printed: " +
                             Printable(file)};
    if (length.Files.empty())
        throw UsageError{"length needs at least one FILE"};
}

void TakeCount(const std::string& value, BuildOptions& build) {
    std::optional<int64_t> count = ParseWhole(value);
    if (!count || !IsCountTarget(*count))
        throw UsageError{"--count takes a whole number from 1 to " +
                         std::to_string(kMaxTrackCount)};
    build.Count = count;
}

void TakeSize(const std::string& value, BuildOptions& build) {
    build.SizeFromFree = value == "free";
    build.SizeBytes = build.SizeFromFree ? std::optional<int64_t>(0) : ParseSize(value);
    if (!build.SizeBytes)
        throw UsageError{"--size takes a size with K, M or G (4G, 700M, 1.5G), or free"};
}

void TakeSeed(const std::string& value, BuildOptions& build) {
    std::optional<int64_t> seed = ParseWhole(value);
    if (!seed || *seed < 0)
        throw UsageError{"--seed takes a whole number from 0"};
    build.Seed = uint64_t(*seed);
}

// The filter and the draw modes of build; false when met is none of them.
bool TakeModeOption(const Met& met, DrawSettings& draw) {
    switch (met.Spec->Id) {
        case OptionId::Where:
            try {
                if (ParseTrackQuery(met.Value).Empty())
                    throw QueryError{"it holds no term"};
            } catch (const QueryError& error) {
                throw UsageError{"--where: " + error.What};
            }
            draw.Where = met.Value;
            return true;
        case OptionId::Per: {
            std::optional<DrawPer> per = PerNamed(met.Value);
            if (!per || *per == DrawPer::None)
                throw UsageError{"--per takes artist or album"};
            draw.Per = *per;
            return true;
        }
        case OptionId::Albums:
            draw.Albums = true;
            return true;
        case OptionId::Weight:
            if (WeightNamed(met.Value) != DrawWeight::Rating)
                throw UsageError{"--weight takes rating"};
            draw.Weight = DrawWeight::Rating;
            return true;
        case OptionId::FreshDays: {
            std::optional<int64_t> days = ParseWhole(met.Value);
            if (!days || *days < 1 || *days > kMaxFreshDays)
                throw UsageError{"--fresh-days takes a whole number from 1 to " +
                                 std::to_string(kMaxFreshDays)};
            draw.FreshDays = int(*days);
            return true;
        }
        default:
            return false;
    }
}

// The draw options of build; false when met is none of them.
bool TakeDrawOption(const Met& met, DrawSettings& draw) {
    switch (met.Spec->Id) {
        case OptionId::Fit: {
            std::optional<TimeFit> fit = FitNamed(met.Value);
            if (!fit || *fit == TimeFit::Reach)
                throw UsageError{"--fit takes exact or under"};
            draw.Fit = *fit;
            return true;
        }
        case OptionId::Spread: {
            std::optional<SpreadRule> spread = SpreadRuleNamed(met.Value);
            if (!spread || spread->By == Spread::None)
                throw UsageError{
                    "--spread takes folder or artist, or folder:N or artist:N for N "
                    "places apart (N from 1 to " +
                    std::to_string(kMaxSpreadDistance) + ")"};
            draw.SpreadBy = spread->By;
            draw.SpreadDistance = spread->Distance;
            return true;
        }
        case OptionId::Fresh: {
            std::optional<int64_t> lists = ParseWhole(met.Value);
            if (!lists || *lists < 0 || *lists > kMaxFreshLists)
                throw UsageError{"--fresh takes a whole number from 0 to " +
                                 std::to_string(kMaxFreshLists)};
            draw.FreshLists = int(*lists);
            return true;
        }
        case OptionId::LengthCache:
            draw.RememberLengths = true;
            return true;
        default:
            return TakeModeOption(met, draw);
    }
}

void TakeBuildOption(const Met& met, BuildOptions& build, bool& haveOutput) {
    switch (met.Spec->Id) {
        case OptionId::Count:
            return TakeCount(met.Value, build);
        case OptionId::Time:
            build.TimeMs = ParsePlayingTime(met.Value);
            if (!IsTimeTarget(*build.TimeMs))
                throw UsageError{"--time takes a playing time above 0:00"};
            return;
        case OptionId::Size:
            return TakeSize(met.Value, build);
        case OptionId::CopyTo:
            if (met.Value.empty())
                throw UsageError{"--copy-to needs a folder"};
            build.CopyTo = met.Value;
            return;
        case OptionId::Flat:
            build.Flat = true;
            return;
        case OptionId::Add:
            build.Add = true;
            return;
        case OptionId::List:
            build.List = met.Value;
            return;
        case OptionId::Seed:
            return TakeSeed(met.Value, build);
        case OptionId::Output:
            build.Output = met.Value;
            haveOutput = true;
            return;
        case OptionId::Format:
            build.Format = FormatFromName(met.Value);
            if (!build.Format)
                throw UsageError{"--format takes m3u, extm3u, m3u8, pls or xspf"};
            return;
        case OptionId::Relative:
            build.RelativePaths = true;
            return;
        default:
            TakeDrawOption(met, build.Draw);
    }
}

// The rules between the options of build.
void CheckBuild(BuildOptions& build, bool haveOutput) {
    if (int(build.Count.has_value()) + int(build.TimeMs.has_value()) +
            int(build.SizeBytes.has_value()) !=
        1)
        throw UsageError{"build needs exactly one of --count N, --time H:MM and --size SIZE"};
    if (build.Draw.Fit != TimeFit::Reach && !build.TimeMs)
        throw UsageError{"--fit works with --time only"};
    if (build.SizeFromFree && !build.CopyTo)
        throw UsageError{"--size free needs --copy-to DIR"};
    if (build.Flat && !build.CopyTo)
        throw UsageError{"--flat works with --copy-to only"};
    if (build.Add && !build.CopyTo)
        throw UsageError{"--add works with --copy-to only"};
    if (build.CopyTo && !haveOutput)
        build.Output = PlayListName("", PlayListFormat::M3u), haveOutput = true;
    if (!haveOutput || build.Output.empty())
        throw UsageError{"build needs -o OUT.m3u"};
    if (build.CopyTo && build.Output == "-")
        throw UsageError{"with --copy-to, -o names the play list written in DIR"};
}

void ParseBuild(const std::vector<std::string>& arguments, ParsedCommand& parsed) {
    BuildOptions& build = parsed.Build;
    bool haveOutput = false;
    std::vector<std::string> operands;
    auto take = [&](const Met& met) { TakeBuildOption(met, build, haveOutput); };
    if (!ReadOptions(*FindCommand("build"), arguments, parsed, operands, take))
        return;
    if (!operands.empty())
        throw UsageError{"build takes no operand: " + Printable(operands.front())};
    CheckBuild(build, haveOutput);
}

void ParseIndex(const std::vector<std::string>& arguments, ParsedCommand& parsed) {
    IndexOptions& index = parsed.Index;
    std::vector<std::string> operands;
    auto take = [&index](const Met& met) {
        if (met.Spec->Id == OptionId::List)
            index.List = met.Value;
    };
    if (!ReadOptions(*FindCommand("index"), arguments, parsed, operands, take))
        return;
    if (!operands.empty())
        throw UsageError{"index takes no operand: " + Printable(operands.front())};
    if (index.List && (index.List->empty() || *index.List == "-"))
        throw UsageError{"--list of index names a track list FILE"};
}

// The program's own option before the command (--help or --version), if any; rest gets the
// arguments from the command on.
std::optional<OptionId> ParseProgramOptions(const std::vector<std::string>& arguments,
                                            std::vector<std::string>& rest) {
    OptionReader reader("korvalen-cli", CliProgram().Options, arguments, true);
    std::optional<Met> met = reader.Next();
    rest = reader.Operands();  // after --help, the rest may name a topic
    return met ? std::optional(met->Spec->Id) : std::nullopt;
}

}  // namespace

std::optional<OptionId> DesktopOptionAsked(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        for (const OptionSpec& option : DesktopProgram().Options)
            if (argument == std::string("--") + option.Long ||
                (option.Short && argument == std::string{'-', option.Short}))
                return option.Id;
    }
    return std::nullopt;
}

std::string Printable(const std::string& argument) {
    std::string shown;
    for (char c : argument)
        shown += c == '\n'   ? std::string("\\n")
                 : c == '\r' ? std::string("\\r")
                             : std::string(1, c);
    return shown;
}

SearchKinds ParseKinds(const std::string& text) {
    SearchKinds kinds;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::optional<SearchKind> kind = KindNamed(name);
        if (!kind)
            throw UsageError{"unknown kind '" + name + "' (kinds: " + KindNames() + ")"};
        kinds.Add(*kind);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return kinds;
}

int64_t ParsePlayingTime(const std::string& text) {
    size_t colon = text.find(':');
    std::optional<int64_t> hours = ParseWhole(text.substr(0, colon));
    std::optional<int64_t> minutes =
        colon == std::string::npos ? std::optional<int64_t>(0) : ParseWhole(text.substr(colon + 1));
    if (!hours || !minutes || *hours < 0 || *hours > kMaxHours || *minutes < 0 ||
        *minutes > kMaxMinutes)
        throw UsageError{"--time takes H:MM with H from 0 to " + std::to_string(kMaxHours) +
                         " and MM from 00 to " + std::to_string(kMaxMinutes)};
    return PlayingTimeMs(*hours, *minutes);
}

ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    const std::optional<OptionId> asked = ParseProgramOptions(arguments, rest);
    ParsedCommand parsed;
    if (asked == OptionId::Version) {
        parsed.What = ParsedCommand::Kind::Version;
        return parsed;
    }
    const bool helpAsked = asked == OptionId::Help;
    if (rest.empty()) {
        if (helpAsked)
            return parsed;
        throw UsageError{"a command is needed: scan, length, build or index"};
    }
    const std::string command = rest.front();
    rest.erase(rest.begin());
    if (helpAsked || command == "help") {
        const std::string topic = helpAsked ? command : rest.empty() ? "" : rest.front();
        if (!topic.empty() && !FindCommand(topic))
            throw UsageError{"no help on " + topic + " (commands: scan, length, build, index)"};
        parsed.HelpTopic = topic;
        return parsed;
    }
    if (command == "scan") {
        parsed.What = ParsedCommand::Kind::Scan;
        ParseScan(rest, parsed);
    } else if (command == "length") {
        parsed.What = ParsedCommand::Kind::Length;
        ParseLength(rest, parsed);
    } else if (command == "build") {
        parsed.What = ParsedCommand::Kind::Build;
        ParseBuild(rest, parsed);
    } else if (command == "index") {
        parsed.What = ParsedCommand::Kind::Index;
        ParseIndex(rest, parsed);
    } else {
        throw UsageError{"unknown command " + Printable(command) +
                         " (commands: scan, length, build, index)"};
    }
    return parsed;
}
