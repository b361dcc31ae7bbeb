#pragma once

#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>

#include "tracks/TrackTags.h"

// The fields of TrackTags beyond artist and title, for the tag reader: album, album artist,
// genre, year, track and disc numbers and the rating.

// Fills the fields that tags leaves empty (0) from the tag, as each kind of tag names them.
void TakeTagFields(TrackTags& tags, const TagLib::Tag& tag);
// The rating of the tags that keep it outside their property map, in stars, 0 for none: the
// POPM frames of an ID3v2 tag, the rate item of an MP4 tag.
int Id3v2Rating(const TagLib::ID3v2::Tag& tag);
int Mp4Rating(const TagLib::MP4::Tag& tag);
