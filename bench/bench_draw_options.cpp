// The fits of a time build side by side: 1,000 seeded builds of 80:00 from a track list of
// 2,000 tracks with lengths as real collections have them (log-normal around 4 minutes, one
// track in 40 of 10 to 20 minutes), lengths answered from memory so that the times are the
// build's own. Prints how far each build's total lands from the target, the build time and
// the mean length of the chosen tracks against the list's mean, and how many pairs of tracks
// of one album, and of one artist, come within the distance of each other (the list's tracks
// lie in 40 albums of 50 tracks by 12 artists, so that a draw without a spread puts tracks of
// one album or artist side by side now and then).
//
// Then a time build that takes all of 10,000 real files (hard links to the MPEG test files
// under $TMPDIR/korvalen-bench-lengths) twice through the length cache: first with no cache
// file (every track measured, the cache written), then again (the cache read, each file only
// looked at).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <filesystem>

#include "TrackListMaker.h"
#include "draw/DrawSettings.h"
#include "draw/PlayListBuilder.h"
#include "draw/SpreadOrder.h"
#include "files/FileIo.h"

namespace {

constexpr int kBuilds = 1000;
constexpr int64_t kTargetMs = 80 * 60 * 1000;

std::unordered_map<std::string, int64_t> RealWorldLengths(const std::vector<std::string>& list) {
    std::mt19937_64 engine(2024);
    std::lognormal_distribution<double> usual(std::log(240'000.0), 0.35);
    std::uniform_real_distribution<double> longOne(600'000.0, 1'200'000.0);
    std::unordered_map<std::string, int64_t> lengths;
    for (size_t i = 0; i < list.size(); ++i)
        lengths[list[i]] = int64_t(i % 40 == 7 ? longOne(engine) : usual(engine));
    return lengths;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

constexpr size_t kAlbums = 40;
constexpr size_t kArtists = 12;

// The same tracks in 40 albums (the folders of a spread); album a is by artist a % 12.
std::vector<std::string> InAlbums(const std::vector<std::string>& list) {
    std::vector<std::string> albums;
    for (size_t i = 0; i < list.size(); ++i)
        albums.push_back("/home/listener/Music/Album " + std::to_string(i % kAlbums) + "/" +
                         std::to_string(i) + ".mp3");
    return albums;
}

std::string ArtistOf(const std::string& path) {
    const size_t album = path.find("Album ") + 6;
    return "Artist " + std::to_string(std::stoul(path.substr(album)) % kArtists);
}

void Measure(const char* name, TimeFit fit, Spread spread, int distance,
             const std::vector<std::string>& list,
             const std::unordered_map<std::string, int64_t>& lengths, double listMean) {
    std::vector<double> offSeconds, buildMs;
    double chosenSum = 0, chosenCount = 0;
    int within1s = 0, over = 0;
    double reads = 0, clashes = 0, artistClashes = 0;
    for (int seed = 0; seed < kBuilds; ++seed) {
        PlayListBuilder builder{uint64_t(seed)};
        builder.FileExists = [](const std::string&) { return true; };
        builder.TrackLength = [&lengths, &reads](const std::string& path) {
            ++reads;
            return lengths.at(path);
        };
        builder.Artist = [](const std::string& path) { return ArtistOf(path); };
        builder.Options.Fit = fit;
        builder.Options.SpreadBy = spread;
        builder.Options.SpreadDistance = distance;
        auto start = std::chrono::steady_clock::now();
        BuildResult result = builder.BuildByTime(list, kTargetMs);
        buildMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        int64_t off = result.TotalMs - kTargetMs;
        offSeconds.push_back(std::abs(double(off)) / 1000);
        within1s += std::abs(off) <= 1000;
        over += off > 0;
        std::vector<std::string> folders, artists;
        for (const std::string& track : result.Tracks) {
            chosenSum += double(lengths.at(track));
            folders.push_back(FolderOf(track));
            artists.push_back(ArtistOf(track));
        }
        chosenCount += double(result.Tracks.size());
        clashes += double(SpreadClashes(folders, std::max(1, distance)));
        artistClashes += double(SpreadClashes(artists, std::max(1, distance)));
    }
    std::printf(
        "| %-31s | %6.2f %% | %7.2f | %7.2f | %7.2f | %7.2f | %5.1f %% | %6.2f | %6.2f | %6.2f | "
        "%5.1f | %+5.1f %% | %5.2f | %5.2f |\n",
        name, 100.0 * within1s / kBuilds, Percentile(offSeconds, 0.5), Percentile(offSeconds, 0.9),
        Percentile(offSeconds, 0.99), *std::max_element(offSeconds.begin(), offSeconds.end()),
        100.0 * over / kBuilds, Percentile(buildMs, 0.5), Percentile(buildMs, 0.99),
        *std::max_element(buildMs.begin(), buildMs.end()), reads / kBuilds,
        100.0 * (chosenSum / chosenCount / listMean - 1), clashes / kBuilds,
        artistClashes / kBuilds);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> LinkedTracks(size_t count) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "korvalen-bench-lengths";
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(KORVALEN_TRACK_FIXTURES)) {
        std::string extension = entry.path().extension().string();
        if (extension == ".mp3" || extension == ".mp2" || extension == ".mp1")
            sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) {
        fs::path album = folder / ("album " + std::to_string(i / 12));
        fs::path track =
            album / (std::to_string(i) + sources[i % sources.size()].extension().string());
        if (!fs::exists(track)) {
            fs::create_directories(album);
            fs::create_hard_link(sources[i % sources.size()], track);
        }
        list.push_back(track.string());
    }
    return list;
}

void MeasureLengthCache() {
    const std::vector<std::string> list = LinkedTracks(10'000);
    const std::string listPath =
        (std::filesystem::temp_directory_path() / "korvalen-bench-lengths" / "FileList.dat")
            .string();
    std::filesystem::remove(std::filesystem::path(listPath).parent_path() / kLengthCacheFileName);
    DrawSettings settings;
    settings.RememberLengths = true;
    std::printf("\n| time build of all 10,000 files | seconds | tracks |\n|---|---|---|\n");
    for (const char* name : {"first (no cache file)", "second (cache file read)"}) {
        auto start = std::chrono::steady_clock::now();
        PlayListBuilder builder{1};
        DrawFiles files(listPath, settings);
        files.Prepare(builder);
        BuildResult result = builder.BuildByTime(list, INT64_MAX / 2);
        files.Finish(result);
        std::printf("| %s | %.3f | %zu |\n", name, Seconds(start), result.Tracks.size());
    }
    auto start = std::chrono::steady_clock::now();
    PlayListBuilder plain{1};
    BuildResult result = plain.BuildByTime(list, INT64_MAX / 2);
    std::printf("| without the cache | %.3f | %zu |\n", Seconds(start), result.Tracks.size());
}

}  // namespace

int main() {
    // The tracks of an ordinary list, in 40 albums (the same lengths either way).
    const std::vector<std::string> albums = InAlbums(MakeTrackList(2000));
    const auto albumLengths = RealWorldLengths(albums);
    double listMean = 0;
    for (const auto& [path, length] : albumLengths)
        listMean += double(length);
    listMean /= double(albumLengths.size());
    std::printf("2,000 tracks, mean %.1f s; %d builds of 80:00 each\n\n", listMean / 1000, kBuilds);
    std::printf(
        "| rule | within 1 s | median |off| s | 90 %% | 99 %% | max | over target | build ms "
        "median | 99 %% | max | lengths read | chosen mean vs list | album pairs within the "
        "distance | artist pairs within it |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|"
        "---|\n");
    Measure("reach (the plain rule)", TimeFit::Reach, Spread::None, 1, albums, albumLengths,
            listMean);
    Measure("exact fit", TimeFit::Exact, Spread::None, 1, albums, albumLengths, listMean);
    Measure("never over", TimeFit::Under, Spread::None, 1, albums, albumLengths, listMean);
    Measure("exact fit, spread by folder", TimeFit::Exact, Spread::Folder, 1, albums, albumLengths,
            listMean);
    Measure("never over, spread by folder", TimeFit::Under, Spread::Folder, 1, albums, albumLengths,
            listMean);
    Measure("exact fit, spread by folder:10", TimeFit::Exact, Spread::Folder, 10, albums,
            albumLengths, listMean);
    Measure("reach, no spread, pairs within 3", TimeFit::Reach, Spread::None, 3, albums,
            albumLengths, listMean);
    Measure("exact fit, spread by artist:3", TimeFit::Exact, Spread::Artist, 3, albums,
            albumLengths, listMean);
    MeasureLengthCache();
}
