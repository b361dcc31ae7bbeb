#pragma once

#include <QString>
#include <exception>
#include <span>

#include "files/FileError.h"

// Errors as the windows say them: each message of the core (FileError.h: those of files, of
// the track index and of queries) and each system error it may carry, in the user's language
// (section Errors of the language file), with the built-in Czech text as its default.
// korvalen-cli keeps the English of the core.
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

// The message of what a work or a handler threw: that of a FileError, an IndexError or a
// QueryError; any other error by its text (not translated); anything else an unknown error.
FileMessage ErrorMessageOf(std::exception_ptr error);
