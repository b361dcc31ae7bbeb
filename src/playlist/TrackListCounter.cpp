#include "playlist/TrackListCounter.h"

#include "tracklist/TrackListFile.h"

int64_t CountTrackList(const std::string& file) {
    try {
        TrackListFile list;
        list.Load(file);
        return int64_t(list.Count());
    } catch (...) {
        return -1;
    }
}

void TrackListCounter::Start(QObject* context, std::function<void()> finished) {
    Worker::Start(
        context, [file = file_](Worker&) { return CountTrackList(file); },
        [this, finished = std::move(finished)](WorkResult<int64_t> result) {
            count_ = result.Value.value_or(-1);
            finished();
        });
}
