// What a play list with track information costs per track against plain M3U. The tracks are
// real MP3 files with ID3v2 tags (made once under the temporary folder, read from a warm
// cache); every play list is written to disk through the atomic replacement.
//
//   plain        M3U, paths only
//   known        a format with titles from the tags and lengths the build already knows
//                (time mode)
//   measured     the same, each length measured for the play list (count mode)
//   memory       titles and lengths answered from memory: the formatting alone
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/FileIo.h"
#include "formats/PlayListFormats.h"
#include "support/TaggedMp3.h"
#include "tracks/TrackLength.h"

namespace {

constexpr int kTracks = 500;

std::string BenchFolder() {
    return (std::filesystem::temp_directory_path() / "korvalen-bench-formats").string() + "/";
}

// kTracks tagged MP3s of about 1 s (17 KB) with names like real ones.
const std::vector<PlayListTrack>& Tracks() {
    static const std::vector<PlayListTrack> tracks = [] {
        std::string folder = BenchFolder() + "Artist & Band/Album (2001)/";
        std::filesystem::create_directories(folder);
        std::vector<PlayListTrack> made;
        for (int i = 0; i < kTracks; ++i) {
            std::string title = "Píseň číslo " + std::to_string(i) + " <live>";
            std::string path = folder + std::to_string(i) + " - " + title + ".mp3";
            if (!FileExists(path))
                WriteFileAtomically(path, TaggedMp3("Artist & Band", title));
            made.push_back({path, std::nullopt});
        }
        return made;
    }();
    return tracks;
}

std::vector<PlayListTrack> WithKnownLengths() {
    std::vector<PlayListTrack> tracks = Tracks();
    for (PlayListTrack& track : tracks)
        track.LengthMs = 1045;
    return tracks;
}

void Write(benchmark::State& state, const std::vector<PlayListTrack>& tracks, PlayListFormat format,
           const TrackInfoReaders& readers = TrackInfoReaders()) {
    const std::string list = BenchFolder() + "list." + FormatInfo(format).Extension;
    for (auto _ : state)
        WritePlayList(list, tracks, {format, false}, readers);
    state.SetItemsProcessed(state.iterations() * int64_t(tracks.size()));
}

void Plain(benchmark::State& state) {
    Write(state, Tracks(), PlayListFormat::M3u);
}

void Known(benchmark::State& state, PlayListFormat format) {
    Write(state, WithKnownLengths(), format);
}

void Measured(benchmark::State& state, PlayListFormat format) {
    Write(state, Tracks(), format);
}

void Memory(benchmark::State& state, PlayListFormat format) {
    TrackInfoReaders memory;
    memory.Tags = [](const std::string&) { return TrackTags{"Artist & Band", "Píseň <live>"}; };
    memory.Length = [](const std::string&) { return int64_t(1045); };
    Write(state, Tracks(), format, memory);
}

// The parts alone: reading the tags and measuring one track.
void ReadTags(benchmark::State& state) {
    const std::vector<PlayListTrack>& tracks = Tracks();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTrackTags(tracks[i++ % tracks.size()].Path));
    state.SetItemsProcessed(state.iterations());
}

void MeasureLength(benchmark::State& state) {
    const std::vector<PlayListTrack>& tracks = Tracks();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTrackLength(tracks[i++ % tracks.size()].Path));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Plain/m3u", Plain)->Unit(benchmark::kMillisecond);
    using Body = void (*)(benchmark::State&, PlayListFormat);
    const std::pair<const char*, Body> kinds[] = {
        {"Known", Known}, {"Measured", Measured}, {"Memory", Memory}};
    for (const auto& [kind, body] : kinds) {
        for (PlayListFormat format : {PlayListFormat::ExtendedM3u, PlayListFormat::M3u8,
                                      PlayListFormat::Pls, PlayListFormat::Xspf}) {
            std::string name = std::string(kind) + "/" + FormatInfo(format).Name;
            benchmark::RegisterBenchmark(name.c_str(), body, format)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("ReadTags", ReadTags)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MeasureLength", MeasureLength)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
