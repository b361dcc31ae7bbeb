#pragma once

#include <QString>
#include <exception>
#include <span>

struct FileMessage;

// File errors as the windows say them: each message of the core (FileError.h) and each system
// error it may carry, in the user's language (section Errors of the language file), with the
// built-in Czech text as its default. korvalen-cli keeps the English of the core.
struct ErrorTextInfo {
    const char* Key;
    const char* Czech;  // UTF-8; each %s takes the next argument of the message
};
inline constexpr const char* kErrorSection = "Errors";

// Every key the windows may read for an error: the messages, then the system errors.
std::span<const ErrorTextInfo> ErrorTexts();

// The message in the user's language; a system error the language file does not know is
// said as the system says it.
QString ErrorMessageText(const FileMessage& message);
// A FileError by its message; any other error by its text.
QString ErrorMessageText(const std::exception& error);
