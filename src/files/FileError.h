#pragma once

#include <stdexcept>
#include <string>

// A file operation that failed. what() is the message shown to the user as it stands,
// for example "Cannot create file /home/me/Korvalen/FileList.dat".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file %s" with the path put in place of %s.
std::string FormatFileMessage(const char* format, const std::string& path);
