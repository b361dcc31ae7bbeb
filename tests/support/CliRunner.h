#pragma once

// Runs korvalen-cli as a user would: its own process, arguments as given (no shell), standard
// output on a pipe (or on a file such as /dev/full), standard error captured. On Windows the
// program is started with a command line quoted as its C runtime splits it.

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// One argument of a command line as the C runtime splits it again.
inline std::string QuotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

// Standard output on a pipe; a stdoutFile is opened for appending when stdoutFlags holds
// O_APPEND, else replaced.
inline CliRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const char* stdoutFile = nullptr, int stdoutFlags = O_WRONLY) {
    TempDir capture;
    std::string line = QuotedArgument(program);
    for (const std::string& argument : arguments)
        line += " " + QuotedArgument(argument);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (stdoutFile) {
        const bool append = (stdoutFlags & O_APPEND) != 0;
        write = CreateFileA(stdoutFile, append ? FILE_APPEND_DATA : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (CreatePipe(&read, &write, &inherit, 0)) {
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE error = CreateFileA((capture / "err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    CliRun run;
    // Wine now and then refuses to start a program while others start beside it; what did not
    // start is tried again a few times and, if it never starts, says why in err.
    bool started = false;
    DWORD why = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(100);
        started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
        if (!started) {
            why = GetLastError();
            std::fprintf(stderr, "CreateProcess %s failed: error %lu\n", program.c_str(),
                         static_cast<unsigned long>(why));
        }
    }
    CloseHandle(write);
    CloseHandle(error);
    char buffer[4096];
    DWORD count = 0;
    while (read && ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0)
        run.out.append(buffer, count);
    if (read)
        CloseHandle(read);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = int(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    if (!started)
        run.err = "the program did not start: error " + std::to_string(why) + "\n";
    // Messages are text: Windows ends their lines in CR LF.
    const std::string message = ReadBytes(capture / "err");
    for (size_t i = 0; i < message.size(); ++i)
        if (message[i] != '\r' || i + 1 >= message.size() || message[i + 1] != '\n')
            run.err += message[i];
    return run;
}
#else
// Every signal as a shell leaves it for the programs it starts (this process may ignore some,
// and what is ignored stays ignored in a child).
inline void DefaultSignals(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
}

// The words of a command line as posix_spawn takes them, pointing into words.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts program with its standard error going to errorFile (standard output as this
// process has it); the caller waits for it. -1 when it cannot be started.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& errorFile) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    DefaultSignals(attributes);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Standard output goes to stdoutFile when one is given, opened with stdoutFlags (O_APPEND for
// a shell's >>).
inline CliRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const char* stdoutFile = nullptr, int stdoutFlags = O_WRONLY) {
    TempDir capture;
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(all);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFile)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile, stdoutFlags, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (capture / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    CliRun run;
    posix_spawnattr_t attributes;
    DefaultSignals(attributes);
    bool started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    char buffer[4096];
    ssize_t count;
    while ((count = read(out[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, size_t(count));
    close(out[0]);
    if (started) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.err = ReadBytes(capture / "err");
    return run;
}
#endif
