// The limit a folder walk is measured against, as a program of its own with nothing else
// linked: every entry visited with opendir/readdir, dot names passed over, nothing compared;
// prints the number of entries.
//
//   bare_walk ROOT
//   bare_walk --run REPORT COMMAND [ARGUMENT...]
//
// With --run it starts COMMAND and writes the command's peak resident size in KiB to the file
// REPORT: as a small process of its own it leaves the command no larger starting image than
// its own, so the peak is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BareWalk.h"

namespace {

int Run(const char* report, char** command) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    if (std::FILE* file = std::fopen(report, "w")) {
        std::fprintf(file, "%ld\n", usage.ru_maxrss);
        std::fclose(file);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--run") == 0)
        return Run(argv[2], argv + 3);
    if (argc != 2)
        return 2;
    std::string root = argv[1];
    if (root.empty() || root.back() != '/')
        root += '/';
    std::printf("%ld\n", BareWalk(root));
    return 0;
}
