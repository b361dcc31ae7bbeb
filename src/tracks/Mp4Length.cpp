#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "tracks/FileBlocks.h"
#include "tracks/Mp4Boxes.h"
#include "tracks/Mp4Fragments.h"
#include "tracks/TrackLength.h"

// MP4 audio (.m4a: AAC or ALAC), measured from the movie's boxes without decoding:
//  - The boxes at the top of the file are passed over by their headers until the movie box
//    ("moov", before or after the audio data); the first sound track in it is measured.
//  - Its sample table gives the media's samples and their durations; when the file ends before
//    the last chunk of samples does (a cut download whose index is at the head), only the
//    samples the file holds count.
//  - The encoder's delay and padding are taken off as the file names them: an edit list
//    (the standard way: the media time where play starts and the duration that plays), or
//    else the iTunes gapless tag iTunSMPB (delay, padding and the count of samples that play).
//  - A fragmented movie (moov/mvex, as written for streaming and to a pipe) adds the samples
//    of its fragments (Mp4Fragments.h) to those its moov holds (none, or the first fragment).

namespace {

constexpr uint32_t kMostEdits = 1024;
constexpr int64_t kLargestPrefetch = 1024 * 1024;
constexpr uint64_t kLongest = uint64_t(1) << 62;  // media units: no sum of them may wrap

// The time scale of a movie or media header (mvhd, mdhd): its units in a second; 0 when the
// header cannot be read.
uint32_t TimeScale(FileBlocks& file, const Box& box) {
    const unsigned char* p = box.BodySize() >= 20 ? file.At(box.Body(), 20) : nullptr;
    if (p && p[0] == 1)  // version 1: 64-bit times before the scale
        p = box.BodySize() >= 32 ? file.At(box.Body(), 32) : nullptr;
    return !p ? 0 : ReadBe32(p + (p[0] == 1 ? 20 : 12));
}

// The count of entries of a full box's table, held to the entries the box has room for.
uint64_t TableEntries(FileBlocks& file, const Box& box, int64_t before, int64_t entrySize) {
    const unsigned char* p =
        box.BodySize() >= before ? file.At(box.Body() + before - 4, 4) : nullptr;
    if (!p)
        return 0;
    return std::min<uint64_t>(ReadBe32(p), uint64_t((box.BodySize() - before) / entrySize));
}

struct SampleTable {
    Box stbl;
    Box stts;
    uint64_t samples = 0;   // in the time-to-sample table
    uint64_t duration = 0;  // of all of them, in the media's time scale
};

// The sample table's sample count and duration from its time-to-sample box.
std::optional<SampleTable> ReadSampleTimes(FileBlocks& file, const Box& stbl) {
    std::optional<Box> stts = FindChild(file, stbl, FourCc("stts"));
    if (!stts)
        return std::nullopt;
    SampleTable table{stbl, *stts};
    const uint64_t entries = TableEntries(file, *stts, 8, 8);
    for (uint64_t i = 0; i < entries; ++i) {
        const unsigned char* p = file.At(stts->Body() + 8 + int64_t(i) * 8, 8);
        if (!p)
            return std::nullopt;
        const uint64_t count = ReadBe32(p), delta = ReadBe32(p + 4);
        if (delta > 0 && count > (kLongest - table.duration) / delta)
            return std::nullopt;
        table.samples += count;
        table.duration += count * delta;
    }
    return table;
}

// The duration of the first samples, from the time-to-sample table.
uint64_t DurationOf(FileBlocks& file, const Box& stts, uint64_t samples) {
    uint64_t duration = 0;
    const uint64_t entries = TableEntries(file, stts, 8, 8);
    for (uint64_t i = 0; i < entries && samples > 0; ++i) {
        const unsigned char* p = file.At(stts.Body() + 8 + int64_t(i) * 8, 8);
        if (!p)
            break;
        const uint64_t count = std::min<uint64_t>(ReadBe32(p), samples);
        duration += count * ReadBe32(p + 4);
        samples -= count;
    }
    return duration;
}

// Sample sizes (stsz), chunk offsets (stco or co64) and samples per chunk (stsc).
struct ChunkTables {
    Box stsz, stco, stsc;
    bool wideOffsets = false;
    uint32_t sampleSize = 0;  // the same for every sample, or 0
    uint64_t samples = 0;
    uint64_t chunks = 0;
    uint64_t runs = 0;

    int64_t ChunkOffset(FileBlocks& file, uint64_t chunk) const {
        const int64_t width = wideOffsets ? 8 : 4;
        const unsigned char* p = file.At(stco.Body() + 8 + int64_t(chunk) * width, size_t(width));
        const uint64_t offset = !p ? UINT64_MAX : wideOffsets ? ReadBe64(p) : ReadBe32(p);
        return offset <= uint64_t(INT64_MAX) ? int64_t(offset) : -1;
    }
    uint64_t SampleBytes(FileBlocks& file, uint64_t sample) const {
        if (sampleSize)
            return sampleSize;
        const unsigned char* p = file.At(stsz.Body() + 12 + int64_t(sample) * 4, 4);
        return p ? ReadBe32(p) : UINT32_MAX;
    }
};

std::optional<ChunkTables> ReadChunkTables(FileBlocks& file, const Box& stbl) {
    ChunkTables t;
    std::optional<Box> stsz = FindChild(file, stbl, FourCc("stsz"));
    std::optional<Box> stsc = FindChild(file, stbl, FourCc("stsc"));
    std::optional<Box> stco = FindChild(file, stbl, FourCc("stco"));
    if (!stco) {
        stco = FindChild(file, stbl, FourCc("co64"));
        t.wideOffsets = true;
    }
    const unsigned char* p = stsz && stsz->BodySize() >= 12 ? file.At(stsz->Body(), 12) : nullptr;
    if (!p || !stsc || !stco)
        return std::nullopt;
    t.stsz = *stsz;
    t.stsc = *stsc;
    t.stco = *stco;
    t.sampleSize = ReadBe32(p + 4);
    t.samples = ReadBe32(p + 8);
    if (!t.sampleSize)
        t.samples = std::min<uint64_t>(t.samples, uint64_t((stsz->BodySize() - 12) / 4));
    t.chunks = TableEntries(file, *stco, 8, t.wideOffsets ? 8 : 4);
    t.runs = TableEntries(file, *stsc, 8, 12);
    return t;
}

// How many of count samples, the first of them sample, lie whole in the file from offset at
// on; at moves past them.
uint64_t SamplesThatFit(FileBlocks& file, const ChunkTables& t, uint64_t sample, uint64_t count,
                        int64_t& at) {
    if (at < 0 || at > file.Size())
        return 0;
    if (t.sampleSize) {
        const uint64_t fit = std::min(count, uint64_t(file.Size() - at) / t.sampleSize);
        at += int64_t(fit * t.sampleSize);
        return fit;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t bytes = t.SampleBytes(file, sample + i);
        if (bytes > uint64_t(file.Size() - at))
            return i;
        at += int64_t(bytes);
    }
    return count;
}

// How many of the first samples lie whole in the file, walking the chunks in order.
uint64_t SamplesInFile(FileBlocks& file, const ChunkTables& t) {
    uint64_t sample = 0;
    for (uint64_t run = 0; run < t.runs && sample < t.samples; ++run) {
        const unsigned char* p = file.At(t.stsc.Body() + 8 + int64_t(run) * 12, 12);
        if (!p)
            break;
        const uint64_t first = ReadBe32(p), perChunk = ReadBe32(p + 4);
        const unsigned char* next =
            run + 1 < t.runs ? file.At(t.stsc.Body() + 8 + int64_t(run + 1) * 12, 4) : nullptr;
        const uint64_t last =
            next ? std::min<uint64_t>(ReadBe32(next), t.chunks + 1) : t.chunks + 1;
        for (uint64_t chunk = first; chunk >= 1 && chunk < last && sample < t.samples; ++chunk) {
            int64_t at = t.ChunkOffset(file, chunk - 1);
            const uint64_t count = std::min(perChunk, t.samples - sample);
            const uint64_t fit = SamplesThatFit(file, t, sample, count, at);
            sample += fit;
            if (fit < count)
                return sample;
        }
    }
    return sample;
}

// The samples that the file holds whole: all of them unless it was cut before its last chunk.
uint64_t PlayableSamples(FileBlocks& file, const SampleTable& table) {
    std::optional<ChunkTables> t = ReadChunkTables(file, table.stbl);
    if (!t || t->chunks == 0 || t->runs == 0)
        return table.samples;  // nothing to check against: taken as whole
    // The usual case at the cost of a few reads: the last chunk ends inside the file.
    const unsigned char* lastRun = file.At(t->stsc.Body() + 8 + int64_t(t->runs - 1) * 12, 12);
    const uint64_t perChunk = lastRun ? ReadBe32(lastRun + 4) : 0;
    if (perChunk > 0 && perChunk <= t->samples) {
        int64_t at = t->ChunkOffset(file, t->chunks - 1);
        if (SamplesThatFit(file, *t, t->samples - perChunk, perChunk, at) == perChunk)
            return table.samples;
    }
    return std::min(table.samples, SamplesInFile(file, *t));
}

struct EditList {
    int64_t mediaStart = 0;    // media time where play starts
    uint64_t movieLength = 0;  // what plays, in the movie's time scale; 0 for all of it
};

// The track's edit list: its first edit that plays media, and the duration of all of them.
std::optional<EditList> ReadEdits(FileBlocks& file, const Box& trak) {
    std::optional<Box> elst = FindPath(file, trak, {FourCc("edts"), FourCc("elst")});
    const unsigned char* head = elst && elst->BodySize() >= 8 ? file.At(elst->Body(), 8) : nullptr;
    if (!head)
        return std::nullopt;
    const bool wide = head[0] == 1;
    const int64_t entrySize = wide ? 20 : 12;
    const uint64_t entries =
        std::min<uint64_t>(TableEntries(file, *elst, 8, entrySize), kMostEdits);
    std::optional<EditList> edits;
    for (uint64_t i = 0; i < entries; ++i) {
        const unsigned char* p =
            file.At(elst->Body() + 8 + int64_t(i) * entrySize, size_t(entrySize));
        if (!p)
            break;
        const uint64_t length = wide ? ReadBe64(p) : ReadBe32(p);
        const int64_t mediaTime = wide ? int64_t(ReadBe64(p + 8)) : int32_t(ReadBe32(p + 4));
        if (mediaTime < 0)
            continue;  // an empty edit: a pause before play, no media
        if (!edits)
            edits = EditList{mediaTime, 0};
        edits->movieLength = std::min(edits->movieLength + std::min(length, kLongest), kLongest);
    }
    return edits;
}

// The iTunes gapless tag: " 00000000 DELAY PADDING COUNT ..." in hexadecimal.
struct Gapless {
    uint64_t delay = 0, padding = 0, count = 0;
};

std::optional<Gapless> ParseGapless(const std::string& text) {
    std::istringstream in(text);
    Gapless g;
    std::string zero;
    // No real count comes near kLongest; held to it, no sum of the three can wrap.
    if (!(in >> zero >> std::hex >> g.delay >> g.padding >> g.count) || g.delay > kLongest ||
        g.padding > kLongest || g.count > kLongest)
        return std::nullopt;
    return g;
}

std::optional<Gapless> ReadGapless(FileBlocks& file, const Box& moov) {
    std::optional<Box> ilst = FindItemList(file, moov);
    int64_t at = ilst ? ilst->Body() : 0;
    for (int items = 0; ilst && at < ilst->End() && items < kMostBoxes; ++items) {
        std::optional<Box> item = FindBox(file, at, ilst->End(), FourCc("----"));
        if (!item)
            break;
        at = item->End();
        std::optional<Box> name = FindChild(file, *item, FourCc("name"));
        std::optional<Box> data = FindChild(file, *item, FourCc("data"));
        const unsigned char* n =
            name && name->BodySize() == 12 ? file.At(name->Body(), 12) : nullptr;
        if (!n || std::memcmp(n + 4, "iTunSMPB", 8) != 0 || !data || data->BodySize() <= 8)
            continue;
        const size_t length = size_t(std::min<int64_t>(data->BodySize() - 8, 256));
        const unsigned char* text = file.At(data->Body() + 8, length);
        if (text)
            return ParseGapless(std::string(reinterpret_cast<const char*>(text), length));
    }
    return std::nullopt;
}

// The first sound track of the movie.
std::optional<Box> SoundTrack(FileBlocks& file, const Box& moov) {
    int64_t at = moov.Body();
    for (int tracks = 0; at < moov.End() && tracks < kMostBoxes; ++tracks) {
        std::optional<Box> trak = FindBox(file, at, moov.End(), FourCc("trak"));
        if (!trak)
            break;
        at = trak->End();
        std::optional<Box> hdlr = FindPath(file, *trak, {FourCc("mdia"), FourCc("hdlr")});
        const unsigned char* p =
            hdlr && hdlr->BodySize() >= 12 ? file.At(hdlr->Body() + 8, 4) : nullptr;
        if (p && ReadBe32(p) == FourCc("soun"))
            return trak;
    }
    return std::nullopt;
}

// What plays of the media's samples, in its time scale, once delay and padding are off.
uint64_t PlayingUnits(uint64_t playable, uint64_t all, uint32_t mediaScale, uint32_t movieScale,
                      const std::optional<EditList>& edits, const std::optional<Gapless>& gapless) {
    if (edits) {
        const uint64_t start = uint64_t(edits->mediaStart);
        uint64_t units = playable > start ? playable - start : 0;
        if (edits->movieLength == 0 || movieScale == 0)
            return units;
        // In the media's scale the edit can name more units than 64 bits hold.
        const double edited = double(edits->movieLength) * mediaScale / movieScale + 0.5;
        return edited < double(units) ? uint64_t(edited) : units;
    }
    if (gapless && gapless->delay + gapless->padding + gapless->count > 0) {
        // HE-AAC's tag counts output samples, twice the media's.
        const uint64_t named = gapless->delay + gapless->padding + gapless->count;
        const uint64_t factor = named > all + all / 2 ? 2 : 1;
        const uint64_t delay = gapless->delay / factor;
        const uint64_t end = gapless->count > 0 ? (gapless->delay + gapless->count) / factor
                                                : all - std::min(all, gapless->padding / factor);
        return std::min(end, playable) > delay ? std::min(end, playable) - delay : 0;
    }
    return playable;
}

int64_t MeasureMp4(FileBlocks& file) {
    if (!file.IsOpen() || !LooksLikeMp4(file))
        return 0;
    // A movie box cut by the end of the file (a download cut in its tags, after the index) is
    // read as far as it goes: its sound track may be whole.
    std::optional<Box> moov = FindBox(file, 0, file.Size(), FourCc("moov"), true);
    std::optional<Box> trak = moov ? SoundTrack(file, *moov) : std::nullopt;
    if (!trak)
        return 0;
    std::optional<Box> mvhd = FindChild(file, *moov, FourCc("mvhd"));
    const uint32_t movieScale = mvhd ? TimeScale(file, *mvhd) : 0;
    // Its sample tables are read here and there: the whole track box at once (a few dozen kB
    // for a song).
    file.Prefetch(trak->offset, size_t(std::min<int64_t>(trak->size, kLargestPrefetch)));
    std::optional<Box> mdhd = FindPath(file, *trak, {FourCc("mdia"), FourCc("mdhd")});
    std::optional<Box> stbl =
        FindPath(file, *trak, {FourCc("mdia"), FourCc("minf"), FourCc("stbl")});
    const uint32_t mediaScale = mdhd ? TimeScale(file, *mdhd) : 0;
    std::optional<SampleTable> table = stbl ? ReadSampleTimes(file, *stbl) : std::nullopt;
    if (mediaScale == 0 || !table)
        return 0;
    const uint64_t playableSamples = PlayableSamples(file, *table);
    uint64_t playable = playableSamples == table->samples
                            ? table->duration
                            : DurationOf(file, table->stts, playableSamples);
    uint64_t all = table->duration;
    // The edit list goes before the iTunes tag, whose items (a cover among them) are then not
    // read.
    std::optional<EditList> edits = ReadEdits(file, *trak);
    // A fragmented movie's samples follow in its fragments, and its moov's durations name the
    // first fragment at most: an edit takes off its delay alone.
    const FragmentSamples fragments = ReadFragments(file, *moov, *trak);
    if (fragments.fragmented) {
        playable = playableSamples == table->samples ? playable + fragments.duration : playable;
        all += fragments.duration;
        if (edits)
            edits->movieLength = 0;
    }
    std::optional<Gapless> gapless = edits ? std::nullopt : ReadGapless(file, *moov);
    const uint64_t units = PlayingUnits(playable, all, mediaScale, movieScale, edits, gapless);
    return SamplesToMilliseconds(int64_t(std::min(units, kLongest)), mediaScale);
}

}  // namespace

int64_t Mp4Length(FileBlocks& file) {
    try {
        return MeasureMp4(file);
    } catch (...) {
        return 0;
    }
}

int64_t Mp4Length(const std::string& path) {
    FileBlocks file(path);
    return Mp4Length(file);
}
