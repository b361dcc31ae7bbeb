// The shells' completions of korvalen-cli, written from the option table.
#include <set>
#include <vector>

#include "cli/CliDocs.h"
#include "formats/PlayListFormats.h"
#include "tracks/FileKinds.h"

namespace {

// The command table has no entry for help, so the zsh and fish scripts take its description from
// here.
constexpr const char* kHelpSummary = "show the help of a command";

// "mpeg wav wma ..."
std::string KindNames() {
    std::string names;
    // The space is chosen while names is still without the new entry, so the first name gets none
    // in front.
    for (const FileKindInfo& info : FileKinds())
        (names += names.empty() ? "" : " ") += info.Name;
    return names;
}

// Parted by spaces, because compgen -W, zsh's bracketed lists and fish's -a all split there. A
// name with a space inside would be offered as two words.
std::string FormatNames() {
    std::string names;
    for (const PlayListFormatInfo& info : PlayListFormats())
        (names += names.empty() ? "" : " ") += info.Name;
    return names;
}

// The commands of the table alone. Callers add help themselves where it may be typed, and leave it
// out after help, where only a real command makes sense.
std::string CommandNames() {
    std::string names;
    for (const CommandSpec& command : CliProgram().Commands)
        (names += names.empty() ? "" : " ") += command.Name;
    return names;
}

// "scan | length | build | help": the commands as one pattern of a case.
std::string CommandPattern() {
    std::string pattern;
    // Each command brings its separator along, since help closes the pattern. With an empty table
    // the result is just "help", still a valid pattern.
    for (const CommandSpec& command : CliProgram().Commands)
        pattern += std::string(command.Name) + " | ";
    return pattern + "help";
}

// The extensions of the music files or of the play lists, without dots: "mp3|mp2|...".
std::string Extensions(Completion what) {
    std::vector<std::string> extensions;
    // Any value other than MusicFile gives the play list extensions, so call this with MusicFile
    // or PlayList only. Unused places in a kind's extension list are empty and are skipped;
    // substr(1) turns ".mp3" into "mp3".
    if (what == Completion::MusicFile) {
        for (const FileKindInfo& info : FileKinds())
            for (std::string_view extension : info.Extensions)
                if (!extension.empty())
                    extensions.emplace_back(extension.substr(1));
    } else {
        // Formats may share an extension. The set lets the first one through, while the vector
        // keeps the order of the table.
        std::set<std::string> seen;
        for (const PlayListFormatInfo& info : PlayListFormats())
            if (seen.insert(info.Extension).second)
                extensions.emplace_back(info.Extension);
    }
    std::string joined;
    for (const std::string& extension : extensions)
        joined += (joined.empty() ? "" : "|") + extension;
    return joined;
}

// Between single quotes, as bash, zsh and fish read them.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Nothing can be escaped inside these quotes, so an apostrophe closes them, adds an escaped
    // apostrophe and opens them again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Unlike the other two shells, fish reads a backslash inside single quotes as an escape before a
// quote or another backslash. Both get one in front here: it's becomes 'it\'s', and a\b becomes
// 'a\\b'.
std::string FishQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
    return quoted + "'";
}

// A description for zsh's brackets and lists: no bracket or colon left bare.
std::string ZshText(const std::string& text) {
    // A bare closing bracket would end an option's description early, and a bare colon would start
    // the next field. Call this before Quoted, which leaves the added backslashes as they are.
    std::string out;
    for (char c : text)
        out += c == '[' || c == ']' || c == ':' ? std::string{'\\', c} : std::string(1, c);
    return out;
}

// Short forms are left out, so the bash script suggests an option by its long name only, though it
// still completes the value after either form.
std::string LongOptions(std::span<const OptionSpec> options) {
    std::string words;
    for (const OptionSpec& option : options)
        words += (words.empty() ? "--" : " --") + std::string(option.Long);
    return words;
}

// ---- bash ----

std::string BashAction(Completion what, const char* words) {
    // Returns shell code that stands inside a case branch of the script; an empty string means
    // there is nothing to run. The words are read for Completion::Words only, so callers may pass
    // nullptr for the other kinds.
    switch (what) {
        case Completion::Nothing:
            return "";
        case Completion::AnyFile:
            return "_filedir";
        case Completion::Folder:
            return "_filedir -d";
        case Completion::PlayList:
        case Completion::MusicFile:
            return "_filedir '@(" + Extensions(what) + ")'";
        case Completion::Kinds:
            // The function is defined at the head of the script by BashCompletion, because a
            // comma-separated list needs more than compgen can do.
            return "_korvalen_cli_kinds";
        case Completion::Formats:
            return "COMPREPLY=($(compgen -W '" + FormatNames() + "' -- \"$cur\"))";
        // When the first suggestion ends in a colon, more text has to follow it, so no space is
        // added after it. The dash in ${COMPREPLY[0]-} keeps an empty result from failing where
        // unset variables are errors.
        case Completion::Words:
            return "COMPREPLY=($(compgen -W '" + std::string(words) +
                   "' -- \"$cur\"))\n"
                   "            [[ ${COMPREPLY[0]-} == *: ]] && compopt -o nospace";
    }
    return "";
}

// Writes the branch of one command. The script first looks at the previous word, in case it is an
// option waiting for its value, and only then offers options or operands. An option without a
// value gets no entry, as the word after it is an ordinary one.
std::string BashCommand(const CommandSpec& command) {
    std::string text = std::string("    ") + command.Name + ")\n        case $prev in\n";
    for (const OptionSpec& option : command.Options) {
        if (!option.Value)
            continue;
        text += "        ";
        if (option.Short)
            text += std::string{'-', option.Short} + " | ";
        (text += "--") += option.Long;
        text += ")\n";
        const std::string action = BashAction(option.Completes, option.Words);
        if (!action.empty())
            text += "            " + action + "\n";
        // The return stands even where there is no action: after an option with a free value
        // nothing is suggested, instead of falling through to the option names.
        text += "            return\n            ;;\n";
    }
    // _init_completion -s sets split to true or false, and the script runs that word as a command.
    // Options that take a value have returned by now, so what stops here is a word like --flat=x,
    // which has nothing to complete.
    text += "        esac\n        $split && return\n";
    const std::string options =
        "COMPREPLY=($(compgen -W '" + LongOptions(command.Options) + "' -- \"$cur\"))";
    // Without operands the options are offered at once. With operands they appear only after a
    // dash has been typed, so that they do not mix with the file names.
    if (command.Operands == Completion::Nothing)
        return text + "        " + options + "\n        ;;\n";
    // The nullptr holds as long as no command has Completion::Words for its operands.
    return text + "        if [[ $cur == -* ]]; then\n            " + options +
           "\n        else\n            " + BashAction(command.Operands, nullptr) +
           "\n        fi\n        ;;\n";
}

// ---- zsh ----

std::string ZshAction(Completion what, const char* words) {
    // The result is the last field of an _arguments entry. A single space there means that a value
    // is expected but none can be suggested, whereas an empty field would not say so.
    switch (what) {
        case Completion::Nothing:
            return " ";
        case Completion::AnyFile:
            return "_files";
        case Completion::Folder:
            return "_files -/";
        case Completion::PlayList:
        case Completion::MusicFile:
            // The (#i) matches the extensions in either case, and (-.) keeps to regular files,
            // links to them included.
            return "_files -g \"*.(#i)(" + Extensions(what) + ")(-.)\"";
        case Completion::Kinds:
            return "_sequence compadd - " + KindNames();
        case Completion::Formats:
            return "(" + FormatNames() + ")";
        case Completion::Words:
            return std::string("(") + words + ")";
    }
    return " ";
}

// Writes one _arguments entry. An option -k, --kinds with a value gives
// {-k+,--kinds=}'[brief]:brief:action', and --flat without one gives '--flat[brief]'. The brief
// text serves twice, as the option's description and as the heading over its values.
std::string ZshOption(const OptionSpec& option) {
    const std::string brief = ZshText(option.Brief);
    const std::string description = "[" + brief + "]";
    const std::string value =
        option.Value ? ":" + brief + ":" + ZshAction(option.Completes, option.Words) : "";
    // The equals sign lets the value follow in the same word or the next; the plus sign does the
    // same for the short form.
    const std::string longForm = std::string("--") + option.Long + (option.Value ? "=" : "");
    if (!option.Short)
        return Quoted(longForm + description + value);
    const std::string shortForm = std::string{'-', option.Short} + (option.Value ? "+" : "");
    // The braces must stay outside the quotes: zsh expands them into two entries, and quoted they
    // would be read as one odd option name.
    return "{" + shortForm + "," + longForm + "}" + Quoted(description + value);
}

// The -s accepts short options joined behind one dash, and -S stops option completion after a bare
// --. Setting ret to 0 tells the completion system that something matched.
std::string ZshCommand(const CommandSpec& command) {
    std::string text = std::string("        ") + command.Name + ")\n            _arguments -s -S";
    for (const OptionSpec& option : command.Options)
        text += " \\\n                " + ZshOption(option);
    // The leading star lets the operand be repeated any number of times.
    if (command.Operands != Completion::Nothing)
        text += " \\\n                " +
                Quoted(std::string("*:") +
                       (command.Operands == Completion::Folder ? "folder" : "file") + ":" +
                       ZshAction(command.Operands, nullptr));
    return text + " && ret=0\n            ;;\n";
}

// ---- fish ----

std::string FishAction(Completion what, const char* words) {
    // Each result begins with a space because FishOption appends it straight to the option's name.
    // The -x asks for a value and shuts out files; -r -F asks for one and brings files back, which
    // the script turns off for the whole command. Files are not narrowed by extension here.
    switch (what) {
        case Completion::Nothing:
            return " -x";
        case Completion::AnyFile:
        case Completion::PlayList:
        case Completion::MusicFile:
            return " -r -F";
        case Completion::Folder:
            return " -x -a '(__fish_complete_directories (commandline -ct))'";
        case Completion::Kinds:
            return " -x -a '(__fish_complete_list , __korvalen_cli_kinds)'";
        case Completion::Formats:
            return " -x -a " + FishQuoted(FormatNames());
        case Completion::Words:
            return " -x -a " + FishQuoted(words);
    }
    return "";
}

// The condition goes in as it stands and must reach fish as one word, so a caller whose condition
// has a space quotes it first.
std::string FishOption(const std::string& condition, const OptionSpec& option) {
    std::string line = "complete -c korvalen-cli -n " + condition;
    if (option.Short)
        (line += " -s ") += option.Short;
    (line += " -l ") += option.Long;
    if (option.Value)
        line += FishAction(option.Completes, option.Words);
    return line + " -d " + FishQuoted(option.Brief) + "\n";
}

}  // namespace

// The kinds function splits the current word after its last comma. With "mpeg,wa" done_kinds is
// "mpeg,", so mpeg is skipped as already given, and wav is offered as "mpeg,wav" because that
// starts with what was typed. No space is added, so another comma can follow. The main function
// takes the first command before the cursor; the word under the cursor does not count, so a
// half-typed command still gets the list of commands.
std::string BashCompletion() {
    std::string text =
        "# bash completion for korvalen-cli, written from its option table\n\n"
        "_korvalen_cli_kinds() {\n"
        "    # Completes the last kind of a comma-separated list.\n"
        "    local done_kinds=${cur%\"${cur##*,}\"} kind\n"
        "    COMPREPLY=()\n"
        "    for kind in " +
        KindNames() +
        "; do\n"
        "        [[ ,$done_kinds == *,$kind,* ]] && continue\n"
        "        [[ $done_kinds$kind == \"$cur\"* ]] && COMPREPLY+=(\"$done_kinds$kind\")\n"
        "    done\n"
        "    compopt -o nospace\n"
        "}\n\n"
        "_korvalen_cli() {\n"
        "    local cur prev words cword split\n"
        "    _init_completion -s || return\n\n"
        "    local command=\"\" i\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n"
        "        " +
        CommandPattern() +
        ")\n"
        "            command=${words[i]}\n"
        "            break\n"
        "            ;;\n"
        "        esac\n"
        "    done\n\n"
        "    case $command in\n"
        "    \"\")\n"
        "        COMPREPLY=($(compgen -W '" +
        CommandNames() + " help " + LongOptions(CliProgram().Options) +
        "' -- \"$cur\"))\n"
        "        ;;\n"
        "    help)\n"
        "        COMPREPLY=($(compgen -W '" +
        CommandNames() +
        "' -- \"$cur\"))\n"
        "        ;;\n";
    for (const CommandSpec& command : CliProgram().Commands)
        text += BashCommand(command);
    text += "    esac\n} &&\n    complete -F _korvalen_cli korvalen-cli\n";
    return text;
}

// The script works in two stages: the outer _arguments handles the program's own options and finds
// out whether a command or its arguments are being typed, then the case on $state completes that
// part.
std::string ZshCompletion() {
    std::string text =
        "#compdef korvalen-cli\n"
        "# zsh completion for korvalen-cli, written from its option table\n\n"
        "_korvalen-cli() {\n"
        "    local curcontext=$curcontext state state_descr line ret=1\n"
        "    typeset -A opt_args\n"
        "    _arguments -C";
    // The group '(- *)' withdraws all other options and operands once this one is given. It stands
    // directly before the entry, so brace expansion puts it on the short and the long form alike.
    for (const OptionSpec& option : CliProgram().Options)
        text += " \\\n        '(- *)'" + ZshOption(option);
    // The double colon in '*::argument' narrows the words to those from the command onwards, so
    // the inner _arguments of a command sees its name as the first word, as if it were a program
    // of its own.
    text +=
        " \\\n        '1:command:->command' \\\n        '*::argument:->argument' && ret=0\n"
        "    case $state in\n"
        "    command)\n"
        "        local -a commands=(\n";
    // _describe splits each entry at its first bare colon into name and description, which is why
    // the summary is escaped and the name must have no colon.
    for (const CommandSpec& command : CliProgram().Commands)
        text += "            " +
                Quoted(std::string(command.Name) + ":" + ZshText(command.Summary)) + "\n";
    text += "            " + Quoted(std::string("help:") + kHelpSummary) +
            "\n        )\n"
            "        _describe -t commands command commands && ret=0\n"
            "        ;;\n"
            "    argument)\n"
            "        curcontext=${curcontext%:*:*}:korvalen-cli-$line[1]:\n"
            "        case $line[1] in\n";
    for (const CommandSpec& command : CliProgram().Commands)
        text += ZshCommand(command);
    text += "        help)\n            _arguments '1:command:(" + CommandNames() +
            ")' && ret=0\n            ;;\n"
            "        esac\n        ;;\n    esac\n    return ret\n}\n\n_korvalen-cli \"$@\"\n";
    return text;
}

// The kinds function prints one name a line, as fish expects of a candidate list. The line with -f
// then turns file names off everywhere, and later lines allow them again where an option or
// operand needs them.
std::string FishCompletion() {
    std::string text =
        "# fish completion for korvalen-cli, written from its option table\n\n"
        "function __korvalen_cli_kinds\n"
        "    printf '%s\\n' " +
        KindNames() +
        "\nend\n\n"
        "complete -c korvalen-cli -f\n";
    // These hold only until a command has been typed; after that the command's own options take
    // over.
    for (const OptionSpec& option : CliProgram().Options)
        text += FishOption("__fish_use_subcommand", option);
    for (const CommandSpec& command : CliProgram().Commands)
        text += "complete -c korvalen-cli -n __fish_use_subcommand -a " +
                std::string(command.Name) + " -d " + FishQuoted(command.Summary) + "\n";
    text += "complete -c korvalen-cli -n __fish_use_subcommand -a help -d " +
            FishQuoted(kHelpSummary) + "\n";
    text += "complete -c korvalen-cli -n '__fish_seen_subcommand_from help' -a " +
            FishQuoted(CommandNames()) + "\n";
    for (const CommandSpec& command : CliProgram().Commands) {
        // Quoted here because -n takes a single word and this condition has a space.
        const std::string condition =
            std::string("'__fish_seen_subcommand_from ") + command.Name + "'";
        text += "\n";
        for (const OptionSpec& option : command.Options)
            text += FishOption(condition, option);
        // A command without operands gets no line at all, so the general -f stays in force and no
        // files are offered.
        if (command.Operands == Completion::Folder)
            text += "complete -c korvalen-cli -n " + condition +
                    " -a '(__fish_complete_directories (commandline -ct))'\n";
        else if (command.Operands != Completion::Nothing)
            text += "complete -c korvalen-cli -n " + condition + " -F\n";
    }
    return text;
}
