// The completions written from korvalen-cli's option table, tried in the shells themselves.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/FileIo.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

// Checks the shell completion files in the docs folder by running bash, zsh and fish on them and
// comparing what comes back with fixed text. For bash and fish, a helper turns a command line into
// a one-line shell script, runs it and returns the sorted offers, which a table of cases then
// checks. The zsh test goes only as far as parsing the file, registering it and loading its
// function. Each test skips itself where its shell support is not installed.
const std::string kDocs = KORVALEN_DOCS_DIR;

bool Have(const std::string& path) {
    return std::filesystem::exists(path);
}

// What bash offers for the words of a command line, the last one being completed, sorted and
// each followed by a blank.
std::string BashOffers(const std::string& words) {
    // Stands in for a press of Tab by filling bash's COMP_ variables and calling the function
    // directly. read drops a trailing blank, so an empty word is appended for it: "korvalen-cli "
    // becomes two words with COMP_CWORD 1, completing "" after "korvalen-cli". The line sits in
    // single quotes, so it must hold none itself. With COMPREPLY empty, printf still prints one
    // newline, which tr makes a lone blank.
    const std::string script =
        "source /usr/share/bash-completion/bash_completion; source '" + kDocs +
        "/korvalen-cli.bash'; COMP_LINE=" + "'" + words + "'; COMP_POINT=${#COMP_LINE}; " +
        "read -ra COMP_WORDS <<<\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _korvalen_cli korvalen-cli "
        "\"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"; "
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '";
    return RunProgram("/bin/bash", {"-c", script}).out;
}

TEST(Completion, BashOffersTheCommandsOptionsAndValuesOfTheTable) {
    if (!Have("/usr/share/bash-completion/bash_completion"))
        GTEST_SKIP() << "bash-completion is not installed";
    TempDir dir;
    // b.txt must show up in no offer, and d.XSPF shows that the ending's case does not matter.
    for (const char* name : {"a.m3u", "b.txt", "c.flac", "d.XSPF"})
        WriteBytes(dir / name, "");
    const std::pair<std::string, std::string> cases[] = {
        {"korvalen-cli sc", "scan "},
        {"korvalen-cli ", "--help --version build help index length scan "},
        {"korvalen-cli help b", "build "},
        {"korvalen-cli scan --kinds fl", "flac "},
        {"korvalen-cli scan -k mpeg,o", "mpeg,ogg mpeg,opus "},
        {"korvalen-cli build --format x", "xspf "},
        {"korvalen-cli build --fo", "--format "},
        {"korvalen-cli build --spread ar", "artist artist: "},
        {"korvalen-cli build --fit ", "exact under "},
        {"korvalen-cli length --", "--crlf --help --null --quiet "},
        {"korvalen-cli build -n ", " "},  // nothing
        {"korvalen-cli build -o " + dir / "", dir / "a.m3u " + dir / "d.XSPF "},
        {"korvalen-cli length " + dir / "", dir / "c.flac "},
    };
    for (const auto& [words, offered] : cases)
        EXPECT_EQ(BashOffers(words), offered) << words;
}

TEST(Completion, ZshFindsItsFunctionForKorvalenCli) {
    if (!Have("/usr/bin/zsh"))
        GTEST_SKIP() << "zsh is not installed";
    // With -n zsh parses the file without running it, so this catches syntax errors alone.
    EXPECT_EQ(RunProgram("/usr/bin/zsh", {"-n", kDocs + "/_korvalen-cli"}).exitCode, 0);
    TempDir home;
    // -f skips the startup files, -D writes no dump file, and +X loads the function at once
    // without calling it, so "loaded" is printed only if that worked.
    const CliRun found = RunProgram(
        "/usr/bin/zsh", {"-f", "-c",
                         "HOME='" + home.Path() + "'; fpath=('" + kDocs +
                             "' $fpath); autoload -U compinit; compinit -u -D; "
                             "print -r -- ${_comps[korvalen-cli]}; autoload -Uz +X _korvalen-cli "
                             "&& print loaded"});
    EXPECT_EQ(found.out, "_korvalen-cli\nloaded\n") << found.err;
}

// What fish offers for a command line, without the descriptions.
std::string FishOffers(const TempDir& home, const std::string& line) {
    // fish puts a tab and the description after an offer; cut keeps what stands before the tab.
    const CliRun run =
        RunProgram("/usr/bin/fish", {"--no-config", "-c",
                                     "set -x HOME '" + home.Path() + "'; source '" + kDocs +
                                         "/korvalen-cli.fish'; complete -C '" + line +
                                         "' | cut -f1 | sort | string join ' '"});
    return run.out;
}

TEST(Completion, FishOffersTheCommandsOptionsAndValuesOfTheTable) {
    if (!Have("/usr/bin/fish"))
        GTEST_SKIP() << "fish is not installed";
    TempDir home;
    // Unlike bash, fish offers options only once a dash is typed, so the first case lists commands
    // alone.
    const std::pair<std::string, std::string> cases[] = {
        {"korvalen-cli ", "build help index length scan\n"},
        {"korvalen-cli build --format ", "extm3u m3u m3u8 pls xspf\n"},
        {"korvalen-cli scan --kinds mpeg,o", "mpeg,ogg mpeg,opus\n"},
        {"korvalen-cli build --sp", "--spread\n"},
        {"korvalen-cli length --", "--crlf --help --null --quiet\n"},
        {"korvalen-cli help ", "build index length scan\n"},
    };
    for (const auto& [line, offered] : cases)
        EXPECT_EQ(FishOffers(home, line), offered) << line;
}

}  // namespace
