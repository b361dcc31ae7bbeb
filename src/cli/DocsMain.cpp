// korvalen_cli_docs FOLDER DATE: writes the manual pages and the shell completions of the
// option table into FOLDER, for the build to install. DATE goes into the pages' footer.
#include <cstdio>
#include <string>

#include "cli/CliDocs.h"
#include "files/FileIo.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvalen_cli_docs FOLDER DATE\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::string date = argv[2];
    const std::pair<const char*, std::string> files[] = {
        {"korvalen-cli.1", ManPage(CliProgram(), date)},
        {"korvalen.1", ManPage(DesktopProgram(), date)},
        {"korvalen-cli.bash", BashCompletion()},
        {"_korvalen-cli", ZshCompletion()},
        {"korvalen-cli.fish", FishCompletion()},
    };
    for (const auto& [name, text] : files) {
        if (!WriteFileAtomically(folder + name, text)) {
            std::fprintf(stderr, "korvalen_cli_docs: cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
