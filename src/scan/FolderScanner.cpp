#include "scan/FolderScanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "files/FileIo.h"
#include "files/UsableCores.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>

class FolderReadAhead {};
#include <utility>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <sys/stat.h>
#include <unistd.h>
#include "scan/FolderReadAhead.h"
#endif
#ifdef __linux__
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string TrimRoot(std::string_view root) {
    while (!root.empty() && IsBlankOrControl(root.front()))
        root.remove_prefix(1);
    while (!root.empty() && IsBlankOrControl(root.back()))
        root.remove_suffix(1);
    return std::string(root);
}

std::string SearchRoot(std::string_view root) {
    std::string trimmed = TrimRoot(root);
    return trimmed.empty() ? trimmed : MakeAbsolute(trimmed);
}

void FolderScanner::SortListing(Listing& listing) const {
    std::vector<Entry>& entries = listing.Entries;
    if (entries.size() < 2)
        return;
    if (!order_.UsesKeys()) {
        std::sort(entries.begin(), entries.end(), [&listing](const Entry& a, const Entry& b) {
            return CompareNames(listing.Name(a), listing.Name(b)) < 0;
        });
        return;
    }
    // A key once for each name: comparing keys costs far less than asking the collation.
    // Quick keys for all names of the folder, or for none.
    const bool quick = std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return order_.HasQuickKey(listing.Name(entry));
    });
    listing.Keys.clear();
    for (Entry& entry : entries) {
        entry.KeyOffset = static_cast<std::uint32_t>(listing.Keys.size());
        order_.AppendKey(listing.Name(entry), listing.Keys, quick);
        entry.KeyLength = static_cast<std::uint32_t>(listing.Keys.size() - entry.KeyOffset);
    }
    std::sort(entries.begin(), entries.end(), [&listing](const Entry& a, const Entry& b) {
        if (int order = listing.Key(a).compare(listing.Key(b)))
            return order < 0;
        return listing.Name(a) < listing.Name(b);
    });
}

FolderScanner::FolderScanner(SearchKinds kinds, Events events, const std::atomic<bool>* stop,
                             NameOrder order)
    : kinds_(kinds), events_(std::move(events)), order_(std::move(order)), stop_(stop) {}

FolderScanner::~FolderScanner() = default;

void FolderScanner::ScanRoots(const std::vector<std::string>& roots) {
    for (const std::string& root : roots)
        ScanRoot(root);
}

bool FolderScanner::ScanRoot(std::string_view root) {
    // After a stop each remaining root would end at its first entry without reporting
    // anything, so it is not opened at all.
    if (StopRequested())
        return true;
    const std::string folder = SearchRoot(root);
    if (folder.empty())
        return true;
    std::string path = folder;
    if (path.back() != kPathSeparator)
        path.push_back(kPathSeparator);
    path.reserve(4096);
    if (listings_.empty())
        listings_.emplace_back();
    depth_ = 0;
    root_ = path;
    foldersRead_ = 0;
    foldersSinceCheck_ = 0;
    waitedFolders_ = 0;
    samples_ = 0;
#ifdef __linux__
    if (readAheadAlways_)
        readAhead_ = std::make_unique<FolderReadAhead>(std::vector{root_}, order_, UsableCores());
#endif
    const FolderRead read = ReadFolder(path, {}, listings_[0]);
    if (read == FolderRead::Read)
        WalkListing(path, listings_[0]);
    readAhead_.reset();
    switch (read) {
        case FolderRead::Read:
            return true;
        case FolderRead::WalkedBefore:
            if (events_.PassedOver)
                events_.PassedOver(folder, PassedOver::WalkedBefore);
            return true;
        case FolderRead::Gone:
        case FolderRead::Unreadable:
        case FolderRead::KernelView:
            break;
    }
    ReportUnreadable(folder);
    return false;
}

void FolderScanner::NotePassedName(std::string_view name) {
    if (events_.PassedOver && name != "." && name != "..")
        passedNames_.emplace_back(name);
}

void FolderScanner::ReportPassedNames(const std::string& path) {
    for (const std::string& name : passedNames_)
        events_.PassedOver(path + name,
                           name.starts_with('.') ? PassedOver::Hidden : PassedOver::LineBreak);
    passedNames_.clear();
}

void FolderScanner::AddEntry(Listing& listing, std::string_view name, EntryType type) {
    listing.Entries.push_back({static_cast<std::uint32_t>(listing.Names.size()),
                               static_cast<std::uint32_t>(name.size()), 0, 0, type});
    listing.Names.append(name);
    listing.Names.push_back('\0');
}

void FolderScanner::WalkListing(std::string& path, Listing& listing) {
    const size_t base = path.size();
    listing.PathLength = base;
    ++depth_;
    if (listings_.size() <= depth_)
        listings_.emplace_back();
    for (size_t i = 0; i < listing.Entries.size(); ++i) {
        if (StopRequested())
            break;
        const Entry& entry = listing.Entries[i];
        listing.Next = i + 1;
        std::string_view name = listing.Name(entry);
        path.append(name);
        Visit(path, name, entry.Type);
        path.resize(base);
    }
    --depth_;
    ReleaseFolder(listing);
}

void FolderScanner::Visit(std::string& path, std::string_view name, EntryType type) {
    if (++entriesSinceProgress_ >= kProgressInterval) {
        entriesSinceProgress_ = 0;
        if (events_.Progress)
            events_.Progress();
    }
    if (type == EntryType::Link)
        type = LinkTarget(path, name);
    if (type == EntryType::Folder) {
        Listing& listing = listings_[depth_];
        path.push_back(kPathSeparator);
        const FolderRead read = ReadFolder(path, name, listing);
        path.pop_back();
        if (read == FolderRead::Unreadable)
            ReportUnreadable(path);
        if (read == FolderRead::WalkedBefore && events_.PassedOver)
            events_.PassedOver(path, PassedOver::WalkedBefore);
        if (read != FolderRead::Read)
            return;
        if (events_.FolderEntered)
            events_.FolderEntered(path);
        path.push_back(kPathSeparator);
        WalkListing(path, listing);
        return;
    }
    if (!kinds_.Matches(name))
        return;
    ++foundCount_;
    if (events_.FileFound)
        events_.FileFound(path);
}

#ifdef _WIN32

namespace {

// Track lists and play lists hold one path per line, so a name with a line break in it could
// only come back as two broken lines.
bool HasLineBreak(const wchar_t* name) {
    return wcspbrk(name, L"\r\n") != nullptr;
}

// Paths are bytes in the system's ANSI code page, as elsewhere in the program.
std::wstring Widen(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Empty when the code page cannot spell the name: a path with a stand-in character such as "?"
// would name no file at all.
std::string Narrow(const wchar_t* text) {
    BOOL lost = FALSE;
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lost);
    if (length <= 1 || lost)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, narrow.data(), length, nullptr,
                        nullptr);
    narrow.pop_back();  // the terminating NUL
    return narrow;
}

// The folder's identity: its volume and file index. A folder whose identity cannot be read is
// walked, as though it were new.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FolderIdentity(const std::wstring& path) {
    HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    // Some network file systems give every file the index 0.
    if (!ok || (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0))
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(
        info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

}  // namespace

FolderScanner::FolderRead FolderScanner::ReadFolder(const std::string& path, std::string_view,
                                                    Listing& listing) {
    const std::wstring widePath = Widen(path);
    if (auto identity = FolderIdentity(widePath)) {
        if (!FirstVisit({identity->first, identity->second}))
            return FolderRead::WalkedBefore;
    }
    listing.Names.clear();
    listing.Entries.clear();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((widePath + L"*.*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:  // a drive's root without a single entry
                return FolderRead::Read;
            case ERROR_PATH_NOT_FOUND:
            case ERROR_DIRECTORY:
                return FolderRead::Gone;
            default:  // no access, a drive without a medium, a link to nowhere reachable
                return FolderRead::Unreadable;
        }
    }
    do {
        if (data.cFileName[0] == L'.' || HasLineBreak(data.cFileName)) {
            NotePassedName(Narrow(data.cFileName));
            continue;
        }
        // Symbolic links and junctions to folders carry the folder attribute too, and are
        // walked like folders.
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string name = Narrow(data.cFileName);
        if (name.empty())
            continue;  // not to be reached through the code page
        AddEntry(listing, name, isFolder ? EntryType::Folder : EntryType::File);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    ReportPassedNames(path);
    SortListing(listing);
    return FolderRead::Read;
}

void FolderScanner::NoteFolderRead(const std::string&, std::string_view, std::chrono::nanoseconds) {
}

FolderScanner::EntryType FolderScanner::LinkTarget(const std::string&, std::string_view) const {
    return EntryType::File;  // the listing gives every entry a type of its own
}

bool NoLongerExists(const std::string& path) {
    if (!CanNameFile(path))
        return true;
    if (GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool OnKernelView(const std::string&) {
    return false;
}

bool LooksUnmounted(const std::string& folder) {
    std::wstring path = Widen(folder);
    if (path.empty())
        return false;
    if (path.back() != L'\\' && path.back() != L'/')
        path.push_back(L'\\');
    // A drive's top, or a folder that a volume is mounted on.
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1) ||
        _wcsicmp(volume, path.c_str()) == 0)
        return false;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((path + L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..")
            empty = false;
    } while (empty && FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

void FolderScanner::ReleaseFolder(Listing&) {}

void LowerCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

#else

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A folder opened from its parent's handle where there is one, so that the system need not
// walk the whole path again (a name in a listing ends in a NUL), else by its path.
int OpenFolderAt(int parent, const std::string& path, std::string_view name) {
    return parent >= 0 && !name.empty() ? openat(parent, name.data(), kOpenFolder)
                                        : open(path.c_str(), kOpenFolder);
}
// Open folders beyond this depth are closed once read, so that a deep tree cannot use up the
// process's file handles; their subfolders are opened by their full path.
constexpr size_t kMostHeldFolders = 128;
constexpr size_t kReadBufferSize = 32 * 1024;

// For file systems that do not give the entry's type with its name.
unsigned char EntryTypeOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    if (S_ISLNK(info.st_mode))
        return DT_LNK;
    return DT_REG;
}

}  // namespace

FolderScanner::FolderRead FolderScanner::ReadFolder(const std::string& path, std::string_view name,
                                                    Listing& listing) {
    // Links to folders are followed.
    const auto start = std::chrono::steady_clock::now();
    const int handle = OpenFolderAt(ParentHandle(), path, name);
    if (handle < 0)
        return errno == ENOENT || errno == ENOTDIR ? FolderRead::Gone : FolderRead::Unreadable;
    struct stat info {};
    if (fstat(handle, &info) == 0) {
        if (OnKernelView(handle, info.st_dev)) {
            close(handle);
            return FolderRead::KernelView;
        }
        if (!FirstVisit({info.st_dev, info.st_ino})) {
            close(handle);
            return FolderRead::WalkedBefore;
        }
    }
    listing.Device = info.st_dev;
    listing.Names.clear();
    listing.Entries.clear();
    const bool typesKnown = ReadEntries(handle, listing);
    const auto took = std::chrono::steady_clock::now() - start;
    ReportPassedNames(path);
    NoteFolderRead(path, name, took);
    listing.Handle = handle;
    if (depth_ >= kMostHeldFolders)
        ReleaseFolder(listing);
    if (!typesKnown)
        AskEntryTypes(path, listing);
    SortListing(listing);
    return FolderRead::Read;
}

// A folder in the system's cache is listed in microseconds, and listed again as quickly; one
// the disk had to fetch took many times as long the first time. So the first few folders of a
// root are listed a second time, and after them one in kSampleEvery: once two of the last four
// so compared came from the disk, the reading ahead starts, from the walk's first folders on a
// tree the cache does not hold. A moment the processor was busy elsewhere is one such folder,
// not two. A folder that took a millisecond or more came from the disk (or a network drive,
// which may answer slowly both times), and so does a quarter of a stretch of 16 that did.
void FolderScanner::NoteFolderRead(const std::string& path, std::string_view name,
                                   std::chrono::nanoseconds took) {
    if (readAhead_) {
        if (readAhead_->FolderWalked())
            readAhead_->Refill(FoldersAhead(path));
        return;
    }
#ifdef __linux__
    constexpr unsigned kFirstSamples = 4, kSampleEvery = 128, kStretch = 16;
    const unsigned read = foldersRead_++;
    bool start = false;
    if (read < kFirstSamples || read % kSampleEvery == 0) {
        samples_ = ((samples_ << 1) | (CameFromDisk(path, name, took) ? 1u : 0u)) & 0xFu;
        start = std::popcount(samples_) >= 2;
    }
    waitedFolders_ += took >= std::chrono::milliseconds(1) ? 1 : 0;
    if (++foldersSinceCheck_ == kStretch) {
        start = start || waitedFolders_ >= kStretch / 4;
        foldersSinceCheck_ = 0;
        waitedFolders_ = 0;
    }
    if (start)
        readAhead_ = std::make_unique<FolderReadAhead>(FoldersAhead(path), order_, UsableCores());
#else
    (void)path;
    (void)name;
    (void)took;
#endif
}

#ifdef __linux__

namespace {

std::vector<MountEntry> ReadMountTable() {
    return ParseMountInfo(ReadWholeFile("/proc/self/mountinfo").value_or(std::string()));
}

// The file system fileSystem, numbered device: the mount table is asked only for memory file
// systems, which the device tree calls itself too.
bool IsKernelView(const struct statfs& fileSystem, dev_t device,
                  const std::function<const std::vector<MountEntry>&()>& mountTable) {
    return IsKernelViewFileSystem(static_cast<std::uint64_t>(fileSystem.f_type), [&] {
        return MountTypeOf(mountTable(), major(device), minor(device));
    });
}

}  // namespace

bool FolderScanner::CameFromDisk(const std::string& path, std::string_view name,
                                 std::chrono::nanoseconds took) {
    constexpr int kTimesTheCache = 3;
    if (took >= std::chrono::milliseconds(1))
        return true;
    const auto start = std::chrono::steady_clock::now();
    const int handle = OpenFolderAt(ParentHandle(), path, name);
    if (handle < 0)
        return false;
    while (getdents64(handle, readBuffer_.data(), readBuffer_.size()) > 0) {
    }
    close(handle);
    return took >= kTimesTheCache * (std::chrono::steady_clock::now() - start);
}

std::vector<std::string> FolderScanner::FoldersAhead(const std::string& path) const {
    // After this folder the walk comes to the subfolders still to walk of the folder above,
    // then of the one above that.
    std::vector<std::string> ahead{path};
    for (size_t depth = depth_; depth-- > 0;) {
        const Listing& above = listings_[depth];
        const std::string_view folder(path.data(), above.PathLength);
        for (size_t i = above.Next; i < above.Entries.size(); ++i) {
            if (ahead.size() == FolderReadAhead::kMostPending)
                return ahead;
            const Entry& entry = above.Entries[i];
            if (entry.Type == EntryType::Folder)
                ahead.push_back(std::string(folder).append(above.Name(entry)) + kPathSeparator);
        }
    }
    return ahead;
}

bool FolderScanner::OnKernelView(int handle, std::uint64_t device) {
    if (depth_ > 0 && listings_[depth_ - 1].Device == device)
        return false;  // on the file system of the folder above
    if (auto known = kernelViews_.find(device); known != kernelViews_.end())
        return known->second;
    struct statfs fileSystem {};
    if (fstatfs(handle, &fileSystem) != 0)
        return false;
    const bool view = IsKernelView(fileSystem, device, [this]() -> const std::vector<MountEntry>& {
        if (!mountTable_)
            mountTable_ = ReadMountTable();
        return *mountTable_;
    });
    kernelViews_.emplace(device, view);
    return view;
}

bool OnKernelView(const std::string& folder) {
    struct statfs fileSystem {};
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || statfs(folder.c_str(), &fileSystem) != 0)
        return false;
    std::optional<std::vector<MountEntry>> table;
    return IsKernelView(fileSystem, info.st_dev, [&table]() -> const std::vector<MountEntry>& {
        if (!table)
            table = ReadMountTable();
        return *table;
    });
}

#else

bool FolderScanner::OnKernelView(int, std::uint64_t) {
    return false;
}

bool OnKernelView(const std::string&) {
    return false;
}

#endif

FolderScanner::EntryType FolderScanner::LinkTarget(const std::string& path,
                                                   std::string_view name) const {
    const int parent = ParentHandle();
    struct stat info {};
    const int result =
        parent >= 0 ? fstatat(parent, name.data(), &info, 0) : stat(path.c_str(), &info);
    return result == 0 && S_ISDIR(info.st_mode) ? EntryType::Folder : EntryType::File;
}

bool NoLongerExists(const std::string& path) {
    struct stat info {};
    if (!CanNameFile(path))
        return true;
    if (lstat(path.c_str(), &info) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool LooksUnmounted(const std::string& folder) {
    const int handle = open(folder.c_str(), kOpenFolder);
    if (handle < 0)
        return false;
    // ".." of the folder itself: through a link to it, the folder above its real place.
    struct stat self {};
    struct stat above {};
    bool unmounted = fstat(handle, &self) == 0 && fstatat(handle, "..", &above, 0) == 0 &&
                     self.st_dev == above.st_dev && self.st_ino != above.st_ino;
    DIR* listing = unmounted ? fdopendir(handle) : nullptr;
    if (!listing) {
        close(handle);
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            unmounted = false;
            break;
        }
    }
    closedir(listing);
    return unmounted;
}

void FolderScanner::ReleaseFolder(Listing& listing) {
    if (listing.Handle >= 0)
        close(listing.Handle);
    listing.Handle = -1;
}

bool FolderScanner::AddDirent(Listing& listing, const char* name, unsigned char type) {
    // A name with a line break could only come back from a track list as two broken lines.
    if (name[0] == '.' || std::strpbrk(name, "\n\r")) {
        NotePassedName(name);
        return true;
    }
    const EntryType entryType = type == DT_DIR       ? EntryType::Folder
                                : type == DT_LNK     ? EntryType::Link
                                : type == DT_UNKNOWN ? EntryType::Unknown
                                                     : EntryType::File;
    AddEntry(listing, name, entryType);
    return entryType != EntryType::Unknown;
}

#ifdef __linux__

bool FolderScanner::ReadEntries(int handle, Listing& listing) {
    // The entries come in blocks straight from the system, without a stream of its own.
    readBuffer_.resize(kReadBufferSize);
    bool typesKnown = true;
    for (;;) {
        const ssize_t length = getdents64(handle, readBuffer_.data(), readBuffer_.size());
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(readBuffer_.data() + at);
            at += entry->d_reclen;
            typesKnown = AddDirent(listing, entry->d_name, entry->d_type) && typesKnown;
        }
    }
    return typesKnown;
}

#else

bool FolderScanner::ReadEntries(int handle, Listing& listing) {
    DIR* dir = fdopendir(dup(handle));
    if (!dir)
        return true;
    bool typesKnown = true;
    while (const dirent* entry = readdir(dir))
        typesKnown = AddDirent(listing, entry->d_name, entry->d_type) && typesKnown;
    closedir(dir);
    return typesKnown;
}

#endif

void FolderScanner::AskEntryTypes(const std::string& folder, Listing& listing) {
    std::string path = folder;
    for (Entry& entry : listing.Entries) {
        if (entry.Type != EntryType::Unknown)
            continue;
        path.resize(folder.size());
        path.append(listing.Name(entry));
        switch (EntryTypeOf(path)) {
            case DT_DIR:
                entry.Type = EntryType::Folder;
                break;
            case DT_LNK:
                entry.Type = EntryType::Link;
                break;
            default:
                entry.Type = EntryType::File;
        }
    }
}

void LowerCurrentThreadPriority() {
#ifdef __linux__
    // On Linux a thread has a nice value of its own. Five steps lower leaves the walk about a
    // third of the share of a normal thread when the processor is busy.
    constexpr int kLowerBy = 5;
    const id_t thread = static_cast<id_t>(gettid());
    errno = 0;
    int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, current + kLowerBy);
#endif
}

#endif
