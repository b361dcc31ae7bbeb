#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and atomic replacements. Paths are bytes, exactly as the file system
// names them.

// How a whole-file read ended.
enum class ReadStatus {
    Ok,          // Data holds the whole file
    Missing,     // nothing of that name
    NotRegular,  // a folder, a device, a FIFO or a socket: never opened for reading
    TooLarge,    // longer than the limit: Data holds the first bytes, up to the limit
    Failed,      // the file exists but could not be opened or read
};

struct FileContents {
    ReadStatus Status = ReadStatus::Missing;
    std::string Data;
};

// Whether the bytes can name a file at all: the system ends a name at its first NUL, so a path
// that holds one (a line of a damaged list) names no file, whatever its first part names. Every
// look-up and read here takes such a path for a name that does not exist.
inline bool CanNameFile(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

// Reads a regular file (or what a link leads to) whole, or its first maxSize bytes. Never
// waits on a FIFO or a device.
FileContents ReadRegularFile(const std::string& path, size_t maxSize = SIZE_MAX);

// Settings and language files are small; a longer one is read up to this size only.
inline constexpr size_t kMaxSettingsFileSize = size_t(4) << 20;

// The bytes of a regular file, or nothing when it is missing, not a regular file, or cannot
// be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Opens a regular file (or what a link leads to) for reading, checked on the open descriptor,
// without ever waiting: a FIFO or a device is never opened, and a file of the system whose
// reads would wait for data (such as /proc/kmsg) fails its reads instead. -1 or nullptr for
// anything else. For readers that take their bytes from the file as they go.
// With why, says why nothing was opened (Missing, NotRegular or Failed); with size, gives the
// size the open file had when it was checked (-1 where that check does not tell it).
int OpenRegularFileDescriptor(const std::string& path, ReadStatus* why = nullptr,
                              int64_t* size = nullptr);
std::FILE* OpenRegularFile(const std::string& path, ReadStatus* why = nullptr,
                           int64_t* size = nullptr);  // "rb"
// The size of a file opened so, -1 when it cannot be told; the read position stays where it was.
int64_t OpenFileSize(std::FILE* file);
// Reads up to count bytes from offset of a file opened so into into, and gives how many it
// read: fewer only at the file's end or on an error, which sets error. Several threads may read
// parts of one file so at once. The read position is left where the system leaves it: seek
// (SeekFile) before reading on from it.
size_t ReadFileAt(std::FILE* file, int64_t offset, void* into, size_t count, bool& error);
// Moves to offset bytes from the file's start, also past 2 GiB where a long has 32 bits.
bool SeekFile(std::FILE* file, int64_t offset);

// Replaces the file at path with data so that a failed or interrupted write leaves the old
// file whole: the data goes to a temporary file in the same folder, which is then renamed over
// the old one. A link is written through: its target is replaced, in the target's folder.
// A replaced file keeps its owner and permissions; a new one gets the usual permissions.
// Where the folder refuses new files (permissions) but the old file itself is writable, the
// file is written in place instead, its space taken before a byte changes. Returns false,
// leaving the old file and no temporary file, when a step fails, when the file size limit is
// exceeded, and when path is something other than a regular file (a folder, a device, a FIFO,
// an open descriptor's name such as /dev/stdout).
//
// Links are followed as the system's protected_symlinks rule follows them, whether or not the
// system enforces it: a link in a folder that everyone may write to and that has the sticky bit
// (/tmp) is followed only when it belongs to the caller or to the folder's owner, so that
// another user cannot plant a link that decides which file is replaced. A write through any
// other link fails and touches nothing.
//
// A temporary file that a killed program left behind is removed by the next write in its
// folder: only a regular file of the caller's, named exactly as this program names them, whose
// process is gone.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// Where path leads once every link on it is followed by the rule above (its last parts need not
// exist yet); nothing for a link the rule refuses, a loop, or the name of an open descriptor.
// For writers that make their own files below a folder the user chose. On Windows the path as
// it stands.
std::optional<std::string> FollowLinksSafely(const std::string& path);

// A new file for writing in folder ("" or ending in a separator) under a temporary name of the
// kind WriteFileAtomically uses (returned in name), which the next write in the folder removes
// once this process is gone (RemoveStaleTemporaries), for writers that name their own files
// once whole. With the usual permissions of a new file. Going over the file size limit is then
// an ordinary write error (EFBIG), not a signal that ends the program. -1 (errno set) when it
// cannot be made.
int CreateTemporaryFile(const std::string& folder, std::string& name);
// Closes a file CreateTemporaryFile made and renames it to target in the same folder, where
// nothing may be yet. false (errno set) when the close or the rename fails; the file then
// keeps its temporary name.
bool NameTemporaryFile(int fd, const std::string& name, const std::string& target);

// Removes what WriteFileAtomically's cleanup removes (see there) from folder ("" or ending in a
// separator); on Windows the temporary files whose process is gone.
void RemoveStaleTemporaries(const std::string& folder);

// For outputs a user names on a command line: the name of one of this process's open
// descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one) is
// written into that descriptor as "-" is written to standard output, whatever it leads to, so
// that "-o /dev/stdout >> log" appends; a character device or a FIFO (a terminal, /dev/null, a
// named pipe) is written straight into; anything else is replaced by WriteFileAtomically.
// Links are followed by the same rule as there.
bool WriteOutputFile(const std::string& path, std::string_view data);
// Writes all of bytes to standard output and flushes it: what "-" stands for wherever an output
// is named. False when any of it could not be written.
bool WriteToStandardOutput(std::string_view bytes);
// Writes all of bytes to the open descriptor fd, in as many writes as it takes, or fails.
bool WriteToDescriptor(int fd, std::string_view bytes);
// The open descriptor of this process that WriteOutputFile would write into for path
// (/dev/stdout gives 1), or nothing when path names no descriptor. Nothing on Windows.
std::optional<int> OutputDescriptor(const std::string& path);

// An advisory lock for a read-modify-write of a file that another copy of the program may
// change at the same time, held on the file lockPath (made when missing, never removed):
// flock on Linux, LockFileEx on Windows. The constructor waits up to wait for it. A lock that
// cannot be had in that time, or at all (a folder that takes no new file), is not held; the
// caller then goes on without it rather than stall. Released when the object goes.
class FileLock {
public:
    FileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return held_; }
    // Not held because another holder kept it for the whole wait (not because it could not be
    // made).
    bool Busy() const { return busy_; }

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
    bool busy_ = false;
};

// How long a read-modify-write of the program's data files waits for another copy's.
inline constexpr std::chrono::milliseconds kUpdateLockWait{2000};

// True only for an existing regular file (or a link to one); a folder or "" gives false.
bool FileExists(const std::string& path);

// True for an existing folder.
bool DirectoryExists(const std::string& path);

// The folder part of a path, up to and including its last separator ("" when there is none).
std::string FolderOf(const std::string& path);

// The path made absolute against the working folder and lexically normal: "." parts and
// doubled separators dropped, ".." taking back the part before it (never above the top), no
// separator at the end but a root's. Links are not resolved, and nothing needs to exist. On
// Windows the system's own rules apply (a drive's working folder, "\\server\share", either
// separator), and a bare drive "D:" means its top. A path that cannot be made absolute (the
// working folder is gone) is given back as it is.
std::string MakeAbsolute(std::string_view path);

// Makes chosen steps fail in tests where permissions cannot make them fail (root ignores
// them). Each function gets the path (or the folder) and returns the errno value to fail with,
// or 0 to go on. An empty function changes nothing.
struct FileFaults {
    std::function<int(const std::string& path)> OpenForReading;
    std::function<int(const std::string& folder)> CreateInFolder;
};
void SetFileFaultsForTesting(FileFaults faults);

// The system's folder separator.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether the character parts a path's folders: "/", and on Windows "\" as well, for both
// are separators there, whichever a user types or a list file holds.
constexpr bool IsPathSeparator(char c) {
    return c == '/' || c == kPathSeparator;
}

// The path with each of its separators as the system writes them (on Windows "C:/Music/a.mp3"
// becomes "C:\Music\a.mp3", the spelling of a folder walk); elsewhere the path itself.
inline std::string WithSystemSeparators(std::string path) {
    for (char& c : path)
        if (IsPathSeparator(c))
            c = kPathSeparator;
    return path;
}
