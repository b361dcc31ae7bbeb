#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Reads the folders of a tree ahead of a walk, on threads of its own, so that a walk over a
// disk whose folders are not in the system's cache waits for one folder while the disk fetches
// many at once. It only reads (opens each folder and lists it) and keeps nothing: the walk stays
// on its own thread, in its own order, and finds the folders in the cache. Links are not
// followed here (the walk still follows them). Linux only.
class FolderReadAhead {
public:
    // Starts reading below root (ending in a separator).
    explicit FolderReadAhead(const std::string& root);
    // Stops the threads without waiting for them: each ends after the folder it is reading, so
    // that a folder the disk or the network never answers for holds up no one.
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // The walk has read one more folder: the threads stay at most kLead folders ahead of it,
    // so that what they read is still in the cache when the walk comes to it.
    void FolderWalked();

private:
    // The disk, not the processor, is what the threads wait for: several keep it busy.
    static constexpr unsigned kThreads = 8;
    static constexpr long kLead = 16384;
    // Folders waiting beyond this are left to the walk, so that memory stays small.
    static constexpr size_t kMostPending = 4096;

    // What the threads share; it lives as long as the last of them.
    struct Shared {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::vector<std::string> Pending;  // the last is read first: depth first, as the walk
        long Read = 0;
        long Walked = 0;
        bool Stop = false;
    };
    static void Work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};
