#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tracks/FileKinds.h"

// A root as the scanner uses it: characters with codes 0 to 32 removed at both ends.
std::string TrimRoot(std::string_view root);

// Compares two names the way a file manager orders a folder: ASCII letters without regard to
// case, runs of digits by their value ("track 2" before "track 10", "079" before "80"), every
// other byte by its value. Names that differ only in case or in leading zeros are ordered by
// their bytes, so the order is total and the same for any bytes, valid UTF-8 or not.
// Negative, zero or positive as a is before, equal to or after b.
int CompareNames(std::string_view a, std::string_view b);

// Walks folder trees for music files, depth first, each folder's entries in name order
// (CompareNames), a subfolder walked where its name falls in that order. Entries whose names
// begin with "." are passed over (neither entered nor compared), and so are names holding a
// line break, which no track list line can hold; hidden and system entries are otherwise
// treated like any other. A link to a folder is not followed, so a link loop cannot make the
// walk endless; a link to a file is compared like a file. A folder that cannot be read is
// passed over silently.
//
// A scanner walks each folder once in its life: a folder it meets again (the same root given
// twice, a root inside a root walked before, a file system mounted below another root or
// bound in a second place) is passed over, so no file is reported twice through it.
//
// Paths are bytes as the file system names them. A found path is the root as given
// (trimmed, a separator added when missing), the names of the subfolders, each followed by
// a separator, and the file's name.
//
// The scanner is not thread-safe itself; run one walk at a time on one thread. Another
// thread may ask it to stop through the flag given to the constructor: the flag is read
// before each entry whose name does not begin with ".", so each open folder ends at its next
// such entry, and roots not yet begun are not scanned.
class FolderScanner {
public:
    struct Events {
        // Before a subfolder is scanned, once it is open, with its path (no separator at the
        // end).
        std::function<void(const std::string& folder)> FolderEntered;
        // For each file whose name matches the kinds, with its full path.
        std::function<void(const std::string& file)> FileFound;
        // Every kProgressInterval entries looked at, so that a caller can pass on what it
        // has collected while a large folder with few matches is read.
        std::function<void()> Progress;
    };
    static constexpr unsigned kProgressInterval = 4096;

    // stop may be null (the walk then runs to its end).
    FolderScanner(SearchKinds kinds, Events events, const std::atomic<bool>* stop = nullptr);

    // Scans each root in order; a root that is empty after trimming is passed over.
    void ScanRoots(const std::vector<std::string>& roots);
    void ScanRoot(std::string_view root);

    // Matching files reported so far.
    std::int64_t FoundCount() const { return foundCount_; }

private:
    enum class EntryType : std::uint8_t { File, Folder, Link, Unknown };
    struct Entry {
        std::uint32_t Offset;  // of the name in Listing::Names
        std::uint32_t Length;
        EntryType Type;
    };
    // One folder's entries, read at once and sorted; one per depth, reused.
    struct Listing {
        std::string Names;  // each followed by a NUL
        std::vector<Entry> Entries;
        int Handle = -1;  // the open folder, kept for opening its subfolders where it helps
        std::string_view Name(const Entry& entry) const {
            return std::string_view(Names).substr(entry.Offset, entry.Length);
        }
    };
    struct FolderId {
        std::uint64_t Device;
        std::uint64_t Node;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& id) const {
            return std::hash<std::uint64_t>()(id.Node * 0x9E3779B97F4A7C15ull ^ id.Device);
        }
    };

    bool StopRequested() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    // Reads the folder (path ends in a separator; name is its last part, empty for a root)
    // into listing, sorted; false when it cannot be read or was walked before.
    bool ReadFolder(const std::string& path, std::string_view name, Listing& listing);
    // Reads the entries of an open folder; false when a type is missing.
    bool ReadEntries(int handle, Listing& listing);
    static void ReleaseFolder(Listing& listing);
    // Adds a directory entry unless it is passed over; false when its type is missing.
    static bool AddDirent(Listing& listing, const char* name, unsigned char type);
    bool FirstVisit(FolderId id) { return visited_.insert(id).second; }
    // Types of the entries the file system gave without one.
    static void AskEntryTypes(const std::string& folder, Listing& listing);
    static void SortListing(Listing& listing);
    static void AddEntry(Listing& listing, std::string_view name, EntryType type);
    void WalkListing(std::string& path, Listing& listing);
    void Visit(std::string& path, std::string_view name, EntryType type);

    SearchKinds kinds_;
    Events events_;
    const std::atomic<bool>* stop_;
    std::int64_t foundCount_ = 0;
    unsigned entriesSinceProgress_ = 0;
    std::deque<Listing> listings_;  // by depth; a deque keeps them in place as it grows
    size_t depth_ = 0;
    std::unordered_set<FolderId, FolderIdHash> visited_;
    std::vector<char> readBuffer_;
};

// Lowers the calling thread's priority one step below normal, so that a walk in the
// background leaves the desktop responsive.
void LowerCurrentThreadPriority();
