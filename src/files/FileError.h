#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The messages the core's operations can fail with: those of files, of the track index and of
// a query. Each has its English text, which what() gives and korvalen-cli prints as it
// stands, and a key under which the windows find the same message in the user's language
// (section Errors of the language files).
enum class FileMessageId : uint8_t {
    Text,                 // a text of its own, in the first argument; not translated
    CannotOpenFile,       // path
    CannotCreateFile,     // path
    CannotCreateFolder,   // path
    UnableToWrite,        // path
    CannotReadFreeSpace,  // path
    NotEnoughSpace,       // folder
    NotEnoughSpaceFor,    // folder, size needed, size free
    CannotReadFile,       // path
    CopyUnderWay,         // folder
    IndexCannotOpen,      // path of the index
    IndexCannotRead,      // path of the index
    IndexCannotWrite,     // path of the index
    IndexDamaged,         // path of the index
    IndexNewer,           // path of the index
    QueryNumber,          // field, value
    QueryLength,          // field, value
    QueryKind,            // value
    QueryOpenQuote,       // -
    QueryUnknownField,    // field, the names of the fields
    QueryNoValue,         // term
    QueryTooManyValues,   // the most a query holds
    UnknownError,         // -
};

struct FileMessageInfo {
    FileMessageId Id;
    const char* Key;      // the language key
    const char* English;  // each %s takes the next argument
};

// Every message but Text, in the order of FileMessageId.
std::span<const FileMessageInfo> FileMessages();
const FileMessageInfo& MessageInfo(FileMessageId id);

// A message with what it names: paths as bytes, sizes as FormatSize writes them. A message
// that comes from the system's error number carries it too; its text follows the message
// after ": ".
struct FileMessage {
    FileMessageId Id = FileMessageId::Text;
    std::vector<std::string> Arguments;
    int SystemError = 0;

    // The English text: "Cannot create file /media/stick/a.mp3: No such file or directory".
    std::string English() const;
};

// A file operation that failed. what() is the English message, for example
// "Cannot create file /home/me/Korvalen/FileList.dat"; Message() is what the windows say it by.
class FileError : public std::runtime_error {
public:
    // A text of its own (not translated).
    explicit FileError(const std::string& text);
    explicit FileError(FileMessage message);
    FileError(FileMessageId id, std::string path, int systemError = 0);

    const FileMessage& Message() const { return message_; }

private:
    FileMessage message_;
};

// "Cannot open file %s" with the path put in place of %s.
std::string FormatFileMessage(const char* format, const std::string& path);
