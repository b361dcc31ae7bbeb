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
