#include "cli/CliOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CliReport.h"
#include "files/FileError.h"
#include "files/FileIo.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::string_view LineEndFor(LineEnds ends) {
    switch (ends) {
        case LineEnds::CrLf:
            return "\r\n";
        case LineEnds::Nul:
            return std::string_view("\0", 1);
        case LineEnds::System:
            break;
    }
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

std::string ForStream(std::string_view fileBytes, LineEnds ends) {
    if (ends == LineEnds::CrLf)
        return std::string(fileBytes);
    const std::string_view end = LineEndFor(ends);
    std::string out;
    out.reserve(fileBytes.size());
    for (size_t i = 0; i < fileBytes.size(); ++i) {
        if (fileBytes[i] == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') {
            out += end;
            ++i;
        } else if (fileBytes[i] == '\n') {
            out += end;
        } else {
            out += fileBytes[i];
        }
    }
    return out;
}

bool IsStream(const std::string& output) {
    return output == "-" || OutputDescriptor(output).has_value();
}

bool GoesToTerminal(const std::string& output) {
#ifdef _WIN32
    return output == "-" && _isatty(1);
#else
    const std::optional<int> fd = output == "-" ? std::optional(1) : OutputDescriptor(output);
    return fd && isatty(*fd);
#endif
}

bool WriteToStdout(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

int WriteOutput(const std::string& output, std::string_view fileBytes, LineEnds ends) {
    if (output == "-") {
        if (WriteToStdout(ForStream(fileBytes, ends)))
            return kExitOk;
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    const bool written = IsStream(output) ? WriteOutputFile(output, ForStream(fileBytes, ends))
                                          : WriteOutputFile(output, fileBytes);
    if (written)
        return kExitOk;
    Error(FormatFileMessage("Cannot create file %s", output));
    return kExitCannotWrite;
}
