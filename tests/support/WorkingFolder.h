#pragma once

#include <unistd.h>

#include <string>

// While it lives, the process works in folder, as a user who typed a relative path does; the
// working folder before it comes back at the end.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        if (char* current = getcwd(nullptr, 0)) {
            previous_ = current;
            free(current);
        }
        ok_ = !previous_.empty() && chdir(folder.c_str()) == 0;
    }
    ~WorkingFolder() {
        if (ok_ && chdir(previous_.c_str()) != 0)
            std::abort();
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};
