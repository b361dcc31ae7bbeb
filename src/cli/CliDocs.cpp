/*
 * Builds the help, version and manual page texts from the option tables of the programs. Help text
 * passes through Wrapped, which breaks lines at a fixed width; manual text passes through Roff,
 * which only escapes it and leaves the filling to the page formatter. Both take an option's
 * description from OptionHelp, so limits and file kinds read the same in each. The tables carry a
 * small markup: an empty line parts paragraphs, a line feed parts usages and examples, and in
 * manual texts a leading = marks a titled item.
 */
#include "cli/CliDocs.h"

#include <vector>

#include "draw/DrawSettings.h"
#include "draw/PlayListBuilder.h"
#include "draw/PlayingTime.h"
#include "tracks/FileKinds.h"

namespace {

constexpr size_t kWidth = 96;       // of the help texts
constexpr size_t kHelpColumn = 22;  // where an option's help starts

// Gives at least one part, an empty one for empty text, and separators in a row give empty parts
// between them. The separator must not be empty, or the search would never move on.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
}

// "mpeg (.mp3 .mp2 .mp1), wav, ..., ogg (.ogg .oga), opus, m4a"
std::string KindList() {
    std::string list;
    for (const FileKindInfo& info : FileKinds()) {
        list += list.empty() ? "" : ", ";
        list += info.Name;
        std::string extensions;
        for (std::string_view extension : info.Extensions)
            if (!extension.empty())
                (extensions += extensions.empty() ? "" : " ") += extension;
        // Extensions are listed only where they say more than the name: wav with just ".wav"
        // stands alone, while mpeg gets its three in brackets.
        if (extensions != std::string(".") + info.Name)
            list += " (" + extensions + ")";
    }
    return list;
}

// "-k, --kinds KINDS" or "    --flat".
std::string OptionLabel(const OptionSpec& option) {
    // Four blanks stand in for "-k, ", so that the long names line up whether or not there is a
    // short one.
    std::string label = option.Short ? std::string{'-', option.Short, ',', ' '} : "    ";
    (label += "--") += option.Long;
    if (option.Value)
        (label += " ") += option.Value;
    return label;
}

std::string OptionLines(std::span<const OptionSpec> options) {
    std::string text = "Options:\n";
    for (const OptionSpec& option : options) {
        std::string label = "  " + OptionLabel(option);
        // At least two blanks must part label and help. A label of 20 characters is padded to 22
        // and shares its line; one of 21 stays alone and the help starts on the next line, in the
        // same column.
        if (label.size() + 2 > kHelpColumn)
            (label += '\n').append(kHelpColumn, ' ');
        else
            label.resize(kHelpColumn, ' ');
        text += label + Wrapped(OptionHelp(option), kWidth, kHelpColumn, kHelpColumn) + "\n";
    }
    return text;
}

// Each paragraph ends with an empty line, so the heading that follows needs none of its own.
std::string Paragraphs(const char* text) {
    std::string out;
    for (const std::string& paragraph : Split(text, "\n\n"))
        out += Wrapped(paragraph, kWidth, 0, 0) + "\n\n";
    return out;
}

// "Usage: korvalen-cli scan ...", the further lines under the first.
std::string UsageLines(const ProgramSpec& program, const char* usage) {
    // The later lines begin with seven blanks, the width of "Usage: ".
    std::string text;
    for (const std::string& line : Split(usage, "\n"))
        text +=
            std::string(text.empty() ? "Usage: " : "       ") + program.Name + " " + line + "\n";
    return text;
}

std::string ExitCodeLine(const ProgramSpec& program) {
    std::string line;
    for (const ExitCodeSpec& code : program.ExitCodes)
        line +=
            (line.empty() ? "Exit codes: " : ", ") + std::to_string(code.Code) + " " + code.Brief;
    return line.empty() ? "" : Wrapped(line + ".", kWidth, 0, 0) + "\n";
}

std::string CommandHelp(const CommandSpec& command) {
    const ProgramSpec& program = CliProgram();
    std::string text = UsageLines(program, command.Usage) + "\n" + Paragraphs(command.Description) +
                       OptionLines(command.Options);
    // With more than one example the heading is plural, and the further lines get ten blanks, the
    // width of "Examples: ".
    std::vector<std::string> examples = Split(command.Examples, "\n");
    for (size_t i = 0; i < examples.size(); ++i)
        text += std::string(i == 0 ? (examples.size() > 1 ? "\nExamples: " : "\nExample: ")
                            : examples.size() > 1 ? "          "
                                                  : "         ") +
                examples[i] + "\n";
    return text;
}

std::string ProgramHelp(const ProgramSpec& program) {
    std::string text = UsageLines(program, program.Usage) + "\n" + Paragraphs(program.Description);
    // A program without commands gets neither this list nor the closing hint, so one function
    // serves both programs.
    if (!program.Commands.empty()) {
        text += "Commands:\n";
        for (const CommandSpec& command : program.Commands) {
            std::string label = std::string("  ") + command.Name;
            label.resize(kHelpColumn, ' ');
            text += label + Wrapped(command.Summary, kWidth, kHelpColumn, kHelpColumn) + "\n";
        }
        text += "\n";
    }
    text += OptionLines(program.Options);
    if (!program.Commands.empty())
        text += "\nRun \"" + std::string(program.Name) +
                " COMMAND --help\" for the options of a command.\n";
    if (!program.ExitCodes.empty())
        text += "\n" + ExitCodeLine(program);
    return text;
}

// ---- manual pages ----

// Text for roff: backslashes and minus signs escaped, and no line starting with a control
// character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // In roff \e prints a backslash. A bare - may be set as a hyphen, which breaks an option
        // copied from the page, while \- stays a minus sign.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line that starts with a dot or an apostrophe would be taken as a request; the invisible \&
    // in front prevents that. This comes after the escaping, which would otherwise turn the
    // backslash of \& into printed text.
    std::string guarded;
    for (const std::string& line : Split(out, "\n"))
        guarded += (guarded.empty() ? "" : "\n") +
                   (line.starts_with('.') || line.starts_with('\'') ? "\\&" + line : line);
    return guarded;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// .TP takes the next line as the tag and what follows as its indented text, so the tag must stay
// on one line. The font changes are added around the escaped parts, since Roff would make them
// visible.
std::string ManOption(const OptionSpec& option) {
    std::string tag = option.Short ? std::string("\\fB\\-") + option.Short + "\\fR, " : "";
    tag += "\\fB" + Roff(std::string("--") + option.Long) + "\\fR";
    if (option.Value)
        tag += " \\fI" + Roff(option.Value) + "\\fR";
    return ".TP\n" + tag + "\n" + Roff(OptionHelp(option)) + "\n";
}

std::string ManParagraphs(const char* text) {
    std::string out;
    for (const std::string& paragraph : Split(text, "\n\n")) {
        // "=Name", a line feed and the text become an item with Name in italics. The line feed
        // must be there, as it marks the end of the title.
        if (paragraph.starts_with('=')) {
            const size_t end = paragraph.find('\n');
            out += ".TP\n.I " + Roff(paragraph.substr(1, end - 1)) + "\n" +
                   Roff(paragraph.substr(end + 1)) + "\n";
        } else {
            out += ".PP\n" + Roff(paragraph) + "\n";
        }
    }
    return out;
}

std::string ManSynopsis(const ProgramSpec& program) {
    // .nf turns filling off until .fi, which keeps each form of the call on a line of its own.
    std::string text = ".SH SYNOPSIS\n.nf\n";
    auto line = [&](const std::string& bold, const std::string& rest) {
        text += "\\fB" + Roff(bold) + "\\fR" + (rest.empty() ? "" : " " + Roff(rest)) + "\n";
    };
    line(program.Name, program.Usage);
    // A usage is cut at its first space: for "scan FOLDER" the program's name and scan are bold
    // and FOLDER is plain. A usage of one word is bold throughout.
    for (const CommandSpec& command : program.Commands)
        for (const std::string& usage : Split(command.Usage, "\n"))
            line(std::string(program.Name).append(" ").append(usage, 0, usage.find(' ')),
                 usage.find(' ') == std::string::npos ? "" : usage.substr(usage.find(' ') + 1));
    for (const OptionSpec& option : program.Options) {
        // Help can also be asked of a single command, so its line shows [COMMAND] in front, but
        // only for a program that has commands.
        const bool ofCommands = option.Id == OptionId::Help && !program.Commands.empty();
        line(program.Name, std::string(ofCommands ? "[COMMAND] --" : "--") + option.Long);
    }
    return text + ".fi\n";
}

std::string ManCommands(const ProgramSpec& program) {
    if (program.Commands.empty())
        return "";
    std::string text = ".SH COMMANDS\n";
    for (const CommandSpec& command : program.Commands) {
        text += ".SS " + Roff(command.Name) + "\n" + ManParagraphs(command.Description);
        text += ".PP\nOptions of " + Roff(command.Name) + ":\n";
        for (const OptionSpec& option : command.Options)
            text += ManOption(option);
    }
    return text;
}

std::string ManExamples(const ProgramSpec& program) {
    std::string text;
    for (const CommandSpec& command : program.Commands)
        for (const std::string& example : Split(command.Examples, "\n"))
            text += ".PP\n.RS\n.nf\n" + Roff(example) + "\n.fi\n.RE\n";
    // The heading is put in front last, so a program without commands gets no empty section.
    return text.empty() ? "" : ".SH EXAMPLES\n" + text;
}

}  // namespace

// The caller has already filled the line up to column first, and later lines start with indent
// blanks. With width 10, first 0 and indent 2, "aaaa bbbb cccc" puts two words on the first line,
// 9 columns, and moves cccc to the next because 9 + 1 + 4 exceeds 10. Several spaces shrink to
// one, and no line feed ends the result.
std::string Wrapped(const std::string& text, size_t width, size_t first, size_t indent) {
    std::string out;
    size_t column = first;
    bool lineEmpty = true;
    for (const std::string& word : Split(text, " ")) {
        if (word.empty())
            continue;
        // A word is moved only from a line that already has one, so a word wider than the line
        // stands alone and runs over the edge instead of leaving an empty line.
        if (!lineEmpty && column + 1 + word.size() > width) {
            (out += '\n').append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out;
}

std::string OptionHelp(const OptionSpec& option) {
    std::string help = option.Help;
    ReplaceAll(help, "%KINDS%", KindList());
    // The limits as the core sets them, never typed again here.
    ReplaceAll(help, "%MAX_COUNT%", std::to_string(kMaxTrackCount));
    ReplaceAll(help, "%MAX_SPREAD%", std::to_string(kMaxSpreadDistance));
    // Whole seconds only: 1500 ms would read "1 second" and 2000 ms "2 seconds".
    const int64_t fitSeconds = kFitToleranceMs / 1000;
    ReplaceAll(help, "%FIT_TOLERANCE%",
               std::to_string(fitSeconds) + (fitSeconds == 1 ? " second" : " seconds"));
    return help;
}

// A topic that FindCommand does not find gets the general help without any error, so a caller that
// wants to reject it has to check first.
std::string HelpText(const std::string& topic) {
    if (const CommandSpec* command = FindCommand(topic))
        return CommandHelp(*command);
    return ProgramHelp(CliProgram());
}

std::string DesktopHelpText() {
    return ProgramHelp(DesktopProgram());
}

std::string VersionText(const ProgramSpec& program) {
    return std::string(program.Name) + " (Korvalen) " + ProgramVersion() + "\n";
}

// The date is passed in and not read from the clock, so equal input gives an equal page. It goes
// between quotes unescaped and must not contain a double quote.
std::string ManPage(const ProgramSpec& program, const std::string& date) {
    std::string page = ".TH " + Roff(Upper(program.Name)) + " 1 \"" + date + "\" \"Korvalen " +
                       ProgramVersion() + "\" \"User Commands\"\n";
    // The form "name \- purpose" on one line is what the manual's index tools look for.
    page += ".SH NAME\n" + Roff(program.Name) + " \\- " + Roff(program.Purpose) + "\n";
    page += ManSynopsis(program);
    page += ".SH DESCRIPTION\n" + ManParagraphs(program.Description);
    page += ".SH OPTIONS\n";
    for (const OptionSpec& option : program.Options)
        page += ManOption(option);
    page += ManCommands(program);
    for (const ManSection& section : program.ManSections)
        page += ".SH " + Roff(section.Title) + "\n" + ManParagraphs(section.Text);
    if (!program.ExitCodes.empty()) {
        page += ".SH \"EXIT STATUS\"\n";
        // The page gives the full meaning of each code, where the help has only the brief one.
        for (const ExitCodeSpec& code : program.ExitCodes)
            page += ".TP\n.B " + std::to_string(code.Code) + "\n" + Roff(code.Meaning) + "\n";
    }
    page += ManExamples(program);
    page += ".SH \"SEE ALSO\"\n.BR " + Roff(program.SeeAlso) + " (1)\n";
    return page;
}
