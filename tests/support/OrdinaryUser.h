#pragma once

// Runs a piece of a test as an ordinary user, for whom file permissions hold (root passes
// every one of them): in this process when it is not root's, otherwise in a child process
// that has become the user "nobody".

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

// What work returned, or nothing when no ordinary user could be had. folder (a test's
// temporary folder) is opened to every user first, so that "nobody" can reach what is in it.
inline std::optional<std::string> AsOrdinaryUser(const std::string& folder,
                                                 const std::function<std::string()>& work) {
    if (geteuid() != 0)
        return work();
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chmod(folder.c_str(), 0755) != 0)
        return std::nullopt;
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
            setuid(nobody->pw_uid) != 0)
            _exit(2);
        const std::string result = work();
        for (size_t written = 0; written < result.size();) {
            const ssize_t count =
                write(channel[1], result.data() + written, result.size() - written);
            if (count <= 0)
                _exit(2);
            written += size_t(count);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t count;
    while ((count = read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, size_t(count));
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}
