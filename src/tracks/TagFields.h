#pragma once

#include <taglib/infotag.h>
#include <taglib/tag.h>
#include <taglib/tfile.h>

#include "tracks/TrackTags.h"

// The fields of TrackTags beyond artist and title, for the tag reader: album, album artist,
// genre, year, track and disc numbers and the rating, from the file's own tags.
void ReadTagFields(TagLib::File& file, const TagLib::Tag& tag, TrackTags& tags);
// Those that a wave file's ID3v2 tag left empty, from its LIST/INFO chunk.
void ReadInfoFields(const TagLib::RIFF::Info::Tag& info, TrackTags& tags);
