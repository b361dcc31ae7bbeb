#include "draw/SizeDraw.h"

#include "files/FileError.h"

int64_t PrepareSizeDraw(PlayListBuilder& builder, int64_t target, bool fromFree,
                        const CopyRequest& copy) {
    std::optional<VolumeInfo> volume;
    if (!copy.Folder.empty()) {
        volume = VolumeOf(copy);
        if (!volume)
            throw FileError(FileMessageId::CannotReadFreeSpace, copy.Folder);
    }
    builder.Options.Fit = TimeFit::Under;
    builder.TrackLength = TrackSizeMeasure(volume);
    return fromFree && volume ? SpaceForTracks(*volume) : target;
}
