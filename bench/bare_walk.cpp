// The limit a folder walk is measured against, as a program of its own with nothing else
// linked: every entry visited with opendir/readdir, dot names passed over, nothing compared;
// prints the number of entries. With --threads, N threads walk the tree together, each taking
// the next folder any of them found (as fd does): the limit of a walk that reads many folders
// at once, on a disk that answers many at once.
//
//   bare_walk ROOT
//   bare_walk --threads N ROOT
//   bare_walk --run REPORT COMMAND [ARGUMENT...]
//
// With --run it starts COMMAND and writes the command's peak resident size in KiB to the file
// REPORT: as a small process of its own it leaves the command no larger starting image than
// its own, so the peak is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Folders waiting to be read, shared by the threads; a thread that finds none waits until
// another adds some, and the walk ends when none is waiting and none is being read.
struct SharedWalk {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> folders;
    unsigned reading = 0;
    long entries = 0;
};

void WalkTogether(SharedWalk& walk) {
    std::vector<std::string> found;
    long entries = 0;
    std::unique_lock lock(walk.mutex);
    for (;;) {
        walk.wake.wait(lock, [&] { return !walk.folders.empty() || walk.reading == 0; });
        if (walk.folders.empty())
            break;
        const std::string folder = std::move(walk.folders.back());
        walk.folders.pop_back();
        ++walk.reading;
        lock.unlock();
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                ++entries;
                if (entry->d_type == DT_DIR)
                    found.push_back(folder + entry->d_name + '/');
            }
            closedir(dir);
        }
        lock.lock();
        --walk.reading;
        for (std::string& below : found)
            walk.folders.push_back(std::move(below));
        found.clear();
        walk.wake.notify_all();
    }
    walk.entries += entries;
}

long ParallelWalk(const std::string& root, unsigned threads) {
    SharedWalk walk;
    walk.folders.push_back(root);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([&walk] { WalkTogether(walk); });
    for (std::thread& worker : workers)
        worker.join();
    return walk.entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--run") == 0)
        return Run(argv[2], argv + 3);
    unsigned threads = 0;
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        threads = unsigned(std::atoi(argv[2]));
        argv += 2;
        argc -= 2;
    }
    if (argc != 2)
        return 2;
    std::string root = argv[1];
    if (root.empty() || root.back() != '/')
        root += '/';
    std::printf("%ld\n", threads > 0 ? ParallelWalk(root, threads) : BareWalk(root));
    return 0;
}
