#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Worker.h"

// The number of paths in the track list file (each path once), or -1 when it cannot be read.
int64_t CountTrackList(const std::string& file);

// Counts the paths of the track list file away from the window's thread.
class TrackListCounter : public Worker {
    Q_OBJECT
public:
    explicit TrackListCounter(std::string file) : file_(std::move(file)) {}

    // Starts the count; finished runs on context's thread once it is known.
    void Start(QObject* context, std::function<void()> finished);

    // The number of paths once finished has come, or -1 when the file could not be read.
    int64_t Count() const { return count_; }

private:
    std::string file_;
    int64_t count_ = -1;
};
