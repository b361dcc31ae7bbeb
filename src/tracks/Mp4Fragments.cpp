#include "tracks/Mp4Fragments.h"

#include <algorithm>
#include <optional>

// Every box at the top of the file is looked at, each moof read whole (a few kB a fragment),
// so a file of a thousand fragments costs a thousand small reads; counts and sizes are held to
// the boxes that hold them.

namespace {

constexpr int kMostTopBoxes = 1 << 20;
constexpr int64_t kLargestFragmentBox = 4 * 1024 * 1024;
constexpr uint64_t kLongest = uint64_t(1) << 62;
constexpr size_t kFragmentBlock = 512;

struct TrackDefaults {
    uint32_t duration = 0;
    uint32_t size = 0;
};

uint32_t TrackId(FileBlocks& file, const Box& trak) {
    std::optional<Box> tkhd = FindChild(file, trak, FourCc("tkhd"));
    const unsigned char* p = tkhd && tkhd->BodySize() >= 24 ? file.At(tkhd->Body(), 24) : nullptr;
    return p ? ReadBe32(p + (p[0] == 1 ? 20 : 12)) : 0;
}

// The trex of the track in mvex: its default sample duration and size.
TrackDefaults ReadTrex(FileBlocks& file, const Box& mvex, uint32_t track) {
    int64_t at = mvex.Body();
    for (int i = 0; i < kMostBoxes && at < mvex.End(); ++i) {
        std::optional<Box> box = ReadBox(file, at, mvex.End());
        if (!box)
            break;
        at = box->End();
        const unsigned char* p = box->type == FourCc("trex") && box->BodySize() >= 24
                                     ? file.At(box->Body(), 24)
                                     : nullptr;
        if (p && ReadBe32(p + 4) == track)
            return {ReadBe32(p + 12), ReadBe32(p + 16)};
    }
    return {};
}

// A traf's header: its track, where its data is counted from, its defaults.
struct FragmentHeader {
    uint32_t track = 0;
    int64_t base = 0;
    TrackDefaults defaults;
};

std::optional<FragmentHeader> ReadTfhd(FileBlocks& file, const Box& tfhd, const Box& moof,
                                       TrackDefaults defaults) {
    const size_t room = size_t(std::min<int64_t>(tfhd.BodySize(), 40));
    const unsigned char* p = room >= 8 ? file.At(tfhd.Body(), room) : nullptr;
    if (!p)
        return std::nullopt;
    const uint32_t flags = ReadBe24(p + 1);
    FragmentHeader h{ReadBe32(p + 4), moof.offset, defaults};
    size_t at = 8;
    const auto field = [&](uint32_t flag, size_t bytes) -> std::optional<uint64_t> {
        if (!(flags & flag))
            return std::nullopt;
        if (room - at < bytes) {
            at = room;
            return std::nullopt;
        }
        const uint64_t value = bytes == 8 ? ReadBe64(p + at) : ReadBe32(p + at);
        at += bytes;
        return value;
    };
    // A base beyond any file is held far below the end of the range, so that a run's offset
    // can still be added to it.
    if (std::optional<uint64_t> base = field(0x01, 8))
        h.base = int64_t(std::min<uint64_t>(*base, kLongest));
    field(0x02, 4);  // sample description
    if (std::optional<uint64_t> duration = field(0x08, 4))
        h.defaults.duration = uint32_t(*duration);
    if (std::optional<uint64_t> size = field(0x10, 4))
        h.defaults.size = uint32_t(*size);
    return h;
}

// count samples of the defaults' duration and size from data on, as far as the file holds
// their data, added to total: at once, as a run of four thousand million of them can name.
void AddAlikeSamples(FileBlocks& file, uint64_t count, const TrackDefaults& defaults, int64_t& data,
                     FragmentSamples& total) {
    if (data < 0 || data > file.Size())
        return;
    uint64_t held = count;
    if (defaults.size > 0)
        held = std::min<uint64_t>(held, uint64_t(file.Size() - data) / defaults.size);
    if (defaults.duration > 0)
        held = std::min<uint64_t>(held, (kLongest - total.duration) / defaults.duration);
    data += int64_t(held * defaults.size);
    total.samples += held;
    total.duration += held * defaults.duration;
}

// The samples of a trun whose data the file holds, added to total; data is where the run's
// data starts unless the run names it.
void AddRun(FileBlocks& file, const Box& trun, const FragmentHeader& header, int64_t& data,
            FragmentSamples& total) {
    const unsigned char* head = trun.BodySize() >= 8 ? file.At(trun.Body(), 8) : nullptr;
    if (!head)
        return;
    const uint32_t flags = ReadBe24(head + 1);
    const uint64_t count = ReadBe32(head + 4);
    int64_t at = trun.Body() + 8;
    if (flags & 0x01) {
        const unsigned char* offset = at + 4 <= trun.End() ? file.At(at, 4) : nullptr;
        if (!offset)
            return;
        data = header.base + int32_t(ReadBe32(offset));
        at += 4;
    }
    at += (flags & 0x04) ? 4 : 0;  // the first sample's flags
    const int64_t perSample =
        4 * (((flags >> 8) & 1) + ((flags >> 9) & 1) + ((flags >> 10) & 1) + ((flags >> 11) & 1));
    if (perSample == 0)
        return AddAlikeSamples(file, count, header.defaults, data, total);
    const uint64_t held = uint64_t(std::max<int64_t>(0, trun.End() - at)) / uint64_t(perSample);
    for (uint64_t i = 0; i < std::min(count, held); ++i, at += perSample) {
        const unsigned char* p = file.At(at, size_t(perSample));
        size_t field = 0;
        const uint32_t duration =
            (flags & 0x100) && p ? ReadBe32(p + 4 * field++) : header.defaults.duration;
        const uint32_t size =
            (flags & 0x200) && p ? ReadBe32(p + 4 * field++) : header.defaults.size;
        if (!p || data < 0 || int64_t(size) > file.Size() - data ||
            total.duration > kLongest - duration)
            return;
        data += size;
        ++total.samples;
        total.duration += duration;
    }
}

void AddFragment(FileBlocks& file, const Box& moof, uint32_t track, TrackDefaults defaults,
                 FragmentSamples& total) {
    file.Prefetch(moof.offset, size_t(std::min(moof.size, kLargestFragmentBox)));
    int64_t at = moof.Body();
    for (int i = 0; i < kMostBoxes && at < moof.End(); ++i) {
        std::optional<Box> traf = ReadBox(file, at, moof.End());
        if (!traf)
            return;
        at = traf->End();
        std::optional<Box> tfhd =
            traf->type == FourCc("traf") ? FindChild(file, *traf, FourCc("tfhd")) : std::nullopt;
        std::optional<FragmentHeader> header =
            tfhd ? ReadTfhd(file, *tfhd, moof, defaults) : std::nullopt;
        if (!header || header->track != track)
            continue;
        int64_t data = header->base, child = traf->Body();
        for (int j = 0; j < kMostBoxes && child < traf->End(); ++j) {
            std::optional<Box> box = ReadBox(file, child, traf->End());
            if (!box)
                break;
            child = box->End();
            if (box->type == FourCc("trun"))
                AddRun(file, *box, *header, data, total);
        }
    }
}

}  // namespace

FragmentSamples ReadFragments(FileBlocks& file, const Box& moov, const Box& trak) {
    FragmentSamples total;
    // Small blocks: the movie's boxes are passed over by their headers, and a fragment's boxes
    // take a few hundred bytes before its audio.
    file.SetBlockSize(kFragmentBlock);
    std::optional<Box> mvex = FindChild(file, moov, FourCc("mvex"));
    if (!mvex) {
        file.SetBlockSize(FileBlocks::kDefaultBlock);
        return total;
    }
    total.fragmented = true;
    const uint32_t track = TrackId(file, trak);
    const TrackDefaults defaults = ReadTrex(file, *mvex, track);
    int64_t at = moov.End();
    for (int i = 0; i < kMostTopBoxes && at < file.Size(); ++i) {
        std::optional<Box> box = ReadBox(file, at, file.Size(), true);
        if (!box)
            break;
        at = box->End();
        if (box->type == FourCc("moof"))
            AddFragment(file, *box, track, defaults, total);
    }
    file.SetBlockSize(FileBlocks::kDefaultBlock);
    return total;
}
