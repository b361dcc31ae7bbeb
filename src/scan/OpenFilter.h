#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tracks/FileKinds.h"

// The open dialog's filter for adding a file to the track list, in the classic form
// "Description|masks|Description|masks": first allSelected with the masks of every kind in the
// set, then one entry per kind (CDA, MID, MPEG, WAV, WMA ...) under the name nameOf gives it.
// A "|" in a name, which would end its entry, is shown as "/".
std::string KindsOpenFilter(SearchKinds kinds, std::string_view allSelected,
                            const std::function<std::string(const FileKindInfo&)>& nameOf);

// A classic filter turned into Qt's form "Description (*.a *.b);;Other (*.c)". A trailing
// "(...)" of a description is replaced by the entry's real masks, so the patterns shown are
// the ones that apply; an entry without masks offers every file.
std::string ToQtFilter(std::string_view classicFilter);
