#pragma once

#include <span>
#include <string_view>

// The command lines of korvalen-cli and korvalen in one table. The parser (getopt_long), the
// --help texts, the manual pages and the bash, zsh and fish completions are all made from it,
// so none of them can name an option the others lack. A new option is added here and given
// its effect in the parser's switch (CliOptions.cpp).

enum class OptionId {
    Help,
    Version,
    Kinds,
    Update,
    Output,
    Count,
    Time,
    Size,
    CopyTo,
    Flat,
    Add,
    List,
    Seed,
    Fit,
    Spread,
    Fresh,
    LengthCache,
    Where,
    Per,
    Albums,
    Weight,
    FreshDays,
    Format,
    Relative,
    Crlf,
    NulEnds,
    Quiet,
    Verbose,
};

// What a shell offers for an option's value or for an operand.
enum class Completion {
    Nothing,    // a number or a free text: nothing to offer
    AnyFile,    // any file name
    Folder,     // folder names only
    PlayList,   // file names, play lists first
    MusicFile,  // file names, music files of every kind first
    Kinds,      // the kinds of file, comma-separated (FileKinds)
    Formats,    // the play list formats (PlayListFormats)
    Words,      // the words of OptionSpec::Words
};

struct OptionSpec {
    OptionId Id;
    char Short;         // '\0' when the option has no short form
    const char* Long;   // without the dashes
    const char* Value;  // the value's name in the help ("N", "H:MM"); nullptr: takes none
    Completion Completes;
    const char* Words;  // Completion::Words: the values offered, blank-separated
    const char* Brief;  // a few words, for the shells' completion menus
    // One paragraph; "%KINDS%" stands for the kinds of file with their extensions, and
    // "%MAX_COUNT%", "%MAX_SPREAD%" and "%FIT_TOLERANCE%" for the limits of the draw.
    const char* Help;
};

struct CommandSpec {
    const char* Name;         // as typed: "scan"
    const char* Usage;        // what follows "korvalen-cli " in the synopsis, lines split by '\n'
    const char* Summary;      // its line in the list of commands
    const char* Description;  // paragraphs, split by "\n\n"
    std::span<const OptionSpec> Options;
    Completion Operands;   // what the operands are (Nothing: it takes none)
    const char* Examples;  // command lines, split by '\n'
};

struct ExitCodeSpec {
    int Code;
    const char* Brief;    // in the list of the help text
    const char* Meaning;  // in the manual
};

// A section of a manual page beyond the commands and options.
struct ManSection {
    const char* Title;  // "FILES"
    const char* Text;   // paragraphs, split by "\n\n"; a paragraph "=TERM\nTEXT" is a tagged one
};

struct ProgramSpec {
    const char* Name;                     // "korvalen-cli"
    const char* Usage;                    // the synopsis when no command is given
    const char* Purpose;                  // the manual's NAME line: what the program does
    const char* Description;              // paragraphs, split by "\n\n"
    std::span<const OptionSpec> Options;  // of the program itself (before a command)
    std::span<const CommandSpec> Commands;
    std::span<const ExitCodeSpec> ExitCodes;
    std::span<const ManSection> ManSections;  // after the options, in the manual only
    const char* SeeAlso;                      // the other page
};

const ProgramSpec& CliProgram();
const ProgramSpec& DesktopProgram();

// The command of that name; nullptr for none.
const CommandSpec* FindCommand(std::string_view name);

// The version both programs print, the project's version.
const char* ProgramVersion();
