#include "cli/CliOptions.h"

#include <charconv>
#include <cstdio>

#include "draw/SizeTarget.h"

namespace {

std::optional<int64_t> ParseWhole(const std::string& text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}
    bool Done() const { return next_ >= arguments_.size(); }
    const std::string& Take() { return arguments_[next_++]; }
    std::string ValueOf(const std::string& option) {
        if (Done())
            throw UsageError{"option " + option + " needs a value"};
        return Take();
    }

private:
    const std::vector<std::string>& arguments_;
    size_t next_ = 0;
};

ParsedCommand HelpFor(const char* topic) {
    ParsedCommand help;
    help.HelpTopic = topic;
    return help;
}

bool IsHelp(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

// The argument with its line breaks shown as \r and \n.
std::string Printable(const std::string& argument) {
    std::string shown;
    for (char c : argument)
        shown += c == '\n'   ? std::string("\\n")
                 : c == '\r' ? std::string("\\r")
                             : std::string(1, c);
    return shown;
}

// "mpeg, wav, wma, mid, cda, flac, ogg, opus, m4a"
std::string KindNames() {
    std::string names;
    for (const FileKindInfo& info : FileKinds())
        names += (names.empty() ? "" : ", ") + std::string(info.Name);
    return names;
}

[[noreturn]] void Unknown(const std::string& argument) {
    throw UsageError{"unknown option " + argument};
}

// "--name=value" is taken like "--name value".
bool SplitInlineValue(std::string& argument, std::optional<std::string>& inlineValue) {
    size_t equals = argument.find('=');
    if (argument.rfind("--", 0) != 0 || equals == std::string::npos)
        return false;
    inlineValue = argument.substr(equals + 1);
    argument.resize(equals);
    return true;
}

void ParseScan(ArgumentReader& reader, ParsedCommand& parsed) {
    bool onlyRoots = false;
    while (!reader.Done()) {
        std::string argument = reader.Take();
        std::optional<std::string> inlineValue;
        if (!onlyRoots && argument.size() > 1 && argument[0] == '-') {
            SplitInlineValue(argument, inlineValue);
            auto value = [&] { return inlineValue ? *inlineValue : reader.ValueOf(argument); };
            if (IsHelp(argument)) {
                parsed = HelpFor("scan");
                return;
            } else if (argument == "--") {
                onlyRoots = true;
            } else if (argument == "--kinds" || argument == "-k") {
                parsed.Scan.Kinds = ParseKinds(value());
            } else if (argument == "-o" || argument == "--output") {
                parsed.Scan.Output = value();
            } else if (argument == "-u" || argument == "--update") {
                parsed.Scan.Update = value();
                if (parsed.Scan.Update->empty())
                    throw UsageError{"--update needs a track list FILE"};
            } else {
                Unknown(argument);
            }
            continue;
        }
        parsed.Scan.Roots.push_back(argument);
    }
    if (parsed.Scan.Roots.empty())
        throw UsageError{"scan needs at least one ROOT folder"};
}

void ParseLength(ArgumentReader& reader, ParsedCommand& parsed) {
    bool onlyFiles = false;
    while (!reader.Done()) {
        std::string argument = reader.Take();
        if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            if (IsHelp(argument)) {
                parsed = HelpFor("length");
                return;
            }
            if (argument != "--")
                Unknown(argument);
            onlyFiles = true;
            continue;
        }
        // One line per file: a name that holds a line break could not be told apart.
        if (argument.find_first_of("\r\n") != std::string::npos)
            throw UsageError{"a FILE name holding a line break cannot be printed: " +
                             Printable(argument)};
        parsed.Length.Files.push_back(argument);
    }
    if (parsed.Length.Files.empty())
        throw UsageError{"length needs at least one FILE"};
}

// The draw options of build; false when argument is none of them.
template <typename ValueFunction>
bool ParseDrawOption(const std::string& argument, ValueFunction value, bool hasInlineValue,
                     DrawSettings& draw) {
    if (argument == "--fit") {
        std::optional<TimeFit> fit = FitNamed(value());
        if (!fit || *fit == TimeFit::Reach)
            throw UsageError{"--fit takes exact or under"};
        draw.Fit = *fit;
    } else if (argument == "--spread") {
        std::optional<SpreadRule> spread = SpreadRuleNamed(value());
        if (!spread || spread->By == Spread::None)
            throw UsageError{
                "--spread takes folder or artist, or folder:N or artist:N for N "
                "places apart (N from 1 to 99)"};
        draw.SpreadBy = spread->By;
        draw.SpreadDistance = spread->Distance;
    } else if (argument == "--fresh") {
        std::optional<int64_t> lists = ParseWhole(value());
        if (!lists || *lists < 0 || *lists > kMaxFreshLists)
            throw UsageError{"--fresh takes a whole number from 0 to 999"};
        draw.FreshLists = int(*lists);
    } else if (argument == "--length-cache") {
        if (hasInlineValue)
            throw UsageError{"--length-cache takes no value"};
        draw.RememberLengths = true;
    } else {
        return false;
    }
    return true;
}

void ParseBuild(ArgumentReader& reader, ParsedCommand& parsed) {
    BuildOptions& build = parsed.Build;
    bool haveOutput = false;
    while (!reader.Done()) {
        std::string argument = reader.Take();
        std::optional<std::string> inlineValue;
        SplitInlineValue(argument, inlineValue);
        auto value = [&] { return inlineValue ? *inlineValue : reader.ValueOf(argument); };
        if (IsHelp(argument)) {
            parsed = HelpFor("build");
            return;
        } else if (argument == "--count" || argument == "-n") {
            std::optional<int64_t> count = ParseWhole(value());
            if (!count || !IsCountTarget(*count))
                throw UsageError{"--count takes a whole number from 1 to " +
                                 std::to_string(kMaxTrackCount)};
            build.Count = count;
        } else if (argument == "--time" || argument == "-t") {
            build.TimeMs = ParsePlayingTime(value());
            if (!IsTimeTarget(*build.TimeMs))
                throw UsageError{"--time takes a playing time above 0:00"};
        } else if (argument == "--size") {
            const std::string text = value();
            build.SizeFromFree = text == "free";
            build.SizeBytes = build.SizeFromFree ? std::optional<int64_t>(0) : ParseSize(text);
            if (!build.SizeBytes)
                throw UsageError{"--size takes a size with K, M or G (4G, 700M, 1.5G), or free"};
        } else if (argument == "--copy-to") {
            build.CopyTo = value();
            if (build.CopyTo->empty())
                throw UsageError{"--copy-to needs a folder"};
        } else if (argument == "--flat") {
            if (inlineValue)
                throw UsageError{"--flat takes no value"};
            build.Flat = true;
        } else if (argument == "--add") {
            if (inlineValue)
                throw UsageError{"--add takes no value"};
            build.Add = true;
        } else if (argument == "--list" || argument == "-l") {
            build.List = value();
        } else if (argument == "--seed" || argument == "-s") {
            std::optional<int64_t> seed = ParseWhole(value());
            if (!seed || *seed < 0)
                throw UsageError{"--seed takes a whole number from 0"};
            build.Seed = uint64_t(*seed);
        } else if (argument == "-o" || argument == "--output") {
            build.Output = value();
            haveOutput = true;
        } else if (argument == "--format") {
            build.Format = FormatFromName(value());
            if (!build.Format)
                throw UsageError{"--format takes m3u, extm3u, m3u8, pls or xspf"};
        } else if (argument == "--relative") {
            build.RelativePaths = true;
        } else if (!ParseDrawOption(argument, value, inlineValue.has_value(), build.Draw)) {
            Unknown(argument);
        }
    }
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
        build.Output = kCopyPlayListName, haveOutput = true;
    if (!haveOutput || build.Output.empty())
        throw UsageError{"build needs -o OUT.m3u"};
    if (build.CopyTo && build.Output == "-")
        throw UsageError{"with --copy-to, -o names the play list written in DIR"};
}

}  // namespace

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
    ArgumentReader reader(arguments);
    ParsedCommand parsed;
    if (reader.Done())
        throw UsageError{"a command is needed: scan, length or build"};
    std::string command = reader.Take();
    if (IsHelp(command) || command == "help") {
        parsed.HelpTopic = reader.Done() ? "" : reader.Take();
        if (!parsed.HelpTopic.empty() && parsed.HelpTopic != "scan" &&
            parsed.HelpTopic != "length" && parsed.HelpTopic != "build")
            throw UsageError{"no help on " + parsed.HelpTopic + " (commands: scan, length, build)"};
        return parsed;
    }
    if (command == "scan") {
        parsed.What = ParsedCommand::Kind::Scan;
        ParseScan(reader, parsed);
    } else if (command == "length") {
        parsed.What = ParsedCommand::Kind::Length;
        ParseLength(reader, parsed);
    } else if (command == "build") {
        parsed.What = ParsedCommand::Kind::Build;
        ParseBuild(reader, parsed);
    } else {
        throw UsageError{"unknown command " + command + " (commands: scan, length, build)"};
    }
    return parsed;
}

std::string HelpText(const std::string& topic) {
    if (topic == "scan")
        return R"(Usage: korvalen-cli scan [--kinds KINDS] [-o FILE] ROOT...
       korvalen-cli scan --update LIST [--kinds KINDS] [-o FILE] ROOT...

Walks each ROOT folder depth first and lists every music file of the chosen kinds, exactly as
the search window does: each folder's entries in name order as a file manager shows them (by
the collation of LC_ALL, LC_COLLATE or LANG, numbers by value), names beginning with "." passed
over, links to folders followed (each folder is walked once, so a link loop ends and nothing is
listed twice). A folder that cannot be read is named on standard error and passed over, and so
is a ROOT that exists but cannot be read, as long as another ROOT can be. The paths are written
in track list format (bytes unchanged, CR LF after each line): to standard output as they are
found, to a FILE (-o) once the walk has ended. A ROOT that does not exist, or a single ROOT
that cannot be read, is reported and nothing is written (exit code 3).

With --update, the ROOTs are searched again and what is found is merged into the track list
LIST, as the search window's Update list does. A file found that LIST lacks is added where the
walk meets it among LIST's lines; a line below a ROOT whose file no longer exists is removed;
every other line stays where it is (files of kinds not asked for, lines below a ROOT that
cannot be read, lines outside the ROOTs), and no line is doubled. LIST is replaced atomically
(and left alone when nothing changed), or the merged list goes to -o FILE. The numbers of
tracks added and removed are reported on standard error. A LIST that does not exist or cannot
be read is reported and nothing is written (exit code 3).

Options:
  -k, --kinds KINDS   comma-separated kinds: mpeg (.mp3 .mp2 .mp1), wav, wma, mid, cda,
                      flac, ogg (.ogg .oga), opus, m4a
                      (default: mpeg,wma, as the search window ticks them at first)
  -u, --update LIST   merge what is found into the track list LIST (see above)
  -o, --output FILE   write the list to FILE instead of standard output ("-") or LIST; a
                      regular file is replaced atomically; a device, a FIFO or a descriptor
                      such as /dev/stdout is written into
  -h, --help          show this help

Examples: korvalen-cli scan --kinds mpeg,wav -o FileList.dat ~/Music /media/usb
          korvalen-cli scan --kinds mpeg,wav --update FileList.dat ~/Music /media/usb
)";
    if (topic == "length")
        return R"(Usage: korvalen-cli length FILE...

Prints one line per FILE: its playing length in milliseconds, a tab, and the path as given.
A length that cannot be read is printed as 0; a FILE that does not exist or cannot be read is
also reported on standard error and makes the exit code 3. A FILE name that holds a line break
is refused (exit code 2), as its line could not be told apart.

Options:
  -h, --help          show this help
)";
    if (topic == "build")
        return R"(Usage: korvalen-cli build (--count N | --time H:MM | --size SIZE) [--list FILE] [--seed S]
                         -o OUT.m3u
       korvalen-cli build (--count N | --time H:MM | --size SIZE|free) --copy-to DIR [--flat]
                         [--add] [-o NAME.m3u]

Draws tracks at random from a track list, exactly as the play list builder window does, and
writes them to the M3U play list OUT.m3u (replaced atomically; nothing is written on failure).
Each path of the track list counts once, also when the file holds it twice. Entries naming no
existing file are skipped (in time mode also those whose length reads 0).
The number of tracks and their total time are reported on standard error. When no entry can be
used, nothing is written and the exit code is 5.

With --copy-to DIR the tracks drawn are copied into DIR, in their artist and album folders
below the folder they all share (or all into DIR with --flat, names made unique), and the play
list is written there with paths relative to it (named by -o, default playlist.m3u; the folder
part of -o is not used). The free space of DIR is checked before anything is copied. A file
already there with the same bytes is kept; a different one is never overwritten, the track
takes a new name ("name (2).mp3"). Each file is copied under a temporary name and renamed when
it is whole, so a stop or a pulled drive leaves only whole files. On FAT and exFAT the names
are mended to ones those drives take, and files of 4 GB or more are left out on FAT (said on
standard error). What was copied and kept is reported on standard error.
A fill keeps a record of the files it copied in DIR (.korvalen-copied). The next fill into DIR
counts the space of those files as free, removes the ones it does not draw again (only files
the record names and that are unchanged: files of your own are never touched), keeps the ones
it draws again, and writes one play list naming every track it put there. With --add it keeps
them all, draws none of them again and adds to them. Stopped (Ctrl+C) or failed (a full or
pulled drive), the copy still writes the play list of the tracks that are whole in DIR.

Options:
  -n, --count N       N tracks (1 to 9999999)
  -t, --time H:MM     tracks until their total playing time reaches H:MM (above 0:00)
      --size SIZE     tracks until their files take SIZE, never more, as close as the list
                      allows (SIZE in bytes, or with K, M or G of 1024: 4G, 700M, 1.5G);
                      with --copy-to, "free" is the free space of DIR, and each file counts
                      with the space it takes there
      --copy-to DIR   copy the tracks into DIR and write the play list there (see above)
      --flat          with --copy-to: every track straight into DIR
      --add           with --copy-to: keep what earlier fills copied there and add to it
  -l, --list FILE     the track list to draw from (default: the program's FileList.dat)
  -s, --seed S        seed of the draw, for a repeatable play list (default: the clock)
  -o, --output FILE   the play list to write; "-" is standard output; a device, a FIFO or a
                      descriptor such as /dev/stdout is written into
      --fit exact     with --time: a total within 1 second of H:MM, still drawn at random
      --fit under     with --time: a total at or below H:MM, as close to it as the list allows
      --spread folder no two tracks in a row from the same folder (where the list allows)
      --spread artist no two tracks in a row by the same artist (from the tags)
      --spread artist:N, --spread folder:N
                      no two tracks by one artist (from one folder) within N places of each
                      other, where the list allows (N from 1 to 99; 1 is the rule above)
      --fresh N       hold back the tracks of the last N play lists built with --fresh
                      (kept in PlayHistory.dat beside the track list) until nothing else is left
      --length-cache  remember measured lengths in LengthCache.dat beside the track list
      --format FORMAT m3u (paths only), extm3u (with #EXTINF titles and lengths), m3u8 (the
                      same in UTF-8), pls or xspf, for an output without one of these
                      extensions; a name ending in .m3u8, .pls or .xspf is written in that
                      format and one ending in .m3u as m3u (or extm3u when asked for), as the
                      builder window's save dialog does; default: m3u
      --relative      write each path relative to the play list's folder where it has one
  -h, --help          show this help

Example: korvalen-cli build --time 2:30 --list FileList.dat -o evening.m3u
         korvalen-cli build --time 1:20 --fit exact --spread artist --fresh 3 -o run.m3u
         korvalen-cli build --size free --copy-to /media/jana/STICK --spread artist
)";
    return R"(Usage: korvalen-cli COMMAND [OPTIONS]

Finds music files, measures them and builds random play lists from the command line, with the
same rules as the Korvalen program.

Commands:
  scan ROOT...        list the music files below the ROOT folders in track list format, or
                      update a track list with them (--update LIST)
  length FILE...      print the playing length of each FILE in milliseconds
  build ...           build a random M3U play list from a track list

Run "korvalen-cli COMMAND --help" for the options of a command.

Exit codes: 0 success, 1 other failure, 2 wrong usage, 3 missing or unreadable input,
4 output not writable, 5 build found no usable track (nothing written).
)";
}
