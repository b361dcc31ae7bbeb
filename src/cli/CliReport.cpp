/*
 * Writes messages and a single redrawn progress line to standard error. Errors, summaries and
 * passed-over lines all go through Print, which holds the reporter's mutex while it wipes the
 * progress line, writes the message and draws the line again, so the progress thread cannot write
 * in between. ProgressLine runs that thread, which asks for the text and hands changes to the
 * shared Reporter.
 */
#include "cli/CliReport.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "draw/PlayingTime.h"

namespace {

bool IsTerminal(int fd) {
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

// The columns of the terminal on standard error; a line of progress stays below them, so that
// it never wraps and its carriage return goes back to its own start.
size_t TerminalWidth() {
#ifndef _WIN32
    winsize size{};
    if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
#endif
    return 80;
}

void WriteError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

Reporter& Report() {
    static Reporter reporter;
    return reporter;
}

void Error(const std::string& message) {
    Report().Error(message);
}

void Reporter::Error(const std::string& message) {
    Print("korvalen-cli: " + message);
}

void Reporter::Summary(const std::string& line) {
    if (!options_.Quiet)
        Print(line);
}

void Reporter::PassedOver(const std::string& line) {
    if (options_.Verbose)
        Print(line);
}

bool Reporter::ShowsProgress(bool outputToTerminal) const {
    return !options_.Quiet && IsTerminal(2) && !outputToTerminal;
}

void Reporter::DrawProgress(const std::string& text) {
    std::lock_guard lock(mutex_);
    progress_ = text;
    Draw(text);
}

void Reporter::EraseProgress() {
    std::lock_guard lock(mutex_);
    Erase();
    progress_.clear();
}

void Reporter::Print(const std::string& line) {
    std::lock_guard lock(mutex_);
    Erase();
    WriteError(line + "\n");
    if (!progress_.empty())
        Draw(progress_);
}

// Called with mutex_ already held, as Erase is; locking here again would deadlock.
void Reporter::Draw(const std::string& text) {
    // The last column stays free: of 80 columns at most 79 are filled.
    std::string shown = text.substr(0, TerminalWidth() - 1);
    const size_t width = shown.size();
    // A shorter text must cover the longer one before it: 25 characters after 30 get 5 blanks, and
    // 25 is then the width kept.
    if (width < drawnWidth_)
        shown.append(drawnWidth_ - width, ' ');
    WriteError("\r" + shown + "\r");
    drawnWidth_ = width;
}

void Reporter::Erase() {
    if (drawnWidth_ == 0)
        return;
    WriteError(std::string("\r").append(drawnWidth_, ' ') + "\r");
    drawnWidth_ = 0;
}

ProgressLine::ProgressLine(bool shown, std::function<std::string()> text) : text_(std::move(text)) {
    if (shown)
        thread_ = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or Run could test done_, miss the wake and sleep out its whole wait
        // before the join returns.
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
        Report().EraseProgress();
    }
}

void ProgressLine::Run() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, 500ms, [this] { return done_; }))
        return;
    std::string drawn;
    do {
        // Runs with mutex_ held, so the destructor waits until a call in progress has returned.
        std::string text = text_();
        if (text != drawn) {
            Report().DrawProgress(text);
            drawn = std::move(text);
        }
    } while (!wake_.wait_for(lock, 200ms, [this] { return done_; }));
}

std::string Counted(int64_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string TimeLeft(double fraction, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (fraction < 0.01 || fraction > 1 || seconds < 1)
        return "";
    // A quarter done after 60 s leaves 60 * 0.75 / 0.25 = 180 s, passed on as 180000 ms. The
    // fraction is tested above, so the division never meets 0.
    return FormatTrackTime(int64_t(seconds * (1 - fraction) / fraction + 0.5) * 1000) + " left";
}
