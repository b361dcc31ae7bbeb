// Track lengths read per second, by kind of file, warm cache. The inputs are made at start in
// a temporary folder from the test fixtures (tests/data/tracks): MPEG streams are repeated
// frame by frame to four minutes, the size of an ordinary song, so that the probing and the
// scan of a header-less VBR stream cost what they cost on real files. FLAC, Ogg Vorbis, Opus
// and MP4 songs of four minutes with cover pictures are made by Debian's encoders
// (bench/make_encoded.sh). Each kind has 50 files, read in turn (the encoded songs as 50 hard
// links each, so that 50 songs of 30 MB are not written out); lengths per second and the files'
// megabytes per second. Beside each walk of a header-less VBR stream, the same files read whole
// with plain read(2) calls: the least any walk of every frame costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "support/AudioBytes.h"
#include "tracks/TrackLength.h"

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

// A stream whose first frame holds a Xing/Info header, made longer by repeating the frames
// after it: the header's frame and byte counts made to name the longer stream, as an encoder
// would have written them.
std::string WithHeaderCounts(std::string stream, int repeats) {
    size_t tag = stream.find("Xing");
    if (tag == std::string::npos || tag > 64)
        tag = stream.find("Info");
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(stream[at])) << 24 | uint32_t(uint8_t(stream[at + 1])) << 16 |
               uint32_t(uint8_t(stream[at + 2])) << 8 | uint32_t(uint8_t(stream[at + 3]));
    };
    stream.replace(tag + 8, 4, Be32(be32(tag + 8) * uint32_t(repeats)));
    stream.replace(tag + 12, 4, Be32(uint32_t(stream.size())));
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

// Frames of another stream before the music: the head of a 22.05 kHz layer II stream, then a
// four-minute 32 kHz layer III stream.
std::string StrayFramesThenCbr() {
    return Fixture("layer2_cbr.mp2").substr(0, 2048) + FourMinutes("layer3_cbr_noheader.mp3", 4.0);
}

// Four minutes of stereo noise at 44.1 kHz encoded by lame at -V 2 without a header, as a
// header-less VBR song is; empty when sox or lame is missing.
std::string LameVbrSong() {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/";
    const std::string wav = folder + "korvalen-bench-song.wav",
                      mp3 = folder + "korvalen-bench-song.mp3";
    const std::string command = "sox -n -r 44100 -c 2 '" + wav +
                                "' synth 240 pinknoise vol 0.3 && lame --quiet -t -V 2 '" + wav +
                                "' '" + mp3 + "'";
    std::optional<std::string> bytes;
    if (std::system((command + " 2>/dev/null").c_str()) == 0)
        bytes = ReadWholeFile(mp3);
    std::filesystem::remove(wav);
    std::filesystem::remove(mp3);
    return bytes.value_or("");
}

std::vector<Kind> MakeKinds() {
    std::string info = Fixture("layer3_cbr_info.mp3");
    std::string xing = Fixture("layer3_vbr_xing.mp3");
    const std::string xingStream =
        WithHeaderCounts(FourMinutes("layer3_vbr_xing.mp3", 4.0, FirstFrameSize(xing)), 60);
    return {
        {"mp1_layer1_cbr", ".mp1", FourMinutes("layer1_cbr.mp1", 3.0)},
        {"mp2_layer2_cbr", ".mp2", FourMinutes("layer2_cbr.mp2", 4.0)},
        {"mp3_cbr_info_header", ".mp3",
         WithHeaderCounts(FourMinutes("layer3_cbr_info.mp3", 4.0, FirstFrameSize(info)), 60)},
        {"mp3_cbr_no_header", ".mp3", FourMinutes("layer3_cbr_noheader.mp3", 4.0)},
        {"mp3_vbr_xing_header", ".mp3", xingStream},
        {"mp3_vbr_no_header_scanned", ".mp3", FourMinutes("layer3_vbr_noheader.mp3", 4.0)},
        {"mp3_vbr_44k_stereo_lame_V2_no_header_scanned", ".mp3", LameVbrSong(), kCopies, false},
        {"wma", ".wma", Fixture("wmav2.wma")},
        {"wav_pcm", ".wav", Wave()},
        {"wav_rf64", ".wav", Fixture("wave_rf64.wav"), kCopies, false},
        {"wav_written_to_a_pipe", ".wav", Fixture("wave_pipe.wav"), kCopies, false},
        {"mid_format1", ".mid", Midi()},
        {"cda", ".cda", CdTrack()},
        {"mp3_cbr_no_header_300k_cover", ".mp3",
         Id3v2Tag(3, CoverPicture(3, 300000), 0) + FourMinutes("layer3_cbr_noheader.mp3", 4.0),
         kCopies, false},
        {"mp3_no_audio_64MB", ".mp3", Noise(64 << 20), 2, false},
        {"mp3_two_vbr_xing_joined_walked", ".mp3", xingStream + xingStream, kCopies, false},
        {"mp3_vbr_xing_cut_to_91_percent_walked", ".mp3",
         xingStream.substr(0, xingStream.size() / 100 * 91), kCopies, false},
        {"mp3_stray_frames_then_cbr", ".mp3", StrayFramesThenCbr(), kCopies, false},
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
        kind("m4a_aac_fragmented_piped", ".m4a", "fragmented.m4a", false),
        kind("wma_piped_last_packets", ".wma", "piped.wma", false),
        kind("aac_adts_walked", ".aac", "song.aac", false),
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

// Reading the files whole with read(2) in blocks of 256 KiB (fewer calls than 64 KiB blocks,
// and so the cheaper of the two here): the least a walk of every frame costs.
void ReadBytes(benchmark::State& state, const std::vector<std::string>& paths, int64_t bytesEach) {
    std::vector<char> block(256 * 1024);
    size_t next = 0;
    int64_t total = 0;
    for (auto _ : state) {
        int file = open(paths[next].c_str(), O_RDONLY);
        for (ssize_t got; (got = read(file, block.data(), block.size())) > 0;)
            total += block[size_t(got) - 1];
        close(file);
        next = (next + 1) % paths.size();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytesEach);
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
        if (kind.bytes.empty() && kind.encoded.empty())
            continue;  // a tool to make it is missing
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
        const int64_t bytes = int64_t(sizes[0]);
        if (kind.name.find("no_header_scanned") != std::string::npos)
            benchmark::RegisterBenchmark(
                ("BM_ReadWhole/" + kind.name + "_bytes_alone").c_str(),
                [paths, bytes](benchmark::State& state) { ReadBytes(state, paths, bytes); });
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
