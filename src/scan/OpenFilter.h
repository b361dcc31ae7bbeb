#pragma once

#include <string>
#include <string_view>

#include "tracks/FileKinds.h"

// The open dialog's filter for adding a file to the track list, in the classic form
// "Description|masks|Description|masks": first "All selected file" with the masks of every
// kind in the set, then one entry per kind (CDA, MID, MPEG, WAV, WMA).
std::string KindsOpenFilter(SearchKinds kinds);

// A classic filter turned into Qt's form "Description (*.a *.b);;Other (*.c)". A trailing
// "(...)" of a description is replaced by the entry's real masks, so the patterns shown are
// the ones that apply; an entry without masks offers every file.
std::string ToQtFilter(std::string_view classicFilter);
