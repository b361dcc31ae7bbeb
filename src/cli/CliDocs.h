#pragma once

#include <string>

#include "cli/OptionTable.h"

// What the option table (OptionTable.h) says, written for people and for shells: the --help
// texts, the --version line, the manual pages and the completions of bash, zsh and fish. The
// build writes the pages and completions with korvalen_cli_docs; the programs print the rest.

// korvalen-cli's help: of the program ("") or of a command ("scan", "length", "build").
std::string HelpText(const std::string& topic);
// korvalen's help.
std::string DesktopHelpText();
// "korvalen-cli (Korvalen) 1.2" and a line end.
std::string VersionText(const ProgramSpec& program);

// The manual page in roff (man(7)); date is shown in its footer ("December 2026").
std::string ManPage(const ProgramSpec& program, const std::string& date);

// The completions of korvalen-cli.
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

// Helpers the texts share, open for tests.

// text in lines of at most width characters, the first one starting after first characters
// already written, every other one after indent blanks; a word longer than a line stays whole.
std::string Wrapped(const std::string& text, size_t width, size_t first, size_t indent);
// The option's help with the lists it names filled in.
std::string OptionHelp(const OptionSpec& option);
