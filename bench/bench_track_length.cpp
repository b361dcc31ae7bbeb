// Track lengths read per second, by kind of file, warm cache. The inputs are made at start in
// a temporary folder from the test fixtures (tests/data/tracks): MPEG streams are repeated
// frame by frame to four minutes, the size of an ordinary song, so that the probing and the
// scan of a header-less VBR stream cost what they cost on real files. FLAC, Ogg Vorbis, Opus
// and MP4 songs of four minutes with cover pictures are made by Debian's encoders
// (bench/make_encoded.sh). Each kind has 50 files, read in turn (the encoded songs as 50 hard
// links each, so that 50 songs of 30 MB are not written out).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "tracks/TrackLength.h"
#include "support/AudioBytes.h"

namespace {

constexpr int kCopies = 50;

std::string Fixture(const char* name) {
    std::optional<std::string> bytes =
        ReadWholeFile(std::string(KORVALEN_TRACK_FIXTURES "/") + name);
    if (!bytes) {
        std::cerr << "missing fixture " << name << "\n";
        std::exit(1);
    }
    return *bytes;
}

// The frames after the first kept frames, repeated until the stream is four minutes long.
std::string FourMinutes(const char* name, double seconds, size_t keptHead = 0) {
    std::string bytes = Fixture(name);
    std::string head = bytes.substr(0, keptHead);
    std::string body = bytes.substr(keptHead);
    std::string stream = head;
    for (int i = 0; i < int(240 / seconds); ++i)
        stream += body;
    return stream;
}

size_t FirstFrameSize(const std::string& bytes) {
    // The next sync after the first frame's header.
    for (size_t at = 4; at + 1 < bytes.size(); ++at)
        if (uint8_t(bytes[at]) == 0xFF && (uint8_t(bytes[at + 1]) & 0xE0) == 0xE0)
            return at;
    return 0;
}

std::string Wave() {  // 4 s of 44.1 kHz 16-bit stereo
    return PcmWave(44100, 2, 16, 44100 * 4 * 4);
}

std::string Midi() {  // format 1, a tempo track and 8 tracks of 500 notes each
    std::string file = "MThd" + Be32(6) + Be16(1) + Be16(9) + Be16(480);
    std::string tempo =
        std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x00\xFF\x2F\x00", 4);
    file += "MTrk" + Be32(tempo.size()) + tempo;
    for (int track = 0; track < 8; ++track) {
        std::string events;
        for (int note = 0; note < 500; ++note) {
            events += std::string("\x83\x60\x90\x3C\x64", 5);  // 480 ticks, note on
            events += std::string("\x60\x3C\x00", 3);          // running status, note off
        }
        events += std::string("\x00\xFF\x2F\x00", 4);
        file += "MTrk" + Be32(events.size()) + events;
    }
    return file;
}

std::string CdTrack() {
    std::string format = Le16(1) + Le16(3) + Le32(0x1234ABCD) + Le32(33950) + Le32(18000) +
                         std::string("\x00\x10\x13\x00\x00\x00\x04\x00", 8);
    return "RIFF" + Le32(36) + "CDDA" + "fmt " + Le32(24) + format;
}

struct Kind {
    std::string name;
    std::string extension;
    std::string bytes;
    int copies = kCopies;
    bool inMixed = true;
    std::string encoded = {};  // a file made by make_encoded.sh, linked to instead of bytes
};

// A file that holds no audio at all: random bytes.
std::string Noise(size_t bytes) {
    std::string noise(bytes, '\0');
    uint32_t random = 1;
    for (char& c : noise) {
        random = random * 1103515245u + 12345u;
        c = char(random >> 16);
    }
    return noise;
}

// The WMA fixture's header announcing 65,535 attributes, cut to 419 bytes.
std::string DamagedWma() {
    std::string wma = Fixture("wmav2.wma");
    wma.replace(180 + 24, 2, "\xFF\xFF");
    return wma.substr(0, 419);
}

std::vector<Kind> MakeKinds() {
    std::string info = Fixture("layer3_cbr_info.mp3");
    std::string xing = Fixture("layer3_vbr_xing.mp3");
    return {
        {"mp1_layer1_cbr", ".mp1", FourMinutes("layer1_cbr.mp1", 3.0)},
        {"mp2_layer2_cbr", ".mp2", FourMinutes("layer2_cbr.mp2", 4.0)},
        {"mp3_cbr_info_header", ".mp3",
         FourMinutes("layer3_cbr_info.mp3", 4.0, FirstFrameSize(info))},
        {"mp3_cbr_no_header", ".mp3", FourMinutes("layer3_cbr_noheader.mp3", 4.0)},
        {"mp3_vbr_xing_header", ".mp3",
         FourMinutes("layer3_vbr_xing.mp3", 4.0, FirstFrameSize(xing))},
        {"mp3_vbr_no_header_scanned", ".mp3", FourMinutes("layer3_vbr_noheader.mp3", 4.0)},
        {"wma", ".wma", Fixture("wmav2.wma")},
        {"wav_pcm", ".wav", Wave()},
        {"mid_format1", ".mid", Midi()},
        {"cda", ".cda", CdTrack()},
        {"mp3_cbr_no_header_300k_cover", ".mp3",
         Id3v2Tag(3, CoverPicture(3, 300000), 0) + FourMinutes("layer3_cbr_noheader.mp3", 4.0),
         kCopies, false},
        {"mp3_no_audio_64MB", ".mp3", Noise(64 << 20), 2, false},
        {"wma_damaged_header_419_bytes", ".wma", DamagedWma(), kCopies, false},
    };
}

std::string g_folder;

// The FLAC, Ogg and MP4 songs, made once in the bench folder.
std::vector<Kind> EncodedKinds() {
    const std::string folder = g_folder + "encoded/";
    std::filesystem::create_directories(folder);
    const std::string command = "'" KORVALEN_BENCH_DIR "/make_encoded.sh' '" + folder + "'";
    if (std::system(command.c_str()) != 0) {
        std::cerr << "could not make the encoded songs: " << command << "\n";
        std::exit(1);
    }
    auto kind = [&](const char* name, const char* extension, const char* file, bool inMixed) {
        return Kind{name, extension, {}, kCopies, inMixed, folder + file};
    };
    return {
        kind("flac_cover", ".flac", "song.flac", true),
        kind("flac_piped_no_sample_count", ".flac", "piped.flac", false),
        kind("ogg_vorbis_cover", ".ogg", "song.ogg", true),
        kind("ogg_vorbis_chained_walked", ".ogg", "chained.ogg", false),
        kind("opus_cover", ".opus", "song.opus", true),
        kind("m4a_aac_cover", ".m4a", "song.m4a", true),
        kind("m4a_alac_cover_index_first", ".m4a", "alac.m4a", false),
    };
}

std::vector<std::string> WriteCopies(const Kind& kind) {
    std::vector<std::string> paths;
    for (int i = 0; i < kind.copies; ++i) {
        std::string path = g_folder + kind.name + "_" + std::to_string(i) + kind.extension;
        std::error_code error;
        if (kind.encoded.empty())
            error.assign(WriteFileAtomically(path, kind.bytes) ? 0 : EIO, std::generic_category());
        else
            std::filesystem::create_hard_link(kind.encoded, path, error);
        if (error)
            std::exit(1);
        paths.push_back(path);
    }
    return paths;
}

uintmax_t SizeOf(const Kind& kind) {
    return kind.encoded.empty() ? kind.bytes.size() : std::filesystem::file_size(kind.encoded);
}

// Lengths of the files in turn: files per second, and the bytes of music they stand for.
void ReadLengths(benchmark::State& state, const std::vector<std::string>& paths,
                 const std::vector<uintmax_t>& sizes) {
    size_t next = 0;
    int64_t total = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        total += GetTrackLength(paths[next]);
        bytes += int64_t(sizes[next]);
        next = (next + 1) % paths.size();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    g_folder = (std::filesystem::temp_directory_path() /
                ("korvalen-bench-lengths-" + std::to_string(getpid())))
                   .string() +
               "/";
    std::filesystem::create_directories(g_folder);

    std::vector<std::string> mixed, mixedEncoded;
    std::vector<uintmax_t> mixedSizes, mixedEncodedSizes;
    std::vector<Kind> kinds = MakeKinds();
    for (Kind& kind : EncodedKinds())
        kinds.push_back(std::move(kind));
    for (const Kind& kind : kinds) {
        std::vector<std::string> paths = WriteCopies(kind);
        std::vector<uintmax_t> sizes(paths.size(), SizeOf(kind));
        std::cerr << kind.name << ": " << GetTrackLength(paths[0]) << " ms, " << sizes[0] / 1024
                  << " KiB\n";
        std::vector<std::string>& inTurn = kind.encoded.empty() ? mixed : mixedEncoded;
        std::vector<uintmax_t>& inTurnSizes = kind.encoded.empty() ? mixedSizes : mixedEncodedSizes;
        if (kind.inMixed && kind.name != "mp3_vbr_no_header_scanned") {
            inTurn.insert(inTurn.end(), paths.begin(), paths.begin() + kCopies / 5);
            inTurnSizes.insert(inTurnSizes.end(), kCopies / 5, sizes[0]);
        }
        benchmark::RegisterBenchmark(
            ("BM_TrackLength/" + kind.name).c_str(),
            [paths, sizes](benchmark::State& state) { ReadLengths(state, paths, sizes); });
    }
    // Every classic kind but the scanned one, in turn; and the four new kinds in turn.
    benchmark::RegisterBenchmark(
        "BM_TrackLength/mixed_without_headerless_vbr",
        [mixed, mixedSizes](benchmark::State& state) { ReadLengths(state, mixed, mixedSizes); });
    benchmark::RegisterBenchmark("BM_TrackLength/mixed_flac_ogg_opus_m4a",
                                 [mixedEncoded, mixedEncodedSizes](benchmark::State& state) {
                                     ReadLengths(state, mixedEncoded, mixedEncodedSizes);
                                 });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
}
