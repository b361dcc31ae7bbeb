#include "tracks/TrackLength.h"

#include <taglib/asffile.h>
#include <taglib/tbytevectorstream.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "files/Ascii.h"
#include "files/FileIo.h"
#include "tracks/TrackTags.h"

namespace {

// No MIDI file comes near this; a larger one is not read into memory.
constexpr off_t kLargestMidiFile = 64 * 1024 * 1024;

enum class Kind { Mpeg, Wave, WindowsMedia, Midi, CdTrack, Flac, Ogg, Mp4, Other };

// MPEG-4 files by other names (audio books, ring tones, videos): the same boxes as .m4a.
constexpr std::string_view kOtherMp4Extensions[] = {"mp4", "m4b", "m4r", "m4p", "m4v", "3g2"};

Kind KindOf(const std::string& path) {
    std::string extension = ToLowerAscii(ExtensionOf(path));
    if (extension == "mp3" || extension == "mp2" || extension == "mp1")
        return Kind::Mpeg;
    if (extension == "wav")
        return Kind::Wave;
    if (extension == "wma" || extension == "asf")
        return Kind::WindowsMedia;
    if (extension == "mid" || extension == "midi" || extension == "rmi")
        return Kind::Midi;
    if (extension == "cda")
        return Kind::CdTrack;
    if (extension == "flac")
        return Kind::Flac;
    if (extension == "ogg" || extension == "oga" || extension == "opus")
        return Kind::Ogg;
    if (extension == "m4a" ||
        std::find(std::begin(kOtherMp4Extensions), std::end(kOtherMp4Extensions), extension) !=
            std::end(kOtherMp4Extensions))
        return Kind::Mp4;
    return Kind::Other;
}

int64_t LengthOf(const TagLib::File& file) {
    const TagLib::AudioProperties* properties = file.audioProperties();
    if (!file.isValid() || !properties)
        return 0;
    return std::max(0, properties->lengthInMilliseconds());
}

// WMA 1 and 2 decoders give no sound for the first frame, which the header's duration counts:
// its length is taken off (the frame holds 512 to 2,048 samples by the sample rate).
int64_t WindowsMediaLength(const TagLib::ASF::File& file) {
    const auto* properties = file.audioProperties();
    const int64_t length = LengthOf(file);
    if (!properties || length == 0)
        return length;
    const int rate = properties->sampleRate();
    const auto codec = properties->codec();
    if (rate <= 0 ||
        (codec != TagLib::ASF::Properties::WMA1 && codec != TagLib::ASF::Properties::WMA2))
        return length;
    const bool first = codec == TagLib::ASF::Properties::WMA1;
    const int frameBits = rate <= 16000 ? 9 : (rate <= 22050 || (rate <= 32000 && first)) ? 10 : 11;
    return std::max<int64_t>(0, length - ((int64_t(1) << frameBits) * 1000 + rate / 2) / rate);
}

std::optional<std::string> ReadSmallFile(const std::string& path, off_t largest) {
    FileContents contents = ReadRegularFile(path, size_t(largest));
    if (contents.Status != ReadStatus::Ok)
        return std::nullopt;
    return std::move(contents.Data);
}

int64_t MeasureFile(const std::string& path) {
    switch (KindOf(path)) {
        case Kind::Mpeg:
            return MpegLength(path);
        case Kind::Wave:
            return WaveLength(path);
        case Kind::WindowsMedia:
            return AsfLength(path);
        case Kind::Midi: {
            std::optional<std::string> bytes = ReadSmallFile(path, kLargestMidiFile);
            return bytes ? MidiLength(*bytes) : 0;
        }
        case Kind::CdTrack: {
            std::optional<std::string> bytes = ReadSmallFile(path, 4096);
            return bytes ? CdaLength(*bytes) : 0;
        }
        case Kind::Flac:
            return FlacLength(path);
        case Kind::Ogg:
            return OggLength(path);
        case Kind::Mp4:
            return Mp4Length(path);
        case Kind::Other:
            break;
    }
    return 0;
}

// ASF (WMA) headers. TagLib reads the record counts inside the header's objects from the file
// without holding them to the objects' sizes: a damaged file of a few hundred bytes that
// announces 65,535 attributes makes it build them all (60 MB, a quarter of a second). So a
// length is read only when every object of its header, and every record that a count
// announces, lies inside the object that holds it. Even then a header can hold millions of
// records that are each sound (a 63 MB header of empty attributes cost TagLib 9.5 GB and 37 s),
// so TagLib is given only the objects the length comes from (AsfLengthHeader).
constexpr uint64_t kLargestAsfHeader = 64 * 1024 * 1024;  // cover pictures included

// A GUID as ASF stores it (its first three fields little-endian), from its text form.
std::string AsfGuid(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '-') {
            bytes += char(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
            ++i;
        }
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

// Reads little-endian numbers and skips bytes; ok turns false when the data ends first.
struct Cursor {
    std::string_view data;
    size_t at = 0;
    bool ok = true;

    uint64_t Take(size_t bytes) {
        uint64_t value = 0;
        ok = ok && bytes <= data.size() - at;
        for (size_t i = 0; ok && i < bytes; ++i)
            value |= uint64_t(uint8_t(data[at + i])) << (8 * i);
        at += ok ? bytes : 0;
        return value;
    }
    void Skip(uint64_t bytes) {
        ok = ok && bytes <= data.size() - at;
        at += ok ? size_t(bytes) : 0;
    }
};

bool AsfObjectsFit(std::string_view objects, std::optional<uint64_t> count);

// The records of the object (its data after the 24-byte object header) that TagLib counts.
bool AsfRecordsFit(std::string_view guid, std::string_view body) {
    static const std::string kContentDescription = AsfGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
    static const std::string kExtendedContent = AsfGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
    static const std::string kHeaderExtension = AsfGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
    static const std::string kCodecList = AsfGuid("86D15240-311D-11D0-A3A4-00A0C90348F6");
    static const std::string kMetadata = AsfGuid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
    static const std::string kMetadataLibrary = AsfGuid("44231C94-9498-49D1-A141-1D134E457054");
    Cursor c{body};
    if (guid == kContentDescription) {
        uint64_t lengths = 0;
        for (int i = 0; i < 5; ++i)
            lengths += c.Take(2);
        c.Skip(lengths);
    } else if (guid == kExtendedContent) {
        for (uint64_t i = 0, n = c.Take(2); i < n && c.ok; ++i) {
            c.Skip(c.Take(2));  // name
            c.Take(2);          // type
            c.Skip(c.Take(2));  // value
        }
    } else if (guid == kCodecList) {
        c.Skip(16);
        for (uint64_t i = 0, n = c.Take(4); i < n && c.ok; ++i) {
            c.Take(2);              // type
            c.Skip(c.Take(2) * 2);  // name, in UTF-16 units
            c.Skip(c.Take(2) * 2);  // description
            c.Skip(c.Take(2));      // codec information
        }
    } else if (guid == kMetadata || guid == kMetadataLibrary) {
        for (uint64_t i = 0, n = c.Take(2); i < n && c.ok; ++i) {
            c.Take(4);  // language, stream
            uint64_t name = c.Take(2);
            c.Take(2);  // type
            uint64_t value = c.Take(4);
            c.Skip(name);
            c.Skip(value);
        }
    } else if (guid == kHeaderExtension) {
        c.Skip(18);
        uint64_t size = c.Take(4);
        c.Skip(size);
        return c.ok && AsfObjectsFit(body.substr(22, size_t(size)), std::nullopt);
    }
    return c.ok;
}

// Objects that fill objects exactly, each of them sound; count of them when one is given.
bool AsfObjectsFit(std::string_view objects, std::optional<uint64_t> count) {
    Cursor c{objects};
    uint64_t found = 0;
    while (c.ok && c.at < objects.size()) {
        std::string_view guid = objects.substr(c.at, 16);
        c.Skip(16);
        uint64_t size = c.Take(8);
        if (!c.ok || size < 24 || size - 24 > objects.size() - c.at ||
            !AsfRecordsFit(guid, objects.substr(c.at, size_t(size - 24))))
            return false;
        c.Skip(size - 24);
        ++found;
    }
    return c.ok && (!count || found == *count);
}

// The header of an ASF file, when it is sound.
std::optional<std::string> SoundAsfHeader(const std::string& path) {
    static const std::string kHeader = AsfGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path), &std::fclose);
    std::string header(30, '\0');
    if (!file || std::fread(header.data(), 1, header.size(), file.get()) != header.size() ||
        header.compare(0, 16, kHeader) != 0)
        return std::nullopt;
    Cursor c{header, 16};
    uint64_t size = c.Take(8);
    uint64_t count = c.Take(4);
    if (size < 30 || size > kLargestAsfHeader)
        return std::nullopt;
    header.resize(size_t(size));
    if (std::fread(header.data() + 30, 1, header.size() - 30, file.get()) != header.size() - 30 ||
        !AsfObjectsFit(std::string_view(header).substr(30), count))
        return std::nullopt;
    return header;
}

// A header of the objects of a sound header that TagLib's length comes from: the file
// properties (duration, preroll) and the stream properties (codec, rate), in their order.
std::string AsfLengthHeader(std::string_view header) {
    static const std::string kFileProperties = AsfGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
    static const std::string kStreamProperties = AsfGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
    constexpr uint32_t kMostKept = 64;
    std::string kept;
    uint32_t count = 0;
    for (Cursor c{header, 30}; c.ok && c.at < header.size() && count < kMostKept;) {
        const size_t at = c.at;
        const std::string_view guid = header.substr(at, 16);
        c.Skip(16);
        const uint64_t size = c.Take(8);
        if (!c.ok || size < 24)
            break;
        if (guid == kFileProperties || guid == kStreamProperties) {
            kept += header.substr(at, size_t(size));
            ++count;
        }
        c.Skip(size - 24);
    }
    std::string copy(header.substr(0, 16));
    for (uint64_t value = 30 + kept.size(), i = 0; i < 8; ++i)
        copy += char(value >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i)
        copy += char(count >> (8 * i));
    return copy.append(header.substr(28, 2)) + kept;
}

}  // namespace

int64_t AsfLength(const std::string& path) {
    try {
        std::optional<std::string> header = SoundAsfHeader(path);
        if (!header)
            return 0;
        SilenceTagLib();
        const std::string copy = AsfLengthHeader(*header);
        TagLib::ByteVectorStream stream(
            TagLib::ByteVector(copy.data(), static_cast<unsigned int>(copy.size())));
        return WindowsMediaLength(TagLib::ASF::File(&stream, true));
    } catch (...) {
        return 0;
    }
}

int64_t GetTrackLength(const std::string& path) {
    try {
        // Only regular files: a folder gives nothing, and a pipe could block forever.
        if (!FileExists(path))
            return 0;
        int64_t ms = MeasureFile(path);
        return ms <= kLongestTrackMs ? ms : 0;
    } catch (...) {
        return 0;
    }
}
