#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/FileSystemTypes.h"
#include "scan/NameOrder.h"
#include "tracks/FileKinds.h"

class FolderReadAhead;

// A root with characters with codes 0 to 32 removed at both ends.
std::string TrimRoot(std::string_view root);

// A root as the scanner uses it: trimmed, then made absolute and lexically normal
// (MakeAbsolute), so that what a walk finds names the same files from any working folder.
// Empty when the root is empty after trimming.
std::string SearchRoot(std::string_view root);

// Walks folder trees for music files, depth first, each folder's entries in name order (a
// NameOrder, by default the user's), a subfolder walked where its name falls in that order.
// Entries whose names begin with "." are passed over (neither entered nor compared), and so are
// names holding a line break, which no track list line can hold; hidden and system entries are
// otherwise treated like any other. A link to a folder is followed like a folder; a link to a
// file, or one that leads nowhere, is compared like a file. A folder that cannot be read is
// reported (FolderUnreadable) and passed over; the walk goes on with the rest.
//
// The walk never enters the views the kernel gives of itself (proc, sysfs, devtmpfs, cgroup,
// ...; IsKernelViewFileSystem), told by the type of the file system a folder lies on, not by
// its name: they hold no music, and their links (/proc/<pid>/cwd) would list the files of the
// real trees under paths that die with a process. A folder there is passed over without a
// report; a root there is reported as a place that could not be read.
//
// A scanner walks each folder once in its life: a folder it meets again (the same root given
// twice, a root inside a root walked before, a link to a folder walked before or to one of its
// own parents, a file system mounted below another root or bound in a second place) is passed
// over, so no file is reported twice through it and no link loop makes the walk endless.
//
// Paths are bytes as the file system names them. A found path is the root as SearchRoot makes
// it (a separator added when missing), the names of the subfolders (or links to them), each
// followed by a separator, and the file's name.
//
// On Linux, once the walk finds that folders come from the disk rather than the system's cache
// (at its start on a tree the cache does not hold), threads of its own read the folders it
// comes to next ahead of it (FolderReadAhead, a thread for each core the process may use), so
// that the disk fetches many at once; the walk and its order stay as they are.
//
// The scanner is not thread-safe itself; run one walk at a time on one thread. Another
// thread may ask it to stop through the flag given to the constructor: the flag is read
// before each entry whose name does not begin with ".", so each open folder ends at its next
// such entry, and roots not yet begun are not scanned.
class FolderScanner {
public:
    enum class PassedOver { Hidden, LineBreak, WalkedBefore };
    struct Events {
        // Before a subfolder is scanned, once it is open, with its path (no separator at the
        // end).
        std::function<void(const std::string& folder)> FolderEntered;
        // For each file whose name matches the kinds, with its full path.
        std::function<void(const std::string& file)> FileFound;
        // Every kProgressInterval entries looked at, so that a caller can pass on what it
        // has collected while a large folder with few matches is read.
        std::function<void()> Progress;
        // For each place that could not be read: a root (as SearchRoot makes it) that is
        // missing, is no folder, cannot be listed or lies in one of the kernel's views, and
        // each folder below the roots that cannot be opened or listed (no separator at the
        // end). A folder that vanished during the walk is not reported.
        std::function<void(const std::string& folder)> FolderUnreadable;
        // For each entry passed over on purpose (korvalen-cli -v): a name beginning with "." or
        // holding a line break, and a folder walked before, with its path. Nothing of it is
        // kept while this is empty.
        std::function<void(const std::string& path, PassedOver why)> PassedOver;
    };
    static constexpr unsigned kProgressInterval = 4096;

    // stop may be null (the walk then runs to its end).
    FolderScanner(SearchKinds kinds, Events events, const std::atomic<bool>* stop = nullptr,
                  NameOrder order = NameOrder::ForUser());
    ~FolderScanner();
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    // Reads folders ahead from the start of each root, also from the cache (for tests).
    void ReadAheadAlways() { readAheadAlways_ = true; }

    // Scans each root in order; a root that is empty after trimming is passed over.
    void ScanRoots(const std::vector<std::string>& roots);
    // False when the root could not be read (it has then been reported as unreadable).
    bool ScanRoot(std::string_view root);

    // Matching files reported so far.
    std::int64_t FoundCount() const { return foundCount_; }

private:
    enum class EntryType : std::uint8_t { File, Folder, Link, Unknown };
    struct Entry {
        std::uint32_t Offset;  // of the name in Listing::Names
        std::uint32_t Length;
        std::uint32_t KeyOffset;  // of the sort key in Listing::Keys, when the order has keys
        std::uint32_t KeyLength;
        EntryType Type;
    };
    // One folder's entries, read at once and sorted; one per depth, reused.
    struct Listing {
        std::string Names;  // each followed by a NUL
        std::string Keys;
        std::vector<Entry> Entries;
        int Handle = -1;  // the open folder, kept for opening its subfolders where it helps
        std::uint64_t Device = 0;  // of the file system that holds the folder
        size_t PathLength = 0;     // of its path with the separator, while it is walked
        size_t Next = 0;           // the entry after the one being visited
        std::string_view Name(const Entry& entry) const {
            return std::string_view(Names).substr(entry.Offset, entry.Length);
        }
        std::string_view Key(const Entry& entry) const {
            return std::string_view(Keys).substr(entry.KeyOffset, entry.KeyLength);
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

    // How a folder's reading ended.
    enum class FolderRead : std::uint8_t {
        Read,          // listing holds its entries, sorted
        WalkedBefore,  // passed over
        Gone,          // no longer there, or no longer a folder
        Unreadable,
        KernelView,  // on one of the kernel's views of itself: never entered
    };

    bool StopRequested() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    // Reads the folder (path ends in a separator; name is its last part, empty for a root)
    // into listing, sorted.
    FolderRead ReadFolder(const std::string& path, std::string_view name, Listing& listing);
    // What a link in the folder being walked leads to: a Folder, or a File for anything else
    // (a file, nothing, a loop).
    EntryType LinkTarget(const std::string& path, std::string_view name) const;
    void ReportUnreadable(const std::string& folder) const {
        if (events_.FolderUnreadable)
            events_.FolderUnreadable(folder);
    }
    // Reads the entries of an open folder; false when a type is missing.
    bool ReadEntries(int handle, Listing& listing);
    static void ReleaseFolder(Listing& listing);
    // Adds a directory entry unless it is passed over; false when its type is missing.
    bool AddDirent(Listing& listing, const char* name, unsigned char type);
    // Notes a name of the folder being read that is passed over, for Events::PassedOver.
    void NotePassedName(std::string_view name);
    // Tells Events::PassedOver of the names noted while the folder at path was read.
    void ReportPassedNames(const std::string& path);
    bool FirstVisit(FolderId id) { return visited_.insert(id).second; }
    // Whether the open folder, on the file system numbered device, lies on one of the
    // kernel's views. The file system is asked only where the walk comes to a new device.
    bool OnKernelView(int handle, std::uint64_t device);
    // The open handle of the folder being walked, or -1 (a root is opened by its path).
    int ParentHandle() const { return depth_ > 0 ? listings_[depth_ - 1].Handle : -1; }
    // Types of the entries the file system gave without one.
    static void AskEntryTypes(const std::string& folder, Listing& listing);
    void SortListing(Listing& listing) const;
    static void AddEntry(Listing& listing, std::string_view name, EntryType type);
    void WalkListing(std::string& path, Listing& listing);
    // After each folder read (path ends in a separator; took: the time its opening and listing
    // took): starts reading ahead once folders come from the disk, and tells the reading ahead
    // of each one.
    void NoteFolderRead(const std::string& path, std::string_view name,
                        std::chrono::nanoseconds took);
    // Whether the folder, read in took, came from the disk: it took long, or many times what
    // listing it again takes now that the cache holds it.
    bool CameFromDisk(const std::string& path, std::string_view name,
                      std::chrono::nanoseconds took);
    // The folders the walk comes to next, in its order, from the folder just read (path) on.
    std::vector<std::string> FoldersAhead(const std::string& path) const;
    void Visit(std::string& path, std::string_view name, EntryType type);

    SearchKinds kinds_;
    Events events_;
    NameOrder order_;
    const std::atomic<bool>* stop_;
    std::int64_t foundCount_ = 0;
    unsigned entriesSinceProgress_ = 0;
    std::deque<Listing> listings_;  // by depth; a deque keeps them in place as it grows
    size_t depth_ = 0;
    std::unordered_set<FolderId, FolderIdHash> visited_;
    std::unordered_map<std::uint64_t, bool> kernelViews_;  // by device, as found
    std::optional<std::vector<MountEntry>> mountTable_;    // read the first time it is asked
    std::vector<char> readBuffer_;
    std::vector<std::string> passedNames_;  // of the folder being read
    std::string root_;                      // the root being walked, ending in a separator
    std::unique_ptr<FolderReadAhead> readAhead_;
    bool readAheadAlways_ = false;
    unsigned foldersRead_ = 0;  // of the root being walked
    unsigned foldersSinceCheck_ = 0;
    unsigned waitedFolders_ = 0;  // of those, folders that waited a millisecond or more
    unsigned samples_ = 0;        // the last folders listed twice, a bit each: 1 from the disk
};

// True for a folder on one of the kernel's views of itself (IsKernelViewFileSystem), which a
// walk never enters; false for any other, and when it cannot be told. Always false on Windows.
bool OnKernelView(const std::string& folder);

// True for an empty folder that is not the top of a file system of its own: what a mount
// point with nothing mounted on it (a disk unplugged or not yet mounted) looks like. False for
// a folder with any entry, for the top of a file system or a drive, and when it cannot be told.
bool LooksUnmounted(const std::string& folder);

// True only when nothing of that name exists any more (or a folder on its way is gone, or the
// bytes can name no file, CanNameFile); false when it exists, and when that cannot be told (no
// permission on the way, an I/O error).
bool NoLongerExists(const std::string& path);

// Lowers the calling thread's priority one step below normal, so that a walk in the
// background leaves the desktop responsive.
void LowerCurrentThreadPriority();
