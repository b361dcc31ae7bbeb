/*
 * Delivers finished output, passed in as the bytes a file would hold, to standard output, an open
 * descriptor or a file. WriteOutput picks the way and turns the result into an exit code;
 * WriteStream handles the first two and rewrites line ends as LineEndFor says. Files get the bytes
 * unchanged, whatever line end was asked for.
 */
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
            // The length is given because a view made from the bare literal would end at the NUL
            // and be empty.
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

bool WriteStream(const std::string& output, std::string_view fileBytes, LineEnds ends) {
    // -1 stands for standard output and -2 for a name that is no stream, which fails without
    // writing.
    const int fd = output == "-" ? -1 : OutputDescriptor(output).value_or(-2);
    if (fd == -2)
        return false;
    auto write = [fd](std::string_view bytes) {
        return fd >= 0 ? WriteToDescriptor(fd, bytes) : WriteToStandardOutput(bytes);
    };
    bool written = true;
    // The bytes are expected to have CR LF already, so they go out in one piece.
    if (ends == LineEnds::CrLf) {
        written = write(fileBytes);
    } else {
        constexpr size_t kBlock = 64 * 1024;
        const std::string_view end = LineEndFor(ends);
        std::string block;
        // Room for the fullest case: under kBlock left over, a line under kBlock, and one line
        // end.
        block.reserve(2 * kBlock + end.size());
        // Line by line: the CR of a CR LF goes, and the LF becomes the end asked for.
        for (std::string_view rest = fileBytes; !rest.empty() && written;) {
            const size_t lf = rest.find('\n');
            std::string_view line = rest.substr(0, lf);
            if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.size() >= kBlock) {  // a long line goes as it is, not through the block
                // The waiting block goes first to keep the order; the line's end then starts the
                // new block.
                written = write(block) && write(line);
                block.clear();
            } else {
                block += line;
            }
            // A last line without LF gets no end added: "a\r\nb" with Nul becomes a, NUL, b.
            if (lf == std::string_view::npos)
                break;
            block += end;
            rest.remove_prefix(lf + 1);
            if (block.size() >= kBlock) {
                written = write(block);
                block.clear();
            }
        }
        // Sends what is left below kBlock, unless an earlier write failed.
        written = written && write(block);
    }
    return written;
}

bool IsStream(const std::string& output) {
    return output == "-" || OutputDescriptor(output).has_value();
}

bool GoesToTerminal(const std::string& output) {
#ifdef _WIN32
    return output == "-" && _isatty(1);
#else
    // An empty fd means a plain file name, which is not a terminal.
    const std::optional<int> fd = output == "-" ? std::optional(1) : OutputDescriptor(output);
    return fd && isatty(*fd);
#endif
}

int WriteOutput(const std::string& output, std::string_view fileBytes, LineEnds ends) {
    if (output == "-") {
        if (WriteStream(output, fileBytes, ends))
            return kExitOk;
        // errno still has to be that of the failed write, so nothing should come between.
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    const bool written = IsStream(output) ? WriteStream(output, fileBytes, ends)
                                          : WriteOutputFile(output, fileBytes);
    if (written)
        return kExitOk;
    Error(FormatFileMessage("Cannot create file %s", output));
    return kExitCannotWrite;
}
