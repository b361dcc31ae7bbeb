#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "cli/CliOptions.h"

// What korvalen-cli tells on standard error: errors and warnings ("korvalen-cli: ..."), the
// summary of what was done (left out with -q), what was passed over (with -v only), and,
// while a command works and standard error is a terminal, one line of progress, redrawn in
// place (no colour, no escape sequence: a carriage return and blanks). A message printed
// meanwhile goes above the progress line, which is drawn again below it.
class Reporter {
public:
    void Configure(const CommonOptions& options) { options_ = options; }
    const CommonOptions& Options() const { return options_; }

    void Error(const std::string& message);    // "korvalen-cli: message"
    void Summary(const std::string& line);     // unless -q
    void PassedOver(const std::string& line);  // with -v only
    // Whether a progress line is drawn: standard error is a terminal, -q was not given, and
    // the command's output does not go to that terminal as well.
    bool ShowsProgress(bool outputToTerminal) const;

    void DrawProgress(const std::string& text);
    void EraseProgress();

private:
    void Print(const std::string& line);
    void Draw(const std::string& text);
    void Erase();

    CommonOptions options_;
    std::mutex mutex_;
    std::string progress_;  // the line drawn now, "" when none
    size_t drawnWidth_ = 0;
};

// The one reporter of the program.
Reporter& Report();
// Report().Error(message), as every part of the program says it.
void Error(const std::string& message);

// A progress line for the length of a piece of work: text is asked a few times a second on a
// thread of its own (it must read only what may be read from there, such as atomics) and
// drawn when it changed. Nothing is drawn in the first half second, so that quick work shows
// none. The line is erased when the object goes.
class ProgressLine {
public:
    ProgressLine(bool shown, std::function<std::string()> text);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void Run();

    std::function<std::string()> text_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// "1 track", "2 tracks": English texts count with the word's singular or plural.
std::string Counted(int64_t count, const char* singular, const char* plural);

// Time left of work of which fraction is done after elapsed: "1:05 left", "1:02:03 left", or
// "" while too little is done to tell.
std::string TimeLeft(double fraction, std::chrono::steady_clock::duration elapsed);
