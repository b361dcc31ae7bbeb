#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scan/NameOrder.h"

// Reads the folders of a tree ahead of a walk, on threads of its own, so that a walk over a
// disk whose folders are not in the system's cache waits for one folder while the disk fetches
// many at once. It only reads (opens each folder and lists it) and keeps nothing: the walk stays
// on its own thread, in its own order, and finds the folders in the cache. The threads always
// take the folder the walk comes to first among those they know of (depth first, each folder's
// subfolders in the walk's name order), so that however many read at once, what they read is
// what the walk needs next. Links are not followed here (the walk still follows them). Linux
// only.
class FolderReadAhead {
public:
    // Starts threads reading the folders pending (each ending in a separator, in the order the
    // walk comes to them) and those below them; order is the walk's.
    FolderReadAhead(const std::vector<std::string>& pending, const NameOrder& order,
                    unsigned threads);
    // Stops the threads without waiting for them: each ends after the folder it is reading, so
    // that a folder the disk or the network never answers for holds up no one.
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // Folders waiting beyond this are left out (those the walk comes to last), so that memory
    // stays small.
    static constexpr size_t kMostPending = 4096;

    // The walk has read one more folder: the threads stay at most kLead folders ahead of it,
    // so that what they read is still in the cache when the walk comes to it. True when the
    // threads have run out of folders they know of (those left out, and their subfolders) and
    // the walk has come near what they read: Refill then gives them more.
    bool FolderWalked();
    // Replaces what the threads were to read with the folders pending, in the walk's order.
    void Refill(const std::vector<std::string>& pending);

private:
    static constexpr long kLead = 16384;
    static constexpr long kRefillWithin = 64;

    void Seed(const std::vector<std::string>& pending);

    // Where the walk comes to a folder: the place of each folder on its way among its
    // siblings, from the first pending folder's down. Compared as a whole, the walk's order.
    using Place = std::vector<std::uint32_t>;

    // What the threads share; it lives as long as the last of them.
    struct Shared {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::map<Place, std::string> Pending;  // the first is read first
        long Read = 0;                         // folders taken by the threads
        long Walked = 0;
        unsigned Reading = 0;  // threads reading a folder
        bool Stop = false;
    };
    static void Work(const std::shared_ptr<Shared>& shared, const NameOrder& order);

    std::shared_ptr<Shared> shared_;
};
