#include "files/FileError.h"

#include <cstring>
#include <utility>

namespace {

constexpr FileMessageInfo kMessages[] = {
    {FileMessageId::CannotOpenFile, "CannotOpenFile", "Cannot open file %s"},
    {FileMessageId::CannotCreateFile, "CannotCreateFile", "Cannot create file %s"},
    {FileMessageId::CannotCreateFolder, "CannotCreateFolder", "Cannot create folder %s"},
    {FileMessageId::UnableToWrite, "UnableToWrite", "Unable to write to %s"},
    {FileMessageId::CannotReadFreeSpace, "CannotReadFreeSpace", "Cannot read the free space of %s"},
    {FileMessageId::NotEnoughSpace, "NotEnoughSpace", "Not enough space in %s"},
    {FileMessageId::NotEnoughSpaceFor, "NotEnoughSpaceFor",
     "Not enough space in %s: %s needed, %s free"},
    {FileMessageId::CannotReadFile, "CannotReadFile", "Cannot read file %s"},
    {FileMessageId::CopyUnderWay, "CopyUnderWay",
     "Cannot copy to %s: another copy into that folder is under way"},
    {FileMessageId::IndexCannotOpen, "IndexCannotOpen", "Cannot open the track index %s"},
    {FileMessageId::IndexCannotRead, "IndexCannotRead", "Cannot read the track index %s"},
    {FileMessageId::IndexCannotWrite, "IndexCannotWrite", "Cannot write the track index %s"},
    {FileMessageId::IndexDamaged, "IndexDamaged", "The track index %s is damaged"},
    {FileMessageId::IndexNewer, "IndexNewer", "The track index %s was made by a newer version"},
    {FileMessageId::QueryNumber, "QueryNumber",
     "%s takes a number or a range A..B, A.. or ..B: %s"},
    {FileMessageId::QueryLength, "QueryLength",
     "%s takes a length (M:SS) or a range A..B, A.. or ..B: %s"},
    {FileMessageId::QueryKind, "QueryKind",
     "kind takes a kind of file (mpeg, flac, ...) or an extension: %s"},
    {FileMessageId::QueryOpenQuote, "QueryOpenQuote", "a quote is not closed"},
    {FileMessageId::QueryUnknownField, "QueryUnknownField", "unknown field %s (fields: %s)"},
    {FileMessageId::QueryNoValue, "QueryNoValue", "a term without a value: %s"},
    {FileMessageId::QueryTooManyValues, "QueryTooManyValues", "a query holds at most %s values"},
    {FileMessageId::UnknownError, "UnknownError", "Unknown error"},
};

}  // namespace

std::span<const FileMessageInfo> FileMessages() {
    return kMessages;
}

const FileMessageInfo& MessageInfo(FileMessageId id) {
    for (const FileMessageInfo& info : kMessages)
        if (info.Id == id)
            return info;
    return kMessages[0];
}

std::string FileMessage::English() const {
    std::string text;
    if (Id == FileMessageId::Text) {
        text = Arguments.empty() ? std::string() : Arguments.front();
    } else {
        const std::string format = MessageInfo(Id).English;
        size_t next = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format.compare(i, 2, "%s") == 0 && next < Arguments.size()) {
                text += Arguments[next++];
                ++i;
                continue;
            }
            text += format[i];
        }
    }
    if (SystemError != 0)
        text += std::string(": ") + std::strerror(SystemError);
    return text;
}

FileError::FileError(const std::string& text)
    : FileError(FileMessage{FileMessageId::Text, {text}, 0}) {}

FileError::FileError(FileMessage message)
    : std::runtime_error(message.English()), message_(std::move(message)) {}

FileError::FileError(FileMessageId id, std::string path, int systemError)
    : FileError(FileMessage{id, {std::move(path)}, systemError}) {}

std::string FormatFileMessage(const char* format, const std::string& path) {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}
